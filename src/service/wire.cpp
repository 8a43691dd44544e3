/*
 * Builds everything both ends derive from the call list: its fingerprint, its Describe answer and
 * per-call argument storage, all expanded from plexa_calls.def. PutValue and TakeValue carry one
 * LinkArg to and from a Value, choosing the branch at compile time from the argument's type.
 * ScanCall reads a CallRequest's bytes without building the message, recording per argument how
 * many list items and how long a text it carries, so bounds can be checked before the values take
 * memory.
 */
#include "service/wire.h"

#include <cstdint>
#include <algorithm>
#include <array>
#include <tuple>
#include <utility>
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
    // Each byte is XORed in, then the hash is multiplied by the 64-bit FNV prime; the newline
    // after each line keeps "ab","c" apart from "a","bc".
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char* line : kLines) {
        for (const char* c = line; *c != '\0'; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
        hash = (hash ^ '\n') * 1099511628211ull;
    }
    char text[64];
    // The count comes first, then the hash as 16 zero-padded hex digits, such as "3 calls
    // 00000000000000ff"; 64 bytes hold the longest such text.
    std::snprintf(text, sizeof text, "%zu calls %016llx", std::size(kLines), static_cast<unsigned long long>(hash));
    return text;
}

namespace {

std::string_view TypeName(ArgType type) {
    // VisitArgType turns the run-time type into a compile-time tag, so the name comes from
    // ArgTraits of that type.
    return link::VisitArgType(type, [](auto tag) { return link::ArgTraits<decltype(tag)::value>::name; });
}

}  // namespace

namespace {

using ArgsUser = std::function<void(std::span<const LinkArg>)>;

template <link::CallId Id, class Sig> struct FreshArgs;
template <link::CallId Id, class R, class... A>
struct FreshArgs<Id, R(A...)> {
    static void Run(const ArgsUser& f) {
        // Every value starts value-initialised, and the LinkArgs point into this local tuple, so
        // the span f receives is valid only while f runs and must not be kept.
        std::tuple<std::remove_cvref_t<A>...> values{};
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            const std::array<LinkArg, sizeof...(A)> args{link::MakeArg<A>(std::get<I>(values))...};
            f(args);
        }(std::index_sequence_for<A...>{});
    }
};

using namespace link;  // the call list names its types unqualified
// One entry per call, in call-list order, so a CallId's value indexes it directly.
constexpr void (*kFreshArgs[])(const ArgsUser&) = {
#define PLEXA_CALL(name, ret, params, ...) &FreshArgs<CallId::name, ret params>::Run,
#include "link/plexa_calls.def"
#undef PLEXA_CALL
};
static_assert(std::size(kFreshArgs) == link::kCallCount);

}  // namespace

// id must be below kCallCount; the table is indexed without a check.
void WithFreshArgs(link::CallId id, const ArgsUser& f) { kFreshArgs[static_cast<std::size_t>(id)](f); }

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
        // Only a call for which ResultCallOf gives another call lists a result, by that call's
        // name.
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
    // VisitArg passes the stored value with its own type; every type not named in the branches
    // falls to the last one, a list of 32-bit words.
    link::VisitArg(arg, [&]<class T>(const T& v) {
        if constexpr (std::is_same_v<T, HWND>) {
            value.set_number(0);  // a window means nothing on the other side
        } else if constexpr (std::is_integral_v<T>) {
            value.set_number(v);
        } else if constexpr (std::is_same_v<T, link::CFileTime>) {
            // The file time travels as its raw count cast to signed; TakeValue casts it back.
            value.set_number(static_cast<std::int64_t>(v.GetTime()));
        } else if constexpr (std::is_same_v<T, std::wstring>) {
            value.set_text(ToUtf8(v));
        } else if constexpr (std::is_same_v<T, link::StringArray>) {
            value.mutable_strings();  // an empty list is still a list
            for (const std::wstring& s : v) value.mutable_strings()->add_items(ToUtf8(s));
        } else if constexpr (std::is_same_v<T, link::BoolArray>) {
            value.mutable_bools();
            for (bool b : v) value.mutable_bools()->add_items(b);
        } else if constexpr (std::is_same_v<T, link::ByteArray>) {
            value.set_octets(std::string(v.begin(), v.end()));
        } else {
            value.mutable_dwords();
            for (std::uint32_t d : v) value.mutable_dwords()->add_items(d);
        }
    });
}

