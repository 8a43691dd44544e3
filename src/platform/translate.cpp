/*
 * Loads a German-to-English message catalogue in the .mo format and translates texts with it.
 * MessageCatalogue::Parse reads the header in either byte order, checks every table and text
 * against the file's bounds, checks UTF-8, the declared charset, matching placeholders and unique
 * originals, then keeps the texts sorted for binary search along with a second sorted table keyed
 * by texts stripped of '&' markers. UseLanguage loads a catalogue and stores it in a process-wide
 * State under a mutex; a null catalogue means German. Tr and TrPath copy the shared pointer under
 * the mutex and look up without holding it, so a catalogue swapped out meanwhile lives until their
 * lookup ends.
 */
#include "platform/translate.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/regular_file.h"
#include "platform/text.h"

namespace vantel {
namespace {

// The console's catalogue has a few hundred short texts; a file far larger is not one.
constexpr std::size_t kMaxCatalogueBytes = std::size_t{4} << 20;
constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::size_t kHeaderBytes = 28;

// The 32-bit word at 'at', little-endian unless swapped; the caller must make sure four bytes are
// there.
std::uint32_t Word(std::string_view bytes, std::size_t at, bool swapped) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return swapped ? (b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3)) : (b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0));
}

// Checks that each lead byte's bit pattern gives a length from 1 to 4 and that as many
// continuation bytes follow within s.
bool ValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// The placeholders of a text, in order: printf's (%s, %08lx, not %%) and fmt's ({}, {:04x},
// not {{ or }}). A translation that changed them would make its format fail or read the wrong value.
std::vector<std::wstring> Placeholders(std::wstring_view text) {
    std::vector<std::wstring> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%') {
            std::size_t j = i + 1;
            while (j < text.size() && std::wstring_view(L"-+ #0123456789.*hlLqjzt").find(text[j]) != std::wstring_view::npos) ++j;
            if (j < text.size() && text[j] == L'%' && j == i + 1) {
                i = j;
                continue;
            }
            if (j < text.size() && ((text[j] >= L'a' && text[j] <= L'z') || (text[j] >= L'A' && text[j] <= L'Z'))) {
                found.emplace_back(text.substr(i, j - i + 1));
                i = j;
            }
        } else if (text[i] == L'{' || text[i] == L'}') {
            if (i + 1 < text.size() && text[i + 1] == text[i]) {
                ++i;
                continue;
            }
            const std::size_t end = text[i] == L'{' ? text.find(L'}', i) : std::wstring_view::npos;
            found.emplace_back(text.substr(i, end == std::wstring_view::npos ? 1 : end - i + 1));
            if (end != std::wstring_view::npos) i = end;
        }
    }
    return found;
}

// entries must be sorted by their first member; the pointer returned points into entries and is
// valid while they are.
template <class Entries>
const std::wstring* Lookup(const Entries& entries, std::wstring_view key) {
    const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                     [](const auto& entry, std::wstring_view k) { return entry.first < k; });
    return it != entries.end() && it->first == key ? &it->second : nullptr;
}

struct State {
    std::mutex mutex;
    // A pointer to const, so readers can keep using a catalogue after it has been replaced.
    std::shared_ptr<const MessageCatalogue> english;  // set only in English mode
};

State& Global() {
    // A function-local static, initialised once on first use, even when threads call it together.
    static State state;
    return state;
}

}  // namespace

