/*
 * Converts between wide strings and UTF-8, taking each wchar_t as one code point. AppendUtf8
 * encodes one code point and ToUtf8 applies it to every wide character; FromUtf8 decodes strictly,
 * putting U+FFFD wherever bytes do not form a valid sequence. WithoutMnemonics drops the '&'
 * markers of menu texts.
 */
#include "platform/text.h"

#include <cstdint>

namespace vantel {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A scalar value is at most U+10FFFF and is not one of the surrogates U+D800 to U+DFFF.
bool IsScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

// U+00E9 gives two bytes: 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
    if (!IsScalarValue(c)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    // Going through uint32_t turns a negative wchar_t into a value above U+10FFFF, which becomes
    // U+FFFD; a lone surrogate half does too.
    for (wchar_t wc : text) AppendUtf8(out, static_cast<char32_t>(static_cast<std::uint32_t>(wc)));
    return out;
}

// One U+FFFD per maximal invalid subpart, so a broken sequence never swallows the
// valid character after it.
std::wstring FromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t c = 0;
        // Allowed range of the second byte rules out overlongs, surrogates and > U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            c = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            c = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out += static_cast<wchar_t>(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        // A failing byte is not consumed: E2 82 followed by 'A' gives one U+FFFD, then 'A'; E0 9F
        // 80 gives three U+FFFD, since 9F is below E0's lower bound of A0 and is then read as a
        // lead byte itself.
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            const unsigned char cb = p[j];
            const unsigned char min = k == 0 ? lo : 0x80;
            const unsigned char max = k == 0 ? hi : 0xBF;
            if (cb < min || cb > max) {
                ok = false;
                break;
            }
            c = (c << 6) | (cb & 0x3F);
        }
        out += static_cast<wchar_t>(ok ? c : kReplacement);
        i = j;
    }
    return out;
}

// "&&" gives "&" and "&Datei" gives "Datei"; a '&' at the very end is kept as it stands.
std::wstring WithoutMnemonics(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

}  // namespace vantel
