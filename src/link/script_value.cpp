#include "link/script_value.h"

#include <algorithm>
#include <cstdint>

#include "platform/text.h"

namespace vantel::link {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A digit's value in base 16, or -1 for any other character; ParseNumber also uses it for decimal
// and rejects any result of base or more.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Only the low byte is written: callers pass a control character (at most U+009F) or a single
// byte, so 0x1B gives \x1b.
void AppendHex(std::string& out, unsigned value) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[(value >> 4) & 0xF];
    out += kDigits[value & 0xF];
}

// The three named escapes are tried before IsControl, so a tab is always \t, never \x09; under
// Escape::Controls, backslash and quote pass through unchanged.
void AppendEscaped(std::string& out, char32_t c, Escape what) {
    switch (c) {
        case U'\n': out += "\\n"; return;
        case U'\r': out += "\\r"; return;
        case U'\t': out += "\\t"; return;
        case U'\\':
        case U'"':
            if (what == Escape::Quoted) out += '\\';
            out += static_cast<char>(c);
            return;
        default: break;
    }
    if (IsControl(c)) {
        AppendHex(out, static_cast<unsigned>(c));
    } else {
        AppendUtf8(out, c);
    }
}


// Reads blank-separated values from one line, left to right; m_pos is its only moving state, and
// m_firstColumn + m_pos is the column a failure names, so offset 4 with firstColumn 1 reports
// column 5.
class ValueReader {
public:
    ValueReader(std::string_view text, std::size_t firstColumn) : m_text(text), m_firstColumn(firstColumn) {}

    // Not a pure query: it consumes leading blanks, which Read would skip anyway.
    bool AtEnd() {
        SkipBlanks();
        return m_pos == m_text.size();
    }

    Expected<Value> Read() {
        SkipBlanks();
        if (Peek() == '[') return ReadArray();
        Expected<Scalar> scalar = ReadScalar();
        if (!scalar) return scalar.Result();
        // A value ends at a blank or the line's end: "1"2 is a mistake, not two values.
        if (m_pos < m_text.size() && !IsBlank(m_text[m_pos])) return Fail("expected a blank after a value");
        // Every alternative of Scalar is also one of Value, so each converts directly.
        return std::visit([](auto&& v) { return Value(std::move(v)); }, std::move(*scalar));
    }

private:
    char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    void SkipBlanks() {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
    }
    Outcome Fail(std::string what) const {
        return Outcome::Failed(std::move(what) + " at column " + std::to_string(m_pos + m_firstColumn));
    }

    // A bare token runs to a blank, bracket, comma or quote and must be true, false or a number;
    // otherwise m_pos goes back so the column names the token's start, and an empty token, as at a
    // lone ',' or ']', has nothing to read.
    Expected<Scalar> ReadScalar() {
        if (Peek() == '"') return ReadString();
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && !IsBlank(m_text[m_pos]) && m_text[m_pos] != ',' && m_text[m_pos] != ']' &&
               m_text[m_pos] != '[' && m_text[m_pos] != '"') {
            ++m_pos;
        }
        const std::string_view token = m_text.substr(start, m_pos - start);
        if (token == "true" || token == "false") return Scalar(token == "true");
        Number number;
        if (!token.empty() && ParseNumber(token, number)) return Scalar(number);
        m_pos = start;
        if (token.empty()) return Fail("expected a value");
        return Fail("not a value: " + std::string(token));
    }

    // ReadQuoted works on the rest of the line, so its offset is relative to m_pos; adding it puts
    // the column on the bad escape, or on the opening quote when the closing one is missing.
    Expected<Scalar> ReadString() {
        std::size_t at = 0;
        Expected<Quoted> quoted = ReadQuoted(m_text.substr(m_pos), at);
        if (!quoted) {
            m_pos += at;
            return Fail(quoted.Why());
        }
        m_pos += quoted->length;
        return Scalar(std::move(quoted->value));
    }

    // One level only: elements must share the first one's kind, compared by variant index, so [1,
    // "a"] fails with the column on "a"; "[]" gives an empty array.
    Expected<Value> ReadArray() {
        ++m_pos;
        Array array;
        SkipBlanks();
        if (Peek() == ']') {
            ++m_pos;
            return Value(std::move(array));
        }
        for (;;) {
            SkipBlanks();
            const std::size_t start = m_pos;
            if (Peek() == '[') return Fail("arrays do not nest");
            Expected<Scalar> item = ReadScalar();
            if (!item) return item.Result();
            if (!array.items.empty() && item->index() != array.items.front().index()) {
                m_pos = start;
                return Fail("array elements of different kinds");
            }
            array.items.push_back(std::move(*item));
            SkipBlanks();
            const char c = Peek();
            if (c == ']') {
                ++m_pos;
                break;
            }
            if (c != ',') return Fail("expected , or ] in an array");
            ++m_pos;
        }
        // The same rule as in Read: "[1]x" fails here.
        if (m_pos < m_text.size() && !IsBlank(m_text[m_pos])) return Fail("expected a blank after a value");
        return Value(std::move(array));
    }

    std::string_view m_text;
    std::size_t m_firstColumn;
    std::size_t m_pos = 0;
};

}  // namespace