Outcome MessageCatalogue::Parse(std::string_view bytes) {
    // m_entries stays empty on every failure below.
    m_entries.clear();
    if (bytes.size() < kHeaderBytes)
        return Outcome::Failed("too short for a message catalogue (" + std::to_string(bytes.size()) + " bytes)");
    bool swapped = false;
    // The magic number is tried little-endian first, then with the bytes swapped; swapped then
    // holds for every word read afterwards.
    if (Word(bytes, 0, false) != kMagic) {
        if (Word(bytes, 0, true) != kMagic)
            return Outcome::Failed("not a message catalogue (no .mo magic number)");
        swapped = true;
    }
    const std::uint32_t revision = Word(bytes, 4, swapped);
    // Only the major revision in the upper 16 bits is checked: 0x00010001 gives 1 and is accepted.
    if ((revision >> 16) > 1)
        return Outcome::Failed("a message catalogue of unknown revision " + std::to_string(revision >> 16));
    // Held in 64 bits so that sums like offset + count * 8 cannot wrap.
    const std::uint64_t count = Word(bytes, 8, swapped);
    const std::uint64_t originals = Word(bytes, 12, swapped);
    const std::uint64_t translations = Word(bytes, 16, swapped);
    // Each table entry is 8 bytes, a length then an offset: three texts with a table at byte 28
    // need a file of at least 52 bytes.
    const auto tableFits = [&](std::uint64_t at) { return at >= kHeaderBytes && at + count * 8 <= bytes.size(); };
    if (!tableFits(originals) || !tableFits(translations))
        return Outcome::Failed("truncated or damaged: its tables of " + std::to_string(count) +
                               " texts lie outside the file");
    // Entry i of a table: the string at (offset, length), followed by its NUL within the file.
    const auto text = [&](std::uint64_t table, std::uint64_t i, std::string_view& out) {
        const std::uint64_t length = Word(bytes, table + i * 8, swapped);
        const std::uint64_t offset = Word(bytes, table + i * 8 + 4, swapped);
        // The terminating NUL must lie inside the file: a 5-byte text at offset 100 needs byte 105
        // to be '\0', so the file must have at least 106 bytes.
        if (offset + length >= bytes.size() || bytes[offset + length] != '\0') return false;
        out = bytes.substr(offset, length);
        return true;
    };
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string_view german, english;
        if (!text(originals, i, german) || !text(translations, i, english))
            return Outcome::Failed("truncated or damaged: text " + std::to_string(i + 1) + " lies outside the file");
        if (!ValidUtf8(german) || !ValidUtf8(english))
            return Outcome::Failed("text " + std::to_string(i + 1) + " is not UTF-8");
        // The entry with the empty original is the header, whose translation holds the catalogue's
        // metadata.
        if (german.empty()) {
            // The header: the catalogue must say its texts are UTF-8.
            if (english.find("charset=UTF-8") == std::string_view::npos)
                return Outcome::Failed("its header does not declare charset=UTF-8");
            continue;
        }
        // Plural forms and contexts are not ours; only the singular is looked up.
        german = german.substr(0, german.find('\0'));
        english = english.substr(0, english.find('\0'));
        // An empty translation means untranslated; skipping it lets Tr return the German text.
        if (english.empty()) continue;
        std::wstring g = FromUtf8(german), e = FromUtf8(english);
        // The lists are compared in order, so a translation that reorders its placeholders is
        // refused as well.
        if (Placeholders(g) != Placeholders(e))
            return Outcome::Failed("the translation of \"" + std::string(german) + "\" does not keep its placeholders");
        entries.emplace_back(std::move(g), std::move(e));
    }
    // Sorting by original brings equal originals next to each other, where adjacent_find finds
    // them.
    std::sort(entries.begin(), entries.end());
    const auto same = std::adjacent_find(entries.begin(), entries.end(),
                                         [](const auto& a, const auto& b) { return a.first == b.first; });
    if (same != entries.end())
        return Outcome::Failed("\"" + ToUtf8(same->first) + "\" is translated twice");
    m_entries = std::move(entries);
    m_unmarked.clear();
    // An original with '&' is also filed under its stripped form, unless that form is an original
    // of its own: "&Datei" translated "&File" adds "Datei" to "File". When two marked originals
    // strip to the same text, Lookup finds the one whose stripped translation sorts first.
    for (const auto& [german, english] : m_entries) {
        if (german.find(L'&') == std::wstring::npos) continue;
        std::wstring key = WithoutMnemonics(german);
        if (!Lookup(m_entries, key)) m_unmarked.emplace_back(std::move(key), WithoutMnemonics(english));
    }
    std::sort(m_unmarked.begin(), m_unmarked.end());
    return {};
}

