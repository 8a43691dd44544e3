/*
 * Renders the command catalogue for --commands, as one text line or one JSON object per listed
 * row. Both writers skip every row kind other than Item, Button and Hidden, and take their wording
 * from the hint functions. The text form describes fields by number through FieldUse. The JSON
 * form walks each row's reads itself and sorts them into calls, fields and constants.
 */
#include "batch/command_list.h"

#include <nlohmann/json.hpp>

#include "commands/hints.h"
#include "jobs/slots.h"
#include "platform/text.h"

namespace vantel::batch {
namespace {

// Only these three kinds are written; every other row kind is left out of both the text list and
// the JSON list.
bool Listed(const CommandRow& row) {
    return row.kind == RowKind::Item || row.kind == RowKind::Button || row.kind == RowKind::Hidden;
}

// Only rows that pass Listed reach this, so the default case stands for Item.
const char* KindName(RowKind kind) {
    switch (kind) {
        case RowKind::Button: return "button";
        case RowKind::Hidden: return "hidden";
        default: return "item";
    }
}

// The two slot sentinels get words of their own, and a row with no slot says whether a direct
// handler answers it. Any other slot prints as a number, e.g. 4 gives "slot 4".
std::string SlotText(const CommandRow& row) {
    if (row.slot == kShowTable) return "show table";
    if (row.slot == kNoSlot) return row.direct != nullptr ? "answered at once" : "no job";
    return "slot " + std::to_string(row.slot);
}

}  // namespace

void WriteCommandList(std::ostream& out, CommandRows rows) {
    for (const CommandRow& row : rows) {
        if (!Listed(row)) continue;
        std::wstring fields;
        // Field numbers 1 to 10 are probed in turn and those with a use are joined, e.g. uses for
        // 1 and 3 give "1 name, 3 count".
        for (int n = 1; n <= 10; ++n) {
            const std::wstring use = hint::FieldUse(row, n);
            if (use.empty()) continue;
            fields += (fields.empty() ? L"" : L", ") + std::to_wstring(n) + L" " + use;
        }
        const std::wstring calls = hint::Calls(row), constants = hint::Constants(row);
        out << row.id << ' ' << KindName(row.kind);
        // Hidden rows print no script place in the text list, though the JSON form gives every row
        // a path.
        if (row.kind != RowKind::Hidden) out << ' ' << ToUtf8(hint::ScriptPlace(rows, row));
        out << " | " << (calls.empty() ? "nothing" : ToUtf8(calls))
            << " | fields: " << (fields.empty() ? "none" : ToUtf8(fields));
        // The constants part is left out entirely when empty, unlike calls and fields, which print
        // "nothing" and "none".
        if (!constants.empty()) out << " | always: " << ToUtf8(constants);
        out << " | " << SlotText(row) << " | " << (row.busyCheck ? "checks busy" : "no busy check") << '\n';
    }
}

void WriteCommandJson(std::ostream& out, CommandRows rows) {
    using json = nlohmann::ordered_json;  // keys in the order written: id first
    json list = json::array();
    for (const CommandRow& row : rows) {
        if (!Listed(row)) continue;
        json calls = json::array(), fields = json::array(), constants = json::array();
        for (const ArgSource& s : row.reads) {
            // The order of the tests decides the bucket: a call wins, then any nonzero field, and
            // only a source without a field lands among the constants.
            if (s.as == ReadAs::Call) {
                calls.push_back(link::kCallNames[static_cast<std::size_t>(s.call)]);
            } else if (s.field != 0) {
                fields.push_back({{"field", s.field},
                                  {"argument", ToUtf8(hint::ArgumentName(s))},
                                  {"reader", ToUtf8(hint::ReaderText(s))}});
            } else if (s.as == ReadAs::Fixed) {
                constants.push_back({{"argument", ToUtf8(hint::ArgumentName(s))}, {"value", s.value}});
            } else if (s.as == ReadAs::FixedText) {
                constants.push_back({{"argument", ToUtf8(hint::ArgumentName(s))}, {"value", ToUtf8(s.text)}});
            } else {  // supplied by the console: no value to state
                constants.push_back({{"argument", ToUtf8(hint::ArgumentName(s))},
                                     {"value", nullptr},
                                     {"supplied", ToUtf8(s.text)}});
            }
        }
        json entry = {{"id", row.id},
                      {"kind", KindName(row.kind)},
                      {"path", ToUtf8(hint::ScriptPlace(rows, row))},
                      {"hint", ToUtf8(hint::Short(row))},
                      {"calls", calls},
                      {"slot", row.slot == kNoSlot ? json(nullptr) : json(row.slot)},
                      {"busy_check", row.busyCheck},
                      {"fields", fields},
                      {"constants", constants}};
        list.push_back(std::move(entry));
    }
    // Indented by two spaces, with a final line feed.
    out << list.dump(2) << '\n';
}

}  // namespace vantel::batch
