// Values as vantel-batch writes and reads them: the escaped text of its output lines and
// the values of a scripted link's result lines.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/outcome.h"

namespace vantel::link {

// What an escaped text writes as an escape besides the control characters.
enum class Escape {
    Quoted,    // also \\ and \": a string a script reads back
    Controls,  // nothing else: text only shown (a name, a message, a line of a diff)
};

// UTF-8 for a script or a terminal: line feed, carriage return and tab written \n \r \t, any
// other control character (U+0000-U+001F, U+007F, U+0080-U+009F) \xHH for U+00HH, and, in
// Quoted, backslash and double quote \\ \". The one escaper of every such text.
std::string EscapeText(std::wstring_view text, Escape what = Escape::Quoted);
// EscapeText's output appended to out: the journal escapes every call's strings.
void AppendEscapedText(std::string& out, std::wstring_view text, Escape what = Escape::Quoted);
// The same for UTF-8 that may be broken: a byte that starts no well-formed sequence is \xHH.
std::string EscapeBytes(std::string_view text, Escape what = Escape::Quoted);

// Length of the well-formed UTF-8 sequence at text[i], with its code point in c; 0 when none
// starts there (a stray byte, an overlong form, a surrogate).
std::size_t Utf8Sequence(std::string_view text, std::size_t i, char32_t& c);

// A field line's text: as it is when a plain "field N TEXT" line reads it back unchanged and
// shows it plainly; quoted with EscapeText when it starts with '"', starts or ends with a
// blank, or holds a control character, so that it stays on its one line. A "$" before "{"
// or "$" is doubled, as the line's substitution takes one away.
std::string FieldLineText(std::wstring_view text);

// A quoted string at the start of text ('"' first) as EscapeText writes it; \xHH reads as
// U+00HH. length: what it takes, both quotes included. When it fails, at is the offset the
// reason points at.
struct Quoted {
    std::wstring value;
    std::size_t length = 0;
};
Expected<Quoted> ReadQuoted(std::string_view text, std::size_t& at);

// An integer as written: decimal or 0x hex, optionally negative.
struct Number {
    bool negative = false;
    std::uint64_t magnitude = 0;

    // True when the value lies in [-2^(bits-1), 2^bits - 1]: a signed or an unsigned
    // value of that width. Bits() is then meant to be truncated to the width, so -1
    // and 0xFFFF are the same 16-bit value, as with the C library's conversions.
    bool Fits(unsigned bits) const;
    // Two's complement in 64 bits.
    std::uint64_t Bits() const { return negative ? ~magnitude + 1 : magnitude; }
};

// The whole token must be a number; false on anything else, and beyond 64 bits.
bool ParseNumber(std::string_view token, Number& number);

// Array elements: never arrays themselves.
using Scalar = std::variant<Number, std::wstring, bool>;
struct Array {
    std::vector<Scalar> items;
};
using Value = std::variant<Number, std::wstring, bool, Array>;

// Values separated by blanks: numbers, "strings", true, false and [a, b, ...] arrays of
// one kind of scalar. Strings are UTF-8 with the escapes above. A failure's reason names the
// column, counting text's first character as firstColumn.
Expected<std::vector<Value>> ParseValues(std::string_view text, std::size_t firstColumn = 1);

}  // namespace vantel::link
