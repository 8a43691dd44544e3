/*
 * Checks one call's in- or out-values against the link's per-call limits and estimates their wire
 * size. Oversized walks the arguments of one direction. It refuses a list with too many items or a
 * text that is too long, and sums WireBytes for the byte limit. The three wording functions build
 * the refusal text.
 */
#include "link/bounds.h"

#include <fmt/format.h>

namespace vantel::link {
namespace {

// A value's tag and length prefix, and the framing of the value around it.
constexpr std::size_t kPrefix = 6;
constexpr std::size_t kFrame = 12;

// Counts UTF-8 bytes by each wchar_t's value, so 'é' (0xE9) counts 2 and '€' (0x20AC) counts 3.
// With a 16-bit wchar_t each half of a surrogate pair counts 3, so a character that UTF-8 writes
// in 4 bytes counts 6.
std::size_t Utf8Bytes(const std::wstring& s) {
    std::size_t n = 0;
    for (const wchar_t c : s) {
        const auto u = static_cast<std::uint32_t>(c);
        n += u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
    }
    return n;
}

std::string_view Name(CallId call) { return kCallNames[static_cast<std::size_t>(call)]; }

// The items of a list the bounds count: bytes are counted as bytes, not items.
std::size_t Items(const LinkArg& a) {
    return VisitArg(a, []<class T>(const T& v) -> std::size_t {
        // Byte arrays count 0 items, so the item limit never refuses them; their size enters only
        // the byte total.
        if constexpr (kIsArgList<T> && !std::is_same_v<T, ByteArray>) return v.size();
        else return 0;
    });
}

std::optional<std::string> Oversized(CallId call, std::span<const LinkArg> args, bool out) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const LinkArg& a = args[i];
        if (a.out != out) continue;
        // Argument numbers in the messages start at 1.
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
    // The total is checked only after every argument has passed its own checks, so an item or text
    // fault is reported before the byte total.
    if (bytes > kMaxValueBytes) return TooManyBytes(Name(call), bytes);
    return std::nullopt;
}

}  // namespace

std::size_t WireBytes(const LinkArg& a) {
    return VisitArg(a, []<class T>(const T& v) -> std::size_t {
        if constexpr (std::is_same_v<T, std::wstring>) {
            // A text gets one prefix and one frame, so L"abc" counts 3 + 6 + 12 = 21.
            return Utf8Bytes(v) + kPrefix + kFrame;
        } else if constexpr (std::is_same_v<T, StringArray>) {
            std::size_t n = kFrame;
            // Each item has its own prefix inside a single frame, so {"a", "bc"} counts 12 + 7 + 8
            // = 27.
            for (const std::wstring& s : v) n += Utf8Bytes(s) + kPrefix;
            return n;
        } else if constexpr (std::is_same_v<T, DWordArray>) {
            // Five bytes per item, so four items count 20 + 6 + 12 = 38.
            return 5 * v.size() + kPrefix + kFrame;
        } else if constexpr (kIsArgList<T>) {
            // Any other list counts one byte per item.
            return v.size() + kPrefix + kFrame;
        } else {
            return kFrame;
        }
    });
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
    // Shifting by 20 gives whole MiB, 8 for the current message limit.
    return fmt::format("the values of {} take {} bytes; a call carries at most {} ({} MiB a message)", call, bytes,
                       kMaxValueBytes, kMaxMessageBytes >> 20);
}

}  // namespace vantel::link
