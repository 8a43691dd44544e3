// What a command reads, in words: the status line's hint, the tooltips and the command list
// are all generated from a row's reads and the call list's argument names, so they say what
// the command does, not what someone once wrote about it.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jobs/command_row.h"
#include "jobs/console.h"
#include "platform/outcome.h"
#include "platform/translate.h"

namespace vantel::hint {

// The words around the names: English on the command line (scripts and CI read them), German
// in the windows. Call and argument names are the call list's in both.
enum class Lang : std::uint8_t { English, German };
// The windows' words: German, or English when the console speaks it.
inline Lang WindowLang() { return CurrentLanguage() == Language::English ? Lang::English : Lang::German; }

// The command's own text: the last part of its path without '&' ("Find", "#AUTO");
// "Command 36864" (German "Befehl 36864") for a hidden command.
std::wstring Title(const CommandRow& row, Lang lang = Lang::English);

// Where the command is found: "FileManager > ModuleCode > Find", a button's group and caption
// ("$MODE_OP > #AUTO"), or "hidden".
std::wstring Place(const CommandRow& row);
// The same as a script names it: a button whose group and caption another button shares gets
// its place among them, in the template's order ("Programm > Off #2").
std::wstring ScriptPlace(CommandRows rows, const CommandRow& row);
// The command a script names by its place (a menu item, or with button a panel button), as
// ScriptPlace writes it; letter case counts only where two would otherwise be the same.
// Fails, naming the nearest places, when none or several fit.
Expected<const CommandRow*> FindByPlace(CommandRows rows, std::wstring_view place, bool button, Lang lang = Lang::English);

// The jobs a "wait" gave up on, the first by its command's place and handle:
// "Variablen > Show (job 5)", "hidden 36866 (job 7)", then "and 2 more" when there are
// others.
std::wstring AwaitedText(CommandRows rows, std::span<const PendingJob> jobs, Lang lang = Lang::English);

// The name of the value a source feeds (the console names fields by it too).
using vantel::ArgumentName;

// How a field is read: "text", "%ld", "%lx", "exactly \"+\" -> 1", ...
std::wstring ReaderText(const ArgSource& source, Lang lang = Lang::English);

// What a source without a field passes: 1, "F" (quoted), or what the console supplies.
std::wstring ConstantText(const ArgSource& source, Lang lang = Lang::English);

// The calls the command makes, by name, joined by ", "; empty when it makes none.
std::wstring Calls(const CommandRow& row);

// What the command passes without a field: "forward = 1, whole word = 0"; empty when nothing.
std::wstring Constants(const CommandRow& row, Lang lang = Lang::English);

// One line for the status line:
//     Find — 1 handle · 2 text · 3 line · ... · 7 match case (0/1)
// A command that reads no field names what it passes instead, e.g.
//     #AUTO — writes name "$MODE_OP", value "#AUT"
std::wstring Short(const CommandRow& row, Lang lang = Lang::English);

// Every field with its reader, then every constant: the tooltip's text, one item per line.
std::wstring Full(const CommandRow& row, Lang lang = Lang::English);

// What field n fed in the row: "handle (%ld)"; several arguments joined by ", ". Empty
// when the row does not read the field.
std::wstring FieldUse(const CommandRow& row, int n, Lang lang = Lang::English);

}  // namespace vantel::hint