// Precondition: i < text.size(). The lead byte sets the length, the mask 0x7F >> n keeps its
// payload bits, and each continuation adds six bits: C3 A9 gives 0x03, then 0xE9. Leads 80-BF, C0,
// C1 and above F4 start nothing, and kLeast rejects overlong forms such as E0 80 80.
std::size_t Utf8Sequence(std::string_view text, std::size_t i, char32_t& c) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        c = b;
        return 1;
    }
    const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (n == 0 || b > 0xF4 || i + n > text.size()) return 0;
    char32_t v = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto cont = static_cast<unsigned char>(text[i + k]);
        if ((cont & 0xC0) != 0x80) return 0;
        v = (v << 6) | (cont & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kLeast[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    c = v;
    return n;
}

void AppendEscapedText(std::string& out, std::wstring_view text, Escape what) {
    // Runs of printable ASCII, the usual case, go in whole; the rest one by one.
    const auto plain = [what](wchar_t c) {
        return c >= 0x20 && c < 0x7F && (what != Escape::Quoted || (c != L'\\' && c != L'"'));
    };
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        while (end < text.size() && plain(text[end])) ++end;
        if (end > i) {
            const std::size_t at = out.size();
            out.resize(at + (end - i));
            // Plain characters are ASCII, so narrowing each unit to char keeps its value.
            for (std::size_t k = i; k < end; ++k) out[at + (k - i)] = static_cast<char>(text[k]);
            i = end;
            continue;
        }
        AppendEscaped(out, static_cast<char32_t>(static_cast<std::uint32_t>(text[i])), what);
        ++i;
    }
}

std::string EscapeText(std::wstring_view text, Escape what) {
    std::string out;
    // Each input unit yields at least one byte, so its length is a lower bound.
    out.reserve(text.size());
    AppendEscapedText(out, text, what);
    return out;
}

// A byte that begins no well-formed sequence becomes \xHH, and the scan resumes at the next byte:
// "a", FF, "b" gives a\xffb.
std::string EscapeBytes(std::string_view text, Escape what) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t n = Utf8Sequence(text, i, c);
        if (n == 0) {
            AppendHex(out, static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        AppendEscaped(out, c, what);
        i += n;
    }
    return out;
}

// The dollars are doubled before the quoting test, so "a${b}" becomes "a$${b}"; empty text stays
// unquoted and gives an empty string.
std::string FieldLineText(std::wstring_view raw) {
    // "${" and "$$" would be replaced when the line runs: doubled, the dollar comes back.
    std::wstring text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        text += raw[i];
        if (raw[i] == L'$' && i + 1 < raw.size() && (raw[i + 1] == L'{' || raw[i + 1] == L'$')) text += L'$';
    }
    // A leading tab already counts through IsControl; only a space at either end needs its own
    // test.
    const bool quoted =
        !text.empty() && (text.front() == L'"' || text.front() == L' ' || text.back() == L' ' ||
                          std::any_of(text.begin(), text.end(), [](wchar_t c) {
                              return IsControl(static_cast<char32_t>(static_cast<std::uint32_t>(c)));
                          }));
    return quoted ? "\"" + EscapeText(text) + "\"" : ToUtf8(text);
}

