#include "link/bounds.h"

#include <fmt/format.h>

namespace vantel::link {
namespace {

// A value's tag and length prefix, and the framing of the value around it.
constexpr std::size_t kPrefix = 6;
constexpr std::size_t kFrame = 12;

std::size_t Utf8Bytes(const std::wstring& s) {
    std::size_t n = 0;
    for (const wchar_t c : s) {
        const auto u = static_cast<std::uint32_t>(c);
        n += u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
    }
    return n;
}

std::string_view Name(CallId call) { return kCallNames[static_cast<std::size_t>(call)]; }

std::size_t Items(const LinkArg& a) {
    switch (a.type) {
        case ArgType::StrArray: return a.As<StringArray>().size();
        case ArgType::BoolArray: return a.As<BoolArray>().size();
        case ArgType::DWordArray: return a.As<DWordArray>().size();
        default: return 0;
    }
}

std::optional<std::string> Oversized(CallId call, std::span<const LinkArg> args, bool out) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const LinkArg& a = args[i];
        if (a.out != out) continue;
        if (Items(a) > kMaxListItems) return TooManyItems(Name(call), i + 1, Items(a));
        if (a.type == ArgType::Str && a.As<std::wstring>().size() > kMaxTextChars) {
            return TooLongText(Name(call), i + 1, a.As<std::wstring>().size());
        }
        if (a.type == ArgType::StrArray) {
            for (const std::wstring& s : a.As<StringArray>()) {
                if (s.size() > kMaxTextChars) return TooLongText(Name(call), i + 1, s.size());
            }
        }
        bytes += WireBytes(a);
    }
    if (bytes > kMaxValueBytes) return TooManyBytes(Name(call), bytes);
    return std::nullopt;
}

}  // namespace

std::size_t WireBytes(const LinkArg& a) {
    switch (a.type) {
        case ArgType::Str: return Utf8Bytes(a.As<std::wstring>()) + kPrefix + kFrame;
        case ArgType::StrArray: {
            std::size_t n = kFrame;
            for (const std::wstring& s : a.As<StringArray>()) n += Utf8Bytes(s) + kPrefix;
            return n;
        }
        case ArgType::BoolArray: return a.As<BoolArray>().size() + kPrefix + kFrame;
        case ArgType::ByteArray: return a.As<ByteArray>().size() + kPrefix + kFrame;
        case ArgType::DWordArray: return 5 * a.As<DWordArray>().size() + kPrefix + kFrame;
        default: return kFrame;
    }
}

std::optional<std::string> OversizedIn(CallId call, std::span<const LinkArg> args) { return Oversized(call, args, false); }

std::optional<std::string> OversizedOut(CallId call, std::span<const LinkArg> args) { return Oversized(call, args, true); }

std::string TooManyItems(std::string_view call, std::size_t argument, std::size_t items) {
    return fmt::format("argument {} of {} holds {} items; a call carries at most {}", argument, call, items, kMaxListItems);
}

std::string TooLongText(std::string_view call, std::size_t argument, std::size_t chars) {
    return fmt::format("argument {} of {} holds a text of {} characters; a call carries at most {} in one text", argument,
                       call, chars, kMaxTextChars);
}

std::string TooManyBytes(std::string_view call, std::size_t bytes) {
    return fmt::format("the values of {} take {} bytes; a call carries at most {} ({} MiB a message)", call, bytes,
                       kMaxValueBytes, kMaxMessageBytes >> 20);
}

}  // namespace vantel::link
