// Names and bytes: paths, item contents as bytes, their CRC.
#include "sim/model/files.h"

#include <zlib.h>

#include <algorithm>

#include "sim/model/model.h"
#include "platform/text.h"

namespace vantel::sim {
namespace {

// ParsePath refuses any path with more than 16 named parts.
constexpr std::size_t kMaxDepth = 16;

bool IsSep(wchar_t c) { return c == L'/' || c == L'\\'; }

}  // namespace

// Refuses an empty name, one longer than kMaxText, "." and "..", and any name containing a control
// character, a colon, either slash, '*' or '?'.
bool ValidItemName(std::wstring_view name) {
    if (name.empty() || name.size() > kMaxText || name == L"." || name == L"..") return false;
    return std::none_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x20 || c == L':' || IsSep(c) || c == L'*' || c == L'?'; });
}

// ---------------------------------------------------------------------------------------
// Names and bytes

std::wstring SimPath::Text() const {
    // Parts are upper-cased here, but the volume is used as stored, since ParsePath already
    // upper-cases it. A path with no parts is the root: {USER, [r1, a.src]} gives
    // "USER:/R1/A.SRC", and {USER, []} gives "USER:/".
    std::wstring t = volume + L":";
    if (parts.empty()) return t + L"/";
    for (const auto& p : parts) t += L"/" + Upper(p);
    return t;
}

std::optional<SimPath> ParsePath(std::wstring_view text) {
    if (text.size() > 1024) return std::nullopt;
    SimPath p;
    const auto colon = text.find(L':');
    if (colon != std::wstring_view::npos) {
        p.volume = Upper(text.substr(0, colon));
        if (p.volume.empty() || std::any_of(p.volume.begin(), p.volume.end(), IsSep)) return std::nullopt;
        text.remove_prefix(colon + 1);
    } else {
        p.volume = L"USER";
    }
    std::size_t i = 0;
    // The loop bound is <= so that the segment after the last separator is read. A trailing
    // separator yields one empty part, which is skipped.
    while (i <= text.size()) {
        std::size_t j = i;
        while (j < text.size() && !IsSep(text[j])) ++j;
        const std::wstring_view part = text.substr(i, j - i);
        if (!part.empty() && part != L".") {
            if (!ValidItemName(part)) return std::nullopt;
            p.parts.emplace_back(part);
        }
        i = j + 1;
    }
    if (p.parts.size() > kMaxDepth) return std::nullopt;
    return p;
}

