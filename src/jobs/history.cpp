/*
 * Keeps each parameter field's drop-down history and its selection, and stores histories and other
 * indexed lists in the user hive as values named "0", "1", ... under a child pair of the
 * application pair. LoadHistory and LoadList read numbers until the first one that fails. The
 * savers gather every value and write them with one reg::SetValues call, SaveHistories doing all
 * fields at once; only SaveList also deletes higher numbers left over from a longer list.
 */
#include "jobs/history.h"

#include <string>
#include <vector>

#include "platform/registry.h"

namespace vantel {

std::wstring FieldHistory::Selected() const {
    return selection >= 0 && selection < static_cast<int>(items.size()) ? items[selection] : std::wstring();
}

void FieldHistory::LeaveField(const std::wstring& text) {
    if (selection >= 0 && selection < static_cast<int>(items.size())) {
        // The selected entry is removed before the text goes to the top, so a picked entry moves
        // up instead of appearing twice; typed text equal to an unselected entry is still added
        // again.
        items.erase(items.begin() + selection);
    }
    selection = -1;
    if (!text.empty()) {
        items.insert(items.begin(), text);
        // Example: with 20 entries and none selected, the insert makes 21 and the entry now at
        // index 20, the oldest, is removed.
        if (static_cast<int>(items.size()) > kHistoryLimit) items.erase(items.begin() + kHistoryLimit);
        selection = 0;
    }
}

void FieldHistory::Pick(int k) {
    if (k < 0 || k >= static_cast<int>(items.size())) return;
    selection = k;
}

void FieldHistory::TypeAndLeave(const std::wstring& text) {
    // Clearing the selection first keeps LeaveField from removing the entry that was selected
    // before the typing.
    selection = -1;
    LeaveField(text);
}

void FieldHistory::PickAndLeave(int k) {
    Pick(k);
    // An out-of-range k keeps the old selection, which then moves to the top; with nothing
    // selected, leaving with the empty text changes nothing.
    LeaveField(Selected());
}

// Field 1 maps to "Parameter0", field 10 to "Parameter9".
std::wstring HistoryPairName(int field) { return L"Parameter" + std::to_wstring(field - 1); }

reg::Status LoadHistory(CRegPair& appPair, int field, FieldHistory& history) {
    CRegPair pair(appPair, HistoryPairName(field), false);
    reg::Status ended = reg::Status::Missing;
    for (int k = 0;; ++k) {
        std::wstring value;
        const Outcome read = pair.GetValue(std::to_wstring(k), value, false, false);
        if (!read) {
            ended = reg::StatusOf(read);
            break;
        }
        history.items.push_back(std::move(value));
    }
    history.selection = -1;
    // On an empty list Pick(0) does nothing, so the selection stays -1.
    history.Pick(0);
    return ended;
}

namespace {

void AddValues(CRegPair& appPair, int field, const FieldHistory& history, std::vector<reg::Value>& values) {
    const CRegPair pair(appPair, HistoryPairName(field), false);
    for (std::size_t k = 0; k < history.items.size(); ++k)
        values.push_back({pair.KeyPath(), std::to_wstring(k), history.items[k]});
}

}  // namespace

Outcome SaveHistory(CRegPair& appPair, int field, const FieldHistory& history) {
    std::vector<reg::Value> values;
    AddValues(appPair, field, history, values);
    return reg::SetValues(reg::Hive::User, values);
}

std::vector<std::wstring> LoadList(CRegPair& appPair, const std::wstring& name) {
    CRegPair pair(appPair, name, false);
    std::vector<std::wstring> values;
    for (int k = 0;; ++k) {
        std::wstring value;
        if (!pair.GetValue(std::to_wstring(k), value, false, false)) break;
        values.push_back(std::move(value));
    }
    return values;
}

Outcome SaveList(CRegPair& appPair, const std::wstring& name, const std::vector<std::wstring>& values) {
    CRegPair pair(appPair, name, false);
    std::vector<reg::Value> rows;
    for (std::size_t k = 0; k < values.size(); ++k) rows.push_back({pair.KeyPath(), std::to_wstring(k), values[k]});
    if (Outcome set = reg::SetValues(reg::Hive::User, rows); !set) return set;
    std::wstring old;
    // Runs only after the new values are stored: starting at the new length, each existing number
    // is deleted until the first missing one, so saving 3 values over 5 deletes "3" and "4".
    for (std::size_t k = values.size(); pair.GetValue(std::to_wstring(k), old, false, false); ++k) {
        if (Outcome deleted = pair.DeleteValue(std::to_wstring(k)); !deleted) return deleted;
    }
    return {};
}

std::vector<std::wstring> LoadWatchList(CRegPair& appPair) { return LoadList(appPair, L"Watch"); }

Outcome SaveWatchList(CRegPair& appPair, const std::vector<std::wstring>& sources) {
    return SaveList(appPair, L"Watch", sources);
}

Outcome SaveHistories(CRegPair& appPair, std::span<const FieldHistory> fields) {
    std::vector<reg::Value> values;
    // fields[n] is stored as field n+1; all values are gathered first so that a single SetValues
    // call writes every field.
    for (std::size_t n = 0; n < fields.size(); ++n) AddValues(appPair, static_cast<int>(n) + 1, fields[n], values);
    return reg::SetValues(reg::Hive::User, values);
}

}  // namespace vantel
