#include "commands/palette.h"

#include <algorithm>
#include <cwctype>
#include <cwchar>
#include <limits>

#include <fmt/xchar.h>

#include "commands/hints.h"
#include "platform/translate.h"
#include "jobs/history.h"

namespace vantel {
namespace {

bool IsAsciiUpper(wchar_t c) { return c >= L'A' && c <= L'Z'; }
bool IsAsciiLowerOrDigit(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'); }

// Letters and digits; what separates words ("$", "_", " > ", "#", the hint's dashes) is not.
bool IsWordChar(wchar_t c) {
    if (c < 0x80) return IsAsciiUpper(c) || IsAsciiLowerOrDigit(c);
    return c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x2BFF);
}

// The runs of word characters in text.
std::vector<std::wstring_view> Runs(std::wstring_view text) {
    std::vector<std::wstring_view> runs;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !IsWordChar(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && IsWordChar(text[i])) ++i;
        if (i > start) runs.push_back(text.substr(start, i - start));
    }
    return runs;
}

// "ItemGetCRC" -> "Item", "Get", "CRC"; "GetVDXName" -> "Get", "VDX", "Name".
std::vector<std::wstring_view> CamelParts(std::wstring_view run) {
    std::vector<std::wstring_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 1; i < run.size(); ++i) {
        const bool lowerToUpper = IsAsciiLowerOrDigit(run[i - 1]) && IsAsciiUpper(run[i]);
        const bool acronymEnds = IsAsciiUpper(run[i - 1]) && IsAsciiUpper(run[i]) && i + 1 < run.size() &&
                                 run[i + 1] >= L'a' && run[i + 1] <= L'z';
        if (lowerToUpper || acronymEnds) {
            parts.push_back(run.substr(start, i - start));
            start = i;
        }
    }
    parts.push_back(run.substr(start));
    return parts;
}

void AddWords(std::wstring_view text, std::vector<std::wstring>& words) {
    for (std::wstring_view run : Runs(text)) {
        words.push_back(FoldForSearch(run));
        const auto parts = CamelParts(run);
        if (parts.size() > 1) {
            for (std::wstring_view part : parts) words.push_back(FoldForSearch(part));
        }
    }
}

void Unique(std::vector<std::wstring>& words) {
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
}

// The letter after a single '&' of a menu text, upper case; 0 when it has none.
wchar_t Mnemonic(std::wstring_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&') continue;
        if (text[i + 1] != L'&') return static_cast<wchar_t>(std::towupper(text[i + 1]));
        ++i;
    }
    return 0;
}

// "FileManager > Item > Get CRC": the menu path as shown, without its letters' marks.
std::wstring ShownPlace(std::wstring_view path) {
    std::wstring out;
    const std::wstring shown = TrPath(path);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == L'/') {
            out += L" > ";
            continue;
        }
        if (shown[i] == L'&' && i + 1 < shown.size()) ++i;  // "&&" stands for one '&'
        out += shown[i];
    }
    return out;
}

// The keys that reach a menu item without the mouse: its accelerator, or the menu's
// letters ("Alt+F, I, C") where each is the only one of its letter in its menu, so that
// one press opens or runs it.
std::wstring KeyOf(CommandRows rows, const CommandRow& row) {
    if (row.kind != RowKind::Item) return {};
    const std::wstring_view text = row.path.substr(row.path.rfind(L'/') + 1);
    const std::size_t tab = text.find(L'\t');
    if (tab != std::wstring_view::npos) return std::wstring(text.substr(tab + 1));
    std::wstring keys;
    std::size_t begin = 0;
    // The letters of the menu as shown, which has them in the language in use.
    const std::wstring path = TrPath(row.path);
    while (begin <= path.size()) {
        const std::size_t end = std::min(path.find(L'/', begin), path.size());
        const std::wstring_view parent = std::wstring_view(path).substr(0, begin),
                                part = std::wstring_view(path).substr(begin, end - begin);
        const wchar_t letter = Mnemonic(part);
        if (letter == 0) return {};
        // Another entry of the same menu with the same letter makes the letter only move.
        for (const CommandRow& other : rows) {
            if (other.kind != RowKind::Item) continue;
            const std::wstring otherPath = TrPath(other.path);
            if (!otherPath.starts_with(parent)) continue;
            const std::wstring_view rest = std::wstring_view(otherPath).substr(parent.size());
            const std::wstring_view sibling = rest.substr(0, rest.find(L'/'));
            if (sibling != part && Mnemonic(sibling) == letter) return {};
        }
        keys += begin == 0 ? std::wstring(L"Alt+") + letter : std::wstring(L", ") + letter;
        begin = end + 1;
    }
    return keys;
}