std::wstring TextFromBytes(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t c = 0;
        std::size_t n = 0;
        // The lead byte sets the sequence length. A stray continuation byte, or a lead byte from
        // 0xF8 up, leaves n at 0 and so fails.
        if (b < 0x80) c = b, n = 1;
        else if ((b & 0xE0) == 0xC0) c = b & 0x1F, n = 2;
        else if ((b & 0xF0) == 0xE0) c = b & 0x0F, n = 3;
        else if ((b & 0xF8) == 0xF0) c = b & 0x07, n = 4;
        bool ok = n != 0 && i + n <= text.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            const auto cb = static_cast<unsigned char>(text[i + k]);
            if ((cb & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (cb & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8 either.
        static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // kLeast is indexed by sequence length. "C0 80" decodes to 0, which is below 0x80 and so
        // overlong; C0 becomes U+00C0, and on the next pass the 0x80 alone becomes U+0080.
        if (ok && (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        // Bytes that are not UTF-8 are taken as Latin-1, so nothing is lost on the way in.
        if (!ok) c = b, n = 1;
        out += static_cast<wchar_t>(c);
        // After a failure only one byte is consumed, so decoding starts again at the very next
        // byte.
        i += n;
    }
    return out;
}

namespace {
// A text item's lines in UTF-8, each followed by end; any other item's bytes as they are.
std::vector<std::uint8_t> JoinedBytes(const SimItem& item, std::uint8_t end) {
    if (!item.IsText()) return item.bytes;
    std::vector<std::uint8_t> out;
    for (const auto& line : item.lines) {
        const std::string utf8 = ToUtf8(line);
        out.insert(out.end(), utf8.begin(), utf8.end());
        // Every line gets the terminator, the last one included, so lines {"A", "B"} give
        // "A\nB\n", which is 4 bytes.
        out.push_back(end);
    }
    return out;
}
}  // namespace

std::vector<std::uint8_t> ContentBytes(const SimItem& item) { return JoinedBytes(item, '\n'); }

// A text item is split on '\n' or NUL, and a '\r' just before the terminator is dropped.
// Unterminated trailing bytes form the last line, but a final terminator adds no empty line:
// "A\r\nB" gives {"A", "B"}, "A\n" gives {"A"}, "\n" gives {""}, and no bytes give no lines.
void SetContentBytes(SimItem& item, std::span<const std::uint8_t> bytes) {
    if (!item.IsText()) {
        item.bytes.assign(bytes.begin(), bytes.end());
        return;
    }
    item.lines.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        const bool end = i == bytes.size();
        // Splitting on NUL as well lets bytes laid out by MemoryBytes be read back into the same
        // lines.
        if (!end && bytes[i] != '\n' && bytes[i] != 0) continue;
        if (end && start == i) break;
        std::size_t stop = i;
        if (stop > start && bytes[stop - 1] == '\r') --stop;
        item.lines.push_back(TextFromBytes({reinterpret_cast<const char*>(bytes.data()) + start, stop - start}));
        start = i + 1;
    }
}

// Text lines are each followed by a NUL instead of a newline; any other item returns its bytes
// unchanged.
std::vector<std::uint8_t> MemoryBytes(const SimItem& item) { return JoinedBytes(item, 0); }

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    // Each piece continues the running CRC, so the result for a buffer fed in 2^30-byte pieces
    // equals a single pass over it.
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes a 32-bit length; feed big buffers in pieces.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        crc = crc32(crc, bytes.data() + done, static_cast<uInt>(n));
        done += n;
    }
    return static_cast<std::uint32_t>(crc);
}

ItemType TypeForName(std::wstring_view name) {
    const std::wstring up = Upper(name);
    // The name must be longer than the extension and the test ignores case. "a.src" is a Module,
    // while ".SRC" on its own is a File.
    const auto ends = [&](std::wstring_view ext) { return up.size() > ext.size() && up.ends_with(ext); };
    if (ends(L".SRC")) return ItemType::Module;
    if (ends(L".DAT")) return ItemType::Data;
    return ItemType::File;
}

std::int64_t LinesFootprint(std::span<const std::wstring> lines) {
    std::int64_t n = 0;
    // Each line costs kLineFootprint plus kCharFootprint for each of its characters.
    for (const auto& line : lines) n += kLineFootprint + kCharFootprint * static_cast<std::int64_t>(line.size());
    return n;
}

namespace {
// What a folder's children add up to, else what the file's content makes: its bytes, or
// what its lines make by text.
template <class ByChild, class ByLines>
std::int64_t SumOfContent(const SimItem& item, ByChild byChild, ByLines byLines) {
    // A folder sums byChild over its children, and through ItemFootprint or ItemSize this repeats
    // down the whole tree.
    if (item.type == ItemType::Folder) {
        std::int64_t n = 0;
        for (const auto& [key, child] : item.children) n += byChild(*child);
        return n;
    }
    if (!item.IsText()) return static_cast<std::int64_t>(item.bytes.size());
    return byLines(item.lines);
}
}  // namespace

// Children are counted with ItemFootprint, so each descendant also adds its fixed cost and its
// name, comment and user text.
std::int64_t ContentFootprint(const SimItem& item) { return SumOfContent(item, ItemFootprint, LinesFootprint); }

std::int64_t ItemFootprint(const SimItem& item) {
    const auto texts = item.name.size() + item.comment.size() + item.user.size();
    return kItemFootprint + kCharFootprint * static_cast<std::int64_t>(texts) + ContentFootprint(item);
}

std::int64_t ItemSize(const SimItem& item) {
    // A text's size is the UTF-8 length of each line plus one for its terminator, which matches
    // the byte count of ContentBytes. Lines {"AB", "é"} give 3 + 3 = 6. Folders add no size of
    // their own.
    return SumOfContent(item, ItemSize, [](const std::vector<std::wstring>& lines) {
        std::int64_t n = 0;
        for (const auto& line : lines) n += static_cast<std::int64_t>(ToUtf8(line).size()) + 1;
        return n;
    });
}

}  // namespace vantel::sim
