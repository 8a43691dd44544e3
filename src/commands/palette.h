// The command palette's search: every command of the catalogue found by the words of its
// place, its calls, its arguments or its id, in any order and letter case, with or without
// umlauts. The window only shows what Find returns and runs the row chosen.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/command_row.h"
#include "platform/outcome.h"

class CRegPair;

namespace vantel {

// How many commands the palette remembers as last used.
inline constexpr std::size_t kPaletteRecentLimit = 10;

// Text as the palette compares it: lower case, "ä", "ae" -> "a" (likewise ö, ü), "ß" -> "ss",
// so that either spelling of an umlaut finds the other.
std::wstring FoldForSearch(std::wstring_view text);

struct PaletteEntry {
    const CommandRow* row;
    std::wstring place;  // "FileManager > Item > Get CRC", "$MODE_OP > #AUTO", "verborgen (36864)"
    std::wstring hint;   // the status line's hint
    std::wstring key;    // its accelerator, or the menu letters that reach it; empty when none do
    bool hidden;
    // Folded words: of the place (the menu path, a button's group and caption), and the rest
    // (calls, argument names, the id). CamelCase names give their parts too.
    std::vector<std::wstring> placeWords, otherWords;
};

class CommandPalette {
public:
    // One entry for every command of rows (items, buttons, hidden commands).
    explicit CommandPalette(CommandRows rows);

    const std::vector<PaletteEntry>& Entries() const { return m_entries; }

    // The entries that hold every word of query somewhere in a word of theirs, best first: the
    // command whose id the query is, then those whose words begin with more of the query's
    // (the place counting over calls and arguments), then the last used, then menu order.
    // An empty query gives every entry, the last used first.
    std::vector<const PaletteEntry*> Find(std::wstring_view query) const;

    // The command chosen last goes to the front of the last used.
    void Used(int id);
    // The last used, newest first; ids of no entry are dropped.
    void SetRecent(const std::vector<int>& ids);
    const std::vector<int>& Recent() const { return m_recent; }

private:
    std::vector<PaletteEntry> m_entries;
    std::vector<int> m_recent;
};

// The last used in the user store: the pair "Palette" of the application pair, values "0",
// "1", ... holding command ids, newest first.
std::vector<int> LoadPaletteRecent(CRegPair& appPair);
Outcome SavePaletteRecent(CRegPair& appPair, const std::vector<int>& ids);

}  // namespace vantel