PaletteEntry MakeEntry(CommandRows rows, const CommandRow& row) {
    PaletteEntry e{&row, {}, hint::Short(row, hint::WindowLang()), KeyOf(rows, row), row.kind == RowKind::Hidden, {}, {}};
    const std::wstring id = std::to_wstring(row.id);
    if (e.hidden) {
        e.place = fmt::format(fmt::runtime(Tr(L"verborgen ({})")), id);
        AddWords(L"verborgen", e.placeWords);
        AddWords(L"hidden", e.otherWords);
    } else {
        // Shown in the language in use; found by its German words as well.
        std::wstring german = hint::Place(row);
        e.place = ShownPlace(row.path);
        for (std::wstring* place : {&e.place, &german}) {
            const std::size_t tab = place->find(L'\t');
            if (tab != std::wstring::npos) place->erase(tab);
        }
        AddWords(e.place, e.placeWords);
        if (german != e.place) AddWords(german, e.placeWords);
    }
    AddWords(hint::Calls(row), e.otherWords);
    for (const ArgSource& s : row.reads) {
        if (s.as != ReadAs::Call) AddWords(hint::ArgumentName(s), e.otherWords);
    }
    e.otherWords.push_back(id);
    Unique(e.placeWords);
    Unique(e.otherWords);
    return e;
}

// How well a query word fits: 3 it begins a word of the place, 2 another word, 1 it is
// inside a word; 0 nowhere.
int Fit(const PaletteEntry& e, const std::wstring& q) {
    int best = 0;
    for (const std::wstring& w : e.placeWords) {
        if (w.starts_with(q)) return 3;
        if (w.find(q) != std::wstring::npos) best = 1;
    }
    for (const std::wstring& w : e.otherWords) {
        if (w.starts_with(q)) return 2;
        if (w.find(q) != std::wstring::npos) best = 1;
    }
    return best;
}

}  // namespace

std::wstring FoldForSearch(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    wchar_t previous = 0;
    for (wchar_t c : text) {
        if (IsAsciiUpper(c) || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<wchar_t>(c + 0x20);
        const wchar_t before = previous;
        previous = c;
        switch (c) {
            case L'\u00e4': out += L'a'; continue;
            case L'\u00f6': out += L'o'; continue;
            case L'\u00fc': out += L'u'; continue;
            case L'\u00df':
            case L'\u1e9e': out += L"ss"; continue;
            case L'e':
                // "ae" is how "ä" is written without it; judged by what was typed, so that a
                // word's beginning folds to the beginning of the word.
                if (before == L'a' || before == L'o' || before == L'u') continue;
                break;
            default: break;
        }
        out += c;
    }
    return out;
}

CommandPalette::CommandPalette(CommandRows rows) {
    for (const CommandRow& row : rows) {
        if (row.kind == RowKind::Item || row.kind == RowKind::Button || row.kind == RowKind::Hidden) {
            m_entries.push_back(MakeEntry(rows, row));
        }
    }
}

std::vector<const PaletteEntry*> CommandPalette::Find(std::wstring_view query) const {
    std::vector<std::wstring> words;
    for (std::wstring_view run : Runs(query)) words.push_back(FoldForSearch(run));
    struct Hit {
        const PaletteEntry* entry;
        bool exactId;
        int fit;
        std::size_t recent;
        std::size_t words;  // of its place: "Show" fits "Variablen Show" closer than "DataPath Show"
        std::size_t order;
    };
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const PaletteEntry& e = m_entries[i];
        int fit = 0;
        bool all = true;
        for (const std::wstring& q : words) {
            const int f = Fit(e, q);
            if (f == 0) {
                all = false;
                break;
            }
            fit += f;
        }
        if (!all) continue;
        const auto used = std::find(m_recent.begin(), m_recent.end(), e.row->id);
        const std::size_t recent = used == m_recent.end() ? std::numeric_limits<std::size_t>::max()
                                                          : static_cast<std::size_t>(used - m_recent.begin());
        const bool exactId = words.size() == 1 && words[0] == std::to_wstring(e.row->id);
        hits.push_back({&e, exactId, fit, recent, e.placeWords.size(), i});
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.exactId != b.exactId) return a.exactId;
        if (a.fit != b.fit) return a.fit > b.fit;
        if (a.recent != b.recent) return a.recent < b.recent;
        if (a.words != b.words) return a.words < b.words;
        return a.order < b.order;
    });
    std::vector<const PaletteEntry*> found;
    found.reserve(hits.size());
    for (const Hit& h : hits) found.push_back(h.entry);
    return found;
}

void CommandPalette::Used(int id) {
    std::vector<int> ids{id};
    ids.insert(ids.end(), m_recent.begin(), m_recent.end());
    SetRecent(ids);
}

void CommandPalette::SetRecent(const std::vector<int>& ids) {
    m_recent.clear();
    for (int id : ids) {
        if (m_recent.size() == kPaletteRecentLimit) break;
        const bool known = std::any_of(m_entries.begin(), m_entries.end(), [id](const PaletteEntry& e) { return e.row->id == id; });
        if (known && std::find(m_recent.begin(), m_recent.end(), id) == m_recent.end()) m_recent.push_back(id);
    }
}

std::vector<int> LoadPaletteRecent(CRegPair& appPair) {
    std::vector<int> ids;
    for (const std::wstring& value : LoadList(appPair, L"Palette")) {
        wchar_t* end = nullptr;
        const long id = std::wcstol(value.c_str(), &end, 10);
        if (end != value.c_str() && *end == L'\0' && id > 0 && id <= 0xFFFF) ids.push_back(static_cast<int>(id));
    }
    return ids;
}

Outcome SavePaletteRecent(CRegPair& appPair, const std::vector<int>& ids) {
    std::vector<std::wstring> values;
    for (int id : ids) values.push_back(std::to_wstring(id));
    return SaveList(appPair, L"Palette", values);
}

}  // namespace vantel
