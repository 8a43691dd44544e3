/*
 * Tests for the values of result lines: ParseValues splits a text into numbers, strings and
 * arrays; ParseNumber reads one number into a Number; EscapeText and EscapeBytes write text that
 * the parser reads back unchanged. Parse and Rejection wrap ParseValues as in the script tests,
 * and BitsOf reads a number's 64-bit pattern.
 */
#include "link/script_value.h"

#include <gtest/gtest.h>

namespace vantel::link {
namespace {

std::vector<Value> Parse(std::string_view text) {
    const Expected<std::vector<Value>> values = ParseValues(text);
    EXPECT_TRUE(values) << text << ": " << values.Why();
    return *values;
}

// firstColumn is where the text began in its line, so reasons name columns of the whole line.
std::string Rejection(std::string_view text, std::size_t firstColumn = 1) {
    const Expected<std::vector<Value>> values = ParseValues(text, firstColumn);
    EXPECT_FALSE(values) << text;
    return values.Why();
}

std::uint64_t BitsOf(const Value& v) { return std::get<Number>(v).Bits(); }

TEST(BatchValue, NumbersInDecimalAndHexWithSign) {
    // Decimal or 0x/0X hex with an optional minus, up to 18446744073709551615; a negative reads
    // back through its 64-bit two's-complement pattern.
    const auto v = Parse("42 0x2A 0XfF -1 -0x10 0 -0 18446744073709551615");
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(BitsOf(v[0]), 42u);
    EXPECT_EQ(BitsOf(v[1]), 42u);
    EXPECT_EQ(BitsOf(v[2]), 255u);
    EXPECT_EQ(static_cast<std::int64_t>(BitsOf(v[3])), -1);
    EXPECT_EQ(static_cast<std::int64_t>(BitsOf(v[4])), -16);
    EXPECT_EQ(BitsOf(v[5]), 0u);
    EXPECT_FALSE(std::get<Number>(v[6]).negative);  // -0 is plain 0
    EXPECT_EQ(BitsOf(v[7]), UINT64_MAX);

    Number n;
    // No plus sign, fraction, stray letter, empty digits, double minus or value past 64 bits.
    for (const char* bad : {"", "-", "0x", "12a", "0x1g", "1.5", "+1", "18446744073709551616", "--1"}) {
        EXPECT_FALSE(ParseNumber(bad, n)) << bad;
    }
}

TEST(BatchValue, NumbersFitASignedOrUnsignedWidth) {
    const auto fits16 = [](const char* text) {
        Number n;
        EXPECT_TRUE(ParseNumber(text, n)) << text;
        return n.Fits(16);
    };
    // Fits(16) takes a value that fits either signed or unsigned 16 bits, so -32768 to 65535.
    EXPECT_TRUE(fits16("-32768"));
    EXPECT_TRUE(fits16("65535"));
    EXPECT_FALSE(fits16("-32769"));
    EXPECT_FALSE(fits16("65536"));

    Number n;
    ASSERT_TRUE(ParseNumber("0xFFFF", n));
    EXPECT_EQ(static_cast<std::int16_t>(n.Bits()), -1);
    ASSERT_TRUE(ParseNumber("-1", n));
    EXPECT_EQ(static_cast<std::uint32_t>(n.Bits()), 4294967295u);
    ASSERT_TRUE(ParseNumber("-9223372036854775808", n));
    EXPECT_TRUE(n.Fits(64));
    // One below the signed 64-bit minimum still parses, since its magnitude fits 64 bits, but no
    // longer fits.
    ASSERT_TRUE(ParseNumber("-9223372036854775809", n));
    EXPECT_FALSE(n.Fits(64));
}

TEST(BatchValue, StringsWithEscapesAndUnicode) {
    const auto v = Parse(R"("a\nb\r\t\\ \"q\"" "" "Ätschi 😀" "x y")");
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(std::get<std::wstring>(v[0]), L"a\nb\r\t\\ \"q\"");
    EXPECT_EQ(std::get<std::wstring>(v[1]), L"");
    EXPECT_EQ(std::get<std::wstring>(v[2]), L"Ätschi 😀");
    EXPECT_EQ(std::get<std::wstring>(v[3]), L"x y");

    EXPECT_NE(Rejection(R"("a\x")").find("unknown escape"), std::string::npos);
    EXPECT_NE(Rejection(R"("open)").find("closing quote"), std::string::npos);
    // The backslash escapes the last quote, so the string is never closed.
    EXPECT_NE(Rejection(R"("ends in \")").find("closing quote"), std::string::npos);
}

TEST(BatchValue, ArraysOfOneKind) {
    // Commas and brackets inside a string are text; blanks around commas are allowed.
    const auto v = Parse(R"(["a", "b,]"] [true,false] [ 1 , 0x2,-3 ] [])");
    ASSERT_EQ(v.size(), 4u);
    const auto& strings = std::get<Array>(v[0]).items;
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(std::get<std::wstring>(strings[1]), L"b,]");
    const auto& flags = std::get<Array>(v[1]).items;
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_TRUE(std::get<bool>(flags[0]));
    EXPECT_FALSE(std::get<bool>(flags[1]));
    const auto& numbers = std::get<Array>(v[2]).items;
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(static_cast<std::int64_t>(std::get<Number>(numbers[2]).Bits()), -3);
    EXPECT_TRUE(std::get<Array>(v[3]).items.empty());

    // All items must be of one kind, arrays do not nest, and items need commas with no trailing
    // one.
    EXPECT_NE(Rejection(R"(["a", 1])").find("different kinds"), std::string::npos);
    EXPECT_NE(Rejection("[[1]]").find("nest"), std::string::npos);
    EXPECT_FALSE(Rejection("[1 2]").empty());
    EXPECT_FALSE(Rejection("[1,]").empty());
    EXPECT_FALSE(Rejection("[1, 2").empty());
}

TEST(BatchValue, ValuesMustBeSeparatedAndKnown) {
    EXPECT_EQ(Parse("").size(), 0u);
    EXPECT_EQ(Parse(" \t 1\t\"a\"  ").size(), 2u);
    // Values must be separated by blanks, even where quotes or brackets would mark the end.
    EXPECT_FALSE(Rejection(R"("a""b")").empty());
    EXPECT_FALSE(Rejection("[1][2]").empty());
    EXPECT_FALSE(Rejection("1]").empty());
    // The reason names the column of the line that the text was cut from.
    EXPECT_EQ(Rejection("1 yes", 20), "not a value: yes at column 22");
}

TEST(BatchValue, EscapingWritesTheEscapesAndUtf8) {
    // Output is UTF-8; CR, LF, tab, backslash and quote get their short escapes.
    EXPECT_EQ(EscapeText(L"Ätschi Bätsch:\r\nFehler!"), "Ätschi Bätsch:\\r\\nFehler!");
    EXPECT_EQ(EscapeText(L"a\tb\\c\"d\""), "a\\tb\\\\c\\\"d\\\"");
    EXPECT_EQ(EscapeText(L""), "");
    // Every other control character, C1 and DEL too, is \xHH: none reaches a terminal raw.
    EXPECT_EQ(EscapeText(L"\x1b]0;t\x07|\x7f|\x85|\x9f|\xa0"), "\\x1b]0;t\\x07|\\x7f|\\x85|\\x9f|\u00a0");
    // Text only shown keeps its backslashes and quotes; broken UTF-8 shows its bytes.
    EXPECT_EQ(EscapeText(L"\"a\\b\"\x1b", Escape::Controls), "\"a\\b\"\\x1b");
    // C3 A4 is well-formed and stays "ä"; C2 85 is the C1 control U+0085 and becomes \x85; FF and
    // the lone C3 are shown as bytes.
    EXPECT_EQ(EscapeBytes("\xc3\xa4\x1b\xff\xc3|\xc2\x85\"", Escape::Controls), "ä\\x1b\\xff\\xc3|\\x85\"");
    EXPECT_EQ(EscapeBytes("a\"\n"), "a\\\"\\n");

    // What the output writes, a script reads back unchanged.
    const std::wstring text = L"\"\\n\" is not \n; 😀 | \r\t\\\\ \x1b[31m \x07\x01\x9b \\x41";
    // Every escape that EscapeText writes is read back to the same text.
    const auto v = Parse("\"" + EscapeText(text) + "\"");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(std::get<std::wstring>(v[0]), text);
    // \xHH stands for a code point, not a byte: \xE4 gives ä.
    EXPECT_EQ(std::get<std::wstring>(Parse(R"("\x41\xE4")").at(0)), L"Aä");
    // \x takes exactly two hex digits.
    EXPECT_NE(Rejection(R"("\x4")").find("two hex digits"), std::string::npos);
}

}  // namespace
}  // namespace vantel::link