// A missing file is worded "no such file"; any other reason is given after the path.
Outcome MessageCatalogue::Load(const std::string& path) {
    const Expected<std::string> bytes = ReadRegularFile(path, kMaxCatalogueBytes);
    if (HowRead(bytes) == ReadResult::Missing) return Outcome::Failed(path + ": no such file");
    if (!bytes) return Outcome::Failed(path + ": " + bytes.Why());
    if (Outcome parsed = Parse(*bytes); !parsed) return Outcome::Failed(path + ": " + parsed.Why());
    return {};
}

const std::wstring* MessageCatalogue::Find(std::wstring_view german) const { return Lookup(m_entries, german); }

const std::wstring* MessageCatalogue::FindUnmarked(std::wstring_view german) const {
    return Lookup(m_unmarked, german);
}

// Without a catalogue, or when the text is not in it, the German text comes back unchanged.
std::wstring Tr(std::wstring_view german) {
    std::shared_ptr<const MessageCatalogue> english;
    {
        std::lock_guard lock(Global().mutex);
        english = Global().english;
    }
    if (english) {
        if (const std::wstring* found = english->Find(german)) return *found;
    }
    return std::wstring(german);
}

// Each '/'-separated part is looked up as written, then among the stripped texts: "Ansicht/Zoom"
// with only "&Ansicht" in the catalogue shows the stripped translation of "&Ansicht", then "/Zoom"
// as it stands. Empty parts never match, so every slash is kept.
std::wstring TrPath(std::wstring_view germanPath) {
    std::shared_ptr<const MessageCatalogue> english;
    {
        std::lock_guard lock(Global().mutex);
        english = Global().english;
    }
    if (!english) return std::wstring(germanPath);
    std::wstring shown;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = germanPath.find(L'/', start);
        const std::wstring_view part = germanPath.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start);
        const std::wstring* found = english->Find(part);
        if (found == nullptr) found = english->FindUnmarked(part);
        shown += found != nullptr ? *found : std::wstring(part);
        if (end == std::wstring_view::npos) return shown;
        shown += L'/';
        start = end + 1;
    }
}

Language CurrentLanguage() {
    std::lock_guard lock(Global().mutex);
    return Global().english ? Language::English : Language::German;
}

// The catalogue is loaded before the lock is taken; if loading fails, the language in use stays as
// it was.
Outcome UseLanguage(Language language, const std::string& cataloguePath) {
    std::shared_ptr<MessageCatalogue> english;
    if (language == Language::English) {
        english = std::make_shared<MessageCatalogue>();
        if (Outcome loaded = english->Load(cataloguePath); !loaded) return loaded;
    }
    std::lock_guard lock(Global().mutex);
    Global().english = std::move(english);
    return {};
}

// "/opt/vantel/bin/vantel" gives "/opt/vantel/share/locale/en/LC_MESSAGES/vantel.mo" once ".." is
// resolved.
std::string CataloguePathFor(const std::string& executable) {
    const std::filesystem::path dir = std::filesystem::path(executable).parent_path();
    return (dir / ".." / "share" / "locale" / "en" / "LC_MESSAGES" / "vantel.mo").lexically_normal().string();
}

std::string OwnCataloguePath() {
    std::error_code ec;
    // If the link cannot be read, the path is empty and the result is the relative
    // "../share/locale/en/LC_MESSAGES/vantel.mo".
    return CataloguePathFor(std::filesystem::read_symlink("/proc/self/exe", ec).string());
}

Expected<std::optional<Language>> LanguageFromValue(const char* value) {
    // A missing or empty value chooses no language and is not an error.
    if (value == nullptr || *value == '\0') return std::optional<Language>();
    const std::string_view v(value);
    if (v == "en") return std::optional(Language::English);
    if (v == "de") return std::optional(Language::German);
    std::string shown;
    // At most 40 characters are shown, each outside printable ASCII as '?', with "..." after a
    // longer value.
    for (const char c : v.substr(0, 40)) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    return Outcome::Failed("VANTEL_LANGUAGE=" + shown + (v.size() > 40 ? "..." : "") +
                           " is neither \"en\" nor \"de\"; ignored");
}

std::wstring_view LanguageCode(Language language) { return language == Language::English ? L"en" : L"de"; }

}  // namespace vantel