bool TakeValue(const Value& value, const LinkArg& arg) {
    // A kind that does not match returns false before anything is written, so arg keeps what it
    // held.
    return link::VisitArg(arg, [&]<class T>(T& out) {
        if constexpr (std::is_same_v<T, HWND>) {
            return value.has_number();  // the receiving side supplies its own
        } else if constexpr (std::is_integral_v<T>) {
            if (!value.has_number()) return false;
            // The number is narrowed by static_cast with no check: a 16-bit target given 70000
            // receives 4464.
            out = static_cast<T>(value.number());
        } else if constexpr (std::is_same_v<T, link::CFileTime>) {
            if (!value.has_number()) return false;
            out = link::CFileTime(static_cast<std::uint64_t>(value.number()));
        } else if constexpr (std::is_same_v<T, std::wstring>) {
            if (!value.has_text()) return false;
            out = FromUtf8(value.text());
        } else if constexpr (std::is_same_v<T, link::StringArray>) {
            if (!value.has_strings()) return false;
            // Cleared first, so the list ends with exactly the received items.
            out.clear();
            for (const std::string& s : value.strings().items()) out.push_back(FromUtf8(s));
        } else if constexpr (std::is_same_v<T, link::BoolArray>) {
            if (!value.has_bools()) return false;
            out.assign(value.bools().items().begin(), value.bools().items().end());
        } else if constexpr (std::is_same_v<T, link::ByteArray>) {
            if (!value.has_octets()) return false;
            out.assign(value.octets().begin(), value.octets().end());
        } else {
            if (!value.has_dwords()) return false;
            out.assign(value.dwords().items().begin(), value.dwords().items().end());
        }
        return true;
    });
}

namespace {

using google::protobuf::io::CodedInputStream;
using WireFormat = google::protobuf::internal::WireFormatLite;

constexpr int kLengthDelimited = 2;
constexpr int kVarint = 0;

// The items of a StringList, BoolList or NumberList (all of them field 1), packed or not.
bool ScanList(CodedInputStream& in, bool texts, CallShape::Arg& arg) {
    // ReadTag gives 0 both at the end of the limited input and on a read error;
    // ConsumedEntireMessage at the end tells them apart.
    while (const std::uint32_t tag = in.ReadTag()) {
        if (WireFormat::GetTagFieldNumber(tag) != 1) {
            if (!WireFormat::SkipField(&in, tag)) return false;
            continue;
        }
        const int type = WireFormat::GetTagWireType(tag);
        std::uint64_t number = 0;
        // An unpacked number is one varint per item; a text list never takes this path, so a
        // varint there fails below.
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
        // A packed run is counted varint by varint within its length: bytes 01 AC 02 hold 1 and
        // 300, so three bytes add two items.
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
        // Field 2's length counts as a text; field 5 is skipped unmeasured.
        if (field == 2 || field == 5) {
            if (field == 2) arg.longestText = std::max<std::size_t>(arg.longestText, length);
            if (!in.Skip(static_cast<int>(length))) return false;
            continue;
        }
        const auto limit = in.PushLimit(static_cast<int>(length));
        // Field 3 is read as a text list, 4 and 6 as number lists, all adding to the same Arg.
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
            // A failed read breaks out, and ConsumedEntireMessage below then fails the scan.
            if (!in.ReadVarint32(&shape.call)) break;
        } else if (field == 3 && WireFormat::GetTagWireType(tag) == kLengthDelimited) {
            std::uint32_t length = 0;
            if (!in.ReadVarint32(&length)) break;
            const auto limit = in.PushLimit(static_cast<int>(length));
            // Each argument gets an Arg in order; the message uses the size after emplace_back, so
            // the first argument is reported as argument 1.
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
