#include "service/wire.h"

#include <cstdint>
#include <algorithm>
#include <cstdio>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include "platform/text.h"

namespace vantel::service {

using link::ArgType;
using link::LinkArg;

std::string CallListFingerprint() {
    // Names, return types and argument types of every call, in order: what the wire depends
    // on. Argument names are left out; renaming one changes nothing that travels.
    static constexpr const char* kLines[] = {
#define PLEXA_CALL(name, ret, params, ...) #name " " #ret " " #params,
#include "link/plexa_calls.def"
#undef PLEXA_CALL
    };
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char* line : kLines) {
        for (const char* c = line; *c != '\0'; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
        hash = (hash ^ '\n') * 1099511628211ull;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%zu calls %016llx", std::size(kLines), static_cast<unsigned long long>(hash));
    return text;
}

namespace {

std::string_view TypeName(ArgType type) {
    switch (type) {
        case ArgType::I16: return "i16";
        case ArgType::I32: return "i32";
        case ArgType::U32: return "u32";
        case ArgType::Enum: return "enum";
        case ArgType::Window: return "window";
        case ArgType::Time: return "time";
        case ArgType::Str: return "text";
        case ArgType::StrArray: return "texts";
        case ArgType::BoolArray: return "bools";
        case ArgType::ByteArray: return "bytes";
        case ArgType::DWordArray: return "dwords";
    }
    return {};
}

}  // namespace

void DescribeCallList(DescribeReply& reply) {
    reply.set_call_list(CallListFingerprint());
    for (std::size_t i = 0; i < link::kCallCount; ++i) {
        const auto id = static_cast<link::CallId>(i);
        CallDescription& call = *reply.add_calls();
        call.set_number(static_cast<std::uint32_t>(i));
        call.set_name(std::string(link::kCallNames[i]));
        call.set_kind(std::string(link::KindName(link::KindOf(id))));
        call.set_family(std::string(link::kCallFamilyNames[static_cast<std::size_t>(link::FamilyOf(id))]));
        const auto names = link::ArgumentNames(id);
        const auto specs = link::kCallArgs[i];
        for (std::size_t a = 0; a < specs.size(); ++a) {
            ArgumentDescription& arg = *call.add_args();
            arg.set_name(ToUtf8(std::wstring(names[a])));
            arg.set_type(std::string(TypeName(specs[a].type)));
            arg.set_out(specs[a].out);
            // Where the client's notifications go: its own business, not its user's.
            arg.set_client_side(id == link::CallId::Init && (names[a] == L"message" || names[a] == L"window" || names[a] == L"key message"));
        }
        if (const auto result = link::ResultCallOf(id)) call.add_results(std::string(link::kCallNames[static_cast<std::size_t>(*result)]));
    }
    for (const auto& [type, name] : link::kNotifyTypeNames) {
        NotificationTypeDescription& note = *reply.add_notifications();
        note.set_type(static_cast<std::int32_t>(type));
        note.set_name(std::string(name));
        if (const auto fetch = link::FetchCallOf(type)) note.set_fetch(std::string(link::kCallNames[static_cast<std::size_t>(*fetch)]));
    }
}

void PutValue(const LinkArg& arg, Value& value) {
    switch (arg.type) {
        case ArgType::I16: value.set_number(arg.As<std::int16_t>()); break;
        case ArgType::I32:
        case ArgType::Enum: value.set_number(arg.As<std::int32_t>()); break;
        case ArgType::U32: value.set_number(arg.As<std::uint32_t>()); break;
        case ArgType::Window: value.set_number(0); break;  // a window means nothing on the other side
        case ArgType::Time: value.set_number(static_cast<std::int64_t>(arg.As<link::CFileTime>().GetTime())); break;
        case ArgType::Str: value.set_text(ToUtf8(arg.As<std::wstring>())); break;
        case ArgType::StrArray:
            for (const std::wstring& s : arg.As<link::StringArray>()) value.mutable_strings()->add_items(ToUtf8(s));
            value.mutable_strings();  // an empty list is still a list
            break;
        case ArgType::BoolArray:
            value.mutable_bools();
            for (bool b : arg.As<link::BoolArray>()) value.mutable_bools()->add_items(b);
            break;
        case ArgType::ByteArray: {
            const auto& bytes = arg.As<link::ByteArray>();
            value.set_octets(std::string(bytes.begin(), bytes.end()));
            break;
        }
        case ArgType::DWordArray:
            value.mutable_dwords();
            for (std::uint32_t d : arg.As<link::DWordArray>()) value.mutable_dwords()->add_items(d);
            break;
    }
}

bool TakeValue(const Value& value, const LinkArg& arg) {
    switch (arg.type) {
        case ArgType::I16:
            if (!value.has_number()) return false;
            arg.As<std::int16_t>() = static_cast<std::int16_t>(value.number());
            return true;
        case ArgType::I32:
        case ArgType::Enum:
            if (!value.has_number()) return false;
            arg.As<std::int32_t>() = static_cast<std::int32_t>(value.number());
            return true;
        case ArgType::U32:
            if (!value.has_number()) return false;
            arg.As<std::uint32_t>() = static_cast<std::uint32_t>(value.number());
            return true;
        case ArgType::Window:
            return value.has_number();  // the receiving side supplies its own
        case ArgType::Time:
            if (!value.has_number()) return false;
            arg.As<link::CFileTime>() = link::CFileTime(static_cast<std::uint64_t>(value.number()));
            return true;
        case ArgType::Str:
            if (!value.has_text()) return false;
            arg.As<std::wstring>() = FromUtf8(value.text());
            return true;
        case ArgType::StrArray: {
            if (!value.has_strings()) return false;
            auto& out = arg.As<link::StringArray>();
            out.clear();
            for (const std::string& s : value.strings().items()) out.push_back(FromUtf8(s));
            return true;
        }
        case ArgType::BoolArray: {
            if (!value.has_bools()) return false;
            auto& out = arg.As<link::BoolArray>();
            out.assign(value.bools().items().begin(), value.bools().items().end());
            return true;
        }
        case ArgType::ByteArray: {
            if (!value.has_octets()) return false;
            auto& out = arg.As<link::ByteArray>();
            out.assign(value.octets().begin(), value.octets().end());
            return true;
        }
        case ArgType::DWordArray: {
            if (!value.has_dwords()) return false;
            auto& out = arg.As<link::DWordArray>();
            out.assign(value.dwords().items().begin(), value.dwords().items().end());
            return true;
        }
    }
    return false;
}

namespace {

using google::protobuf::io::CodedInputStream;
using WireFormat = google::protobuf::internal::WireFormatLite;

constexpr int kLengthDelimited = 2;
constexpr int kVarint = 0;

// The items of a StringList, BoolList or NumberList (all of them field 1), packed or not.
bool ScanList(CodedInputStream& in, bool texts, CallShape::Arg& arg) {
    while (const std::uint32_t tag = in.ReadTag()) {
        if (WireFormat::GetTagFieldNumber(tag) != 1) {
            if (!WireFormat::SkipField(&in, tag)) return false;
            continue;
        }
        const int type = WireFormat::GetTagWireType(tag);
        std::uint64_t number = 0;
        if (type == kVarint && !texts) {
            if (!in.ReadVarint64(&number)) return false;
            ++arg.items;
            continue;
        }
        std::uint32_t length = 0;
        if (type != kLengthDelimited || !in.ReadVarint32(&length)) return false;
        if (texts) {
            ++arg.items;
            arg.longestText = std::max<std::size_t>(arg.longestText, length);
            if (!in.Skip(static_cast<int>(length))) return false;
            continue;
        }
        const auto limit = in.PushLimit(static_cast<int>(length));
        while (in.BytesUntilLimit() > 0) {
            if (!in.ReadVarint64(&number)) return false;
            ++arg.items;
        }
        in.PopLimit(limit);
    }
    return in.ConsumedEntireMessage();
}

bool ScanValue(CodedInputStream& in, CallShape::Arg& arg) {
    while (const std::uint32_t tag = in.ReadTag()) {
        const int field = WireFormat::GetTagFieldNumber(tag);
        if (field < 2 || field > 6) {
            if (!WireFormat::SkipField(&in, tag)) return false;
            continue;
        }
        std::uint32_t length = 0;
        if (WireFormat::GetTagWireType(tag) != kLengthDelimited || !in.ReadVarint32(&length)) return false;
        if (field == 2 || field == 5) {
            if (field == 2) arg.longestText = std::max<std::size_t>(arg.longestText, length);
            if (!in.Skip(static_cast<int>(length))) return false;
            continue;
        }
        const auto limit = in.PushLimit(static_cast<int>(length));
        if (!ScanList(in, field == 3, arg)) return false;
        in.PopLimit(limit);
    }
    return in.ConsumedEntireMessage();
}

}  // namespace

Expected<CallShape> ScanCall(std::string_view bytes) {
    CallShape shape;
    CodedInputStream in(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    while (const std::uint32_t tag = in.ReadTag()) {
        const int field = WireFormat::GetTagFieldNumber(tag);
        if (field == 2 && WireFormat::GetTagWireType(tag) == kVarint) {
            if (!in.ReadVarint32(&shape.call)) break;
        } else if (field == 3 && WireFormat::GetTagWireType(tag) == kLengthDelimited) {
            std::uint32_t length = 0;
            if (!in.ReadVarint32(&length)) break;
            const auto limit = in.PushLimit(static_cast<int>(length));
            if (!ScanValue(in, shape.args.emplace_back())) {
                return Outcome::Failed("argument " + std::to_string(shape.args.size()) + " does not read as a Value");
            }
            in.PopLimit(limit);
        } else if (!WireFormat::SkipField(&in, tag)) {
            break;
        }
    }
    if (in.ConsumedEntireMessage()) return shape;
    return Outcome::Failed("the request does not read as a CallRequest (" + std::to_string(bytes.size()) + " bytes)");
}

}  // namespace vantel::service
