// The command catalogue: every menu item, panel button and hidden command is one row.
// The menu bar, the command routing, the dispatcher's result rows and the every-command
// scenario script are all read from these rows, so a command is written once.
//
// Adding a request with its command, every step:
//   1. link/plexa_calls.def: the request's line and its result call's line, each with a name
//      for every argument and its kind, under the family they belong to. The link, its trace,
//      the scripted link, the wire and the typed views (Args<CallId::Name>) follow from them.
//   2. sim/requests/: a case in the family's handler, which checks what it must and ends the
//      job with Finish (the result call's out-values in order) or Refuse (why); a line in
//      docs/simulator.md's table says what it answers.
//   3. commands/<group>.cpp: the row, in menu order, e.g.
//        Item(id, L"&Menu/&Text", slot::Name, Request<&P::Call, Text<1>, Short<2>>,
//             FixedResult<L"Call o.k.", &P::CallResult>),
//      with the field readers of commands/fields.h and a result shape of commands/rows.h, and
//      its slot's name at the end of jobs/slots.h's slot:: (before Count; numbers are kept).
//      A command answered at once is a Direct row and has no slot.
//   4. tests/batch/sim_every_command.out: regenerated and read before it is committed
//      (vantel-batch --expect tests/batch/sim_every_command.out --update
//      build/default/tests/generated_batch/sim_every_command.vbs); the script picks the new
//      command by itself.
// Rarer cases: a request or direct call written by hand names where its values come from
// (Uses<&P::Call, readers...>, ReadFor); a new menu group is a new file and a line in
// catalogue.cpp's kGroups; a new request family registers its handler (sim/engine/family.h)
// under its mark in SimController's constructor.
// Each group's table is checked when compiled (ids, slots, request and result only with a
// slot); the catalogue test checks the rows together (ids unique, menus present, one
// result row a slot).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/command_row.h"

namespace vantel {

// The top-level menus of the menu bar, left to right.
std::span<const std::wstring_view> TopLevelMenus();

// Every row, groups in menu-bar order, rows of a group in menu order.
const std::vector<CommandRow>& Catalogue();

// The row with this command id (items, buttons, hidden commands); null when there is none.
const CommandRow* FindCommand(int id);

// The result row of a slot: the first row of the catalogue that fills it and has a result
// function or only acknowledges; null when there is none.
const CommandRow* SlotOwner(int slot);

// The rows of one menu group, defined in the group's own file and listed in catalogue.cpp.
using GroupRowsFn = std::span<const CommandRow> (*)();
struct CommandGroup {
    std::string_view name;  // its file under commands/, without ".cpp"
    GroupRowsFn rows;
};

// The groups in menu-bar order.
std::span<const CommandGroup> Groups();

}  // namespace vantel
