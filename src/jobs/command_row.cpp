/*
 * Lookups over a command table: a row by its id, the name of the value an argument source feeds,
 * the fields a row reads, and the row that owns a slot's result. Each one walks the span from the
 * front and returns pointers into it.
 */
#include "jobs/command_row.h"

#include <algorithm>

namespace vantel {

const CommandRow* FindCommand(CommandRows rows, int id) {
    // Separators and submenus carry id 0, so that id never names a command.
    if (id == 0) return nullptr;
    for (const CommandRow& row : rows) {
        if (row.id == id && row.kind != RowKind::Separator && row.kind != RowKind::Submenu) return &row;
    }
    return nullptr;
}

std::wstring ArgumentName(const ArgSource& s) {
    // A source with position -1 keeps the command's own name. A position past the call's argument
    // names is counted from one: position 2 gives "argument 3".
    if (s.position < 0) return std::wstring(s.name);
    const auto names = link::ArgumentNames(s.call);
    const auto position = static_cast<std::size_t>(s.position);
    return position < names.size() ? std::wstring(names[position]) : L"argument " + std::to_wstring(s.position + 1);
}

std::vector<FieldRead> FieldsRead(const CommandRow& row) {
    std::vector<FieldRead> reads;
    for (const ArgSource& s : row.reads) {
        // Field 0 means no field is read.
        if (s.field == 0) continue;
        const auto same = std::find_if(reads.begin(), reads.end(), [&](const FieldRead& r) { return r.field == s.field; });
        if (same != reads.end()) {
            // A field feeding several values gets one entry, with the names joined in the order of
            // the reads.
            same->name += L" + " + ArgumentName(s);
        } else {
            reads.push_back({s.field, ArgumentName(s)});
        }
    }
    // After the merge each field occurs only once, so this orders the entries by field number.
    std::stable_sort(reads.begin(), reads.end(), [](const FieldRead& a, const FieldRead& b) { return a.field < b.field; });
    return reads;
}

const CommandRow* SlotOwner(CommandRows rows, int slot) {
    for (const CommandRow& row : rows) {
        // Rows that fill the slot but have no result function and only clear or keep it are
        // skipped, and the first row that qualifies wins.
        if (row.slot == slot && (row.result != nullptr || row.use == SlotUse::Acknowledge)) return &row;
    }
    return nullptr;
}

}  // namespace vantel
