// A parameter field's history: its drop-down list (newest first) and the list's selection.
// The edit text is the window's; it comes in when the field is left.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "platform/outcome.h"
#include "platform/registry.h"

namespace vantel {

inline constexpr int kHistoryLimit = 20;

struct FieldHistory {
    std::vector<std::wstring> items;
    int selection = -1;  // -1: nothing selected in the list

    // The selected entry, or nothing: what the edit shows after a load, a pick or leaving
    // the field. Only typing shows something else, until the field is left.
    std::wstring Selected() const;
    // The field loses the focus with text in its edit: a selected entry is taken out, a
    // non-empty text goes to the top (no duplicate check), and an insertion that leaves more
    // than kHistoryLimit entries removes the one then at position kHistoryLimit.
    void LeaveField(const std::wstring& text);
    // Selects entry k, which the edit then shows (out-of-range k: nothing happens).
    void Pick(int k);
    // A script's "field" line: text typed over the edit (the list loses its selection), then
    // the field left.
    void TypeAndLeave(const std::wstring& text);
    // A script's "pick" line: entry k picked, then the field left with what the edit shows.
    void PickAndLeave(int k);
};

// The registry pair of field n (1-10): "Parameter%d" with n-1, a child of the application pair.
std::wstring HistoryPairName(int field);

// Reads "0", "1", ... until the first missing number (no limit), then selects entry 0.
// How the read that ended the list ended: Missing, unless the store failed.
reg::Status LoadHistory(CRegPair& appPair, int field, FieldHistory& history);
// Stores every entry under its index; higher numbers left by an earlier run stay. Failed
// when nothing was stored.
Outcome SaveHistory(CRegPair& appPair, int field, const FieldHistory& history);
// Every field's list (fields[0] is field 1) in one transaction: all of them or none, and
// never a list mixed with another console's that saves at the same time.
Outcome SaveHistories(CRegPair& appPair, std::span<const FieldHistory> fields);

// A list kept as the histories are: the pair `name` of the application pair, values "0", "1", ...
std::vector<std::wstring> LoadList(CRegPair& appPair, const std::wstring& name);
// In one transaction; values left over from a longer list are removed after. False when the
// list could not be saved.
Outcome SaveList(CRegPair& appPair, const std::wstring& name, const std::vector<std::wstring>& values);

// The watch list: the pair "Watch", holding the sources as written.
std::vector<std::wstring> LoadWatchList(CRegPair& appPair);
Outcome SaveWatchList(CRegPair& appPair, const std::vector<std::wstring>& sources);

}  // namespace vantel