// Bytes are gathered raw from offset 1, UTF-8 included, and converted once at the closing quote;
// length is that quote's offset plus one, so "ab" with its quotes gives 4.
Expected<Quoted> ReadQuoted(std::string_view text, std::size_t& at) {
    const auto fail = [&](std::size_t where, std::string why) {
        at = where;
        return Outcome::Failed(std::move(why));
    };
    if (text.empty() || text.front() != '"') return fail(0, "expected a quoted string");
    std::string bytes;
    for (std::size_t pos = 1; pos < text.size();) {
        const char c = text[pos];
        if (c == '"') return Quoted{FromUtf8(bytes), pos + 1};
        if (c != '\\') {
            bytes += c;
            ++pos;
            continue;
        }
        // A backslash as the last byte reads as '\0' and fails as an unknown escape; escape
        // failures point at the backslash.
        switch (pos + 1 < text.size() ? text[pos + 1] : '\0') {
            case 'n': bytes += '\n'; break;
            case 'r': bytes += '\r'; break;
            case 't': bytes += '\t'; break;
            case '\\': bytes += '\\'; break;
            case '"': bytes += '"'; break;
            case 'x': {
                const int hi = pos + 2 < text.size() ? HexDigit(text[pos + 2]) : -1;
                const int lo = pos + 3 < text.size() ? HexDigit(text[pos + 3]) : -1;
                if (hi < 0 || lo < 0) return fail(pos, "unknown escape in a string: \\x needs two hex digits");
                // \xHH stands for U+00HH and is stored as its UTF-8 form, so \xe9 adds C3 A9;
                // together with the shared pos += 2, this escape takes four bytes.
                AppendUtf8(bytes, static_cast<char32_t>(hi * 16 + lo));
                pos += 2;
                break;
            }
            default: return fail(pos, "unknown escape in a string");
        }
        pos += 2;
    }
    // at is 0, so the reason points at the opening quote.
    return fail(0, "string without its closing quote");
}

// bits must be at least 1. Negatives reach -2^(bits-1) and positives reach 2^bits - 1: for 16
// bits, -32768 and 65535 fit, but -32769 does not. At 64 bits, every positive magnitude fits.
bool Number::Fits(unsigned bits) const {
    if (bits >= 64) return !negative || magnitude <= (std::uint64_t{1} << 63);
    if (negative) return magnitude <= (std::uint64_t{1} << (bits - 1));
    return magnitude <= (std::uint64_t{1} << bits) - 1;
}

// "0x" needs a digit after it, so "0x" alone stays decimal and fails on x. The check before each
// step rejects anything past 2^64 - 1, so 18446744073709551616 gives false. number is written only
// on success.
bool ParseNumber(std::string_view token, Number& number) {
    Number n;
    if (!token.empty() && token.front() == '-') {
        n.negative = true;
        token.remove_prefix(1);
    }
    unsigned base = 10;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        base = 16;
        token.remove_prefix(2);
    }
    if (token.empty()) return false;
    for (char c : token) {
        const int d = HexDigit(c);
        if (d < 0 || static_cast<unsigned>(d) >= base) return false;
        if (n.magnitude > (UINT64_MAX - static_cast<unsigned>(d)) / base) return false;
        n.magnitude = n.magnitude * base + static_cast<unsigned>(d);
    }
    // -0 is stored as plain 0.
    if (n.magnitude == 0) n.negative = false;
    number = n;
    return true;
}

// Stops at the first failure and returns only that failure; empty or blank text gives no values.
Expected<std::vector<Value>> ParseValues(std::string_view text, std::size_t firstColumn) {
    ValueReader reader(text, firstColumn);
    std::vector<Value> parsed;
    while (!reader.AtEnd()) {
        Expected<Value> v = reader.Read();
        if (!v) return v.Result();
        parsed.push_back(std::move(*v));
    }
    return parsed;
}

}  // namespace vantel::link
