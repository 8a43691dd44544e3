// A script fault in words: English for vantel-batch and CI, German for the window.
#include <iterator>

#include "script/script.h"

namespace vantel::script {

namespace {

// One row per ScriptFault, with the English and German format strings in which {0} to {2} are
// replaced by the error's args.
struct FaultWords {
    ScriptFault fault;
    const char* english;
    const char* german;
};
// {0}, {1}, {2} stand for the fault's values.
constexpr FaultWords kFaultWords[] = {
    {ScriptFault::None,            "",                                                     ""},
    {ScriptFault::Usage,           "usage: {0}",                                           "Aufruf: {0}"},
    {ScriptFault::UnknownCommand,  "unknown command \"{0}\"",                              "unbekannter Befehl \"{0}\""},
    {ScriptFault::FieldNumber,     "usage: field N TEXT, with N from 1 to 10",             "Aufruf: field N TEXT, N von 1 bis 10"},
    {ScriptFault::FieldQuote,      "field {0}: {1} at column {2}",                         "field {0}: {1} in Spalte {2}"},
    {ScriptFault::FieldAfterQuote, "field {0}: only blanks may follow the closing quote, at column {1}",
                                   "field {0}: nach dem schlie\u00dfenden Anf\u00fchrungszeichen nur Leerzeichen, in Spalte {1}"},
    {ScriptFault::PickNumbers,     "usage: pick N K, with N from 1 to 10 and K from 0",   "Aufruf: pick N K, N von 1 bis 10 und K ab 0"},
    {ScriptFault::MenuNumber,      "usage: menu ID, a number from 1, or menu PATH",       "Aufruf: menu ID, eine Zahl ab 1, oder menu PATH"},
    {ScriptFault::PostNumbers,     "usage: post H TYPE, two numbers",                     "Aufruf: post H TYPE, zwei Zahlen"},
    {ScriptFault::BofKeyNumber,    "usage: bofkey W, a number",                           "Aufruf: bofkey W, eine Zahl"},
    {ScriptFault::AnswerCode,      "usage: answer K, with K 0, 1, 2 or close",            "Aufruf: answer K, K 0, 1, 2 oder close"},
    {ScriptFault::SleepMs,         "usage: sleep MS, milliseconds",                       "Aufruf: sleep MS, Millisekunden"},
    {ScriptFault::SetName,         "usage: set NAME TEXT, NAME of letters, digits and _", "Aufruf: set NAME TEXT, NAME aus Buchstaben, Ziffern und _"},
    {ScriptFault::HandleNumber,    "usage: handle H, a 16-bit job handle",                "Aufruf: handle H, ein 16-Bit-Handle eines Auftrags"},
    {ScriptFault::NoCall,          "no link call named {0}",                              "der Link kennt keinen Aufruf {0}"},
    {ScriptFault::ReturnNotNumber, "the return value must be a number",                   "der R\u00fcckgabewert muss eine Zahl sein"},
    {ScriptFault::Values,          "{0}",                                                  "{0}"},
    {ScriptFault::PatternExpected, "a pattern between slashes, /REGEX/, expected",        "ein Muster zwischen Schr\u00e4gstrichen, /REGEX/, erwartet"},
    {ScriptFault::PatternOpen,     "the pattern /{0} has no closing slash",               "dem Muster /{0} fehlt der schlie\u00dfende Schr\u00e4gstrich"},
    {ScriptFault::PatternBad,      "the pattern /{0}/ is no regular expression: {1}",     "das Muster /{0}/ ist kein regul\u00e4rer Ausdruck: {1}"},
    {ScriptFault::WithinMs,        "within takes milliseconds, not \"{0}\"",              "within nimmt Millisekunden, nicht \"{0}\""},
    {ScriptFault::NoType,          "expect notification: no notification type \"{0}\"",  "expect notification: keine Meldungsart \"{0}\""},
    {ScriptFault::NoBoxWithin,     "expect no box needs within MS: how long nothing may come",
                                   "expect no box braucht within MS: wie lange nichts kommen darf"},
    {ScriptFault::BraceOpen,       "${ without a NAME and its closing }",                 "${ ohne NAME und schlie\u00dfende }"},
    {ScriptFault::NoValue,         "no value for ${{0}}: capture or set it first",        "kein Wert f\u00fcr ${{0}}: erst capture oder set"},
    {ScriptFault::BackslashEnds,   "a backslash ends the line",                           "ein Backslash beendet die Zeile"},
    {ScriptFault::QuoteOpen,       "a {0} is not closed",                                 "ein {0} ist nicht geschlossen"},
    {ScriptFault::EnvWord,         "NAME=VALUE or --unset=NAME, not \"{0}\"",             "NAME=VALUE oder --unset=NAME, nicht \"{0}\""},
    {ScriptFault::StatusRange,     "an exit status from 0 to 255",                        "ein Exit-Status von 0 bis 255"},
    {ScriptFault::TimeoutRange,    "milliseconds from 1 to {0}",                          "Millisekunden von 1 bis {0}"},
    {ScriptFault::YesOrNo,         "yes or no",                                           "yes oder no"},
    {ScriptFault::PathExpected,    "a path",                                              "ein Pfad"},
};
// Evaluated at compile time: row i must hold the fault whose value is i, and there must be exactly
// Count rows, so Worded can index the table by the enum's value. Adding a fault without its row
// fails to compile.
constexpr bool InFaultOrder() {
    for (std::size_t i = 0; i < std::size(kFaultWords); ++i) {
        if (static_cast<std::size_t>(kFaultWords[i].fault) != i) return false;
    }
    return std::size(kFaultWords) == static_cast<std::size_t>(ScriptFault::Count);
}
static_assert(InFaultOrder(), "one row per fault, in the enum's order");

}  // namespace

std::string Worded(const ScriptError& error, Wording wording) {
    // Direct indexing by the fault's value, which the static_assert above makes valid for every
    // fault before Count.
    const FaultWords& words = kFaultWords[static_cast<std::size_t>(error.fault)];
    std::string_view format = wording == Wording::German ? words.german : words.english;
    std::string text;
    while (!format.empty()) {
        const std::size_t at = format.find('{');
        // A value placeholder is exactly '{', a digit from 0 to 2 and '}'; any other brace is
        // copied as it stands. For NoValue's "no value for ${{0}}": the first '{' is followed by
        // '{', so "no value for ${" is copied; then "{0}" becomes args[0], and the text reads "no
        // value for ${NAME}: capture or set it first".
        const bool value = at != std::string_view::npos && at + 2 < format.size() && format[at + 2] == '}' &&
                           format[at + 1] >= '0' && format[at + 1] <= '2';
        if (!value) {
            // Copying through the brace itself (at + 1) moves the scan past it; stopping before it
            // would find the same brace again and loop forever.
            text += format.substr(0, at == std::string_view::npos ? format.size() : at + 1);
            format.remove_prefix(at == std::string_view::npos ? format.size() : at + 1);
            continue;
        }
        text += format.substr(0, at);
        const auto k = static_cast<std::size_t>(format[at + 1] - '0');
        // A placeholder with no matching arg is dropped, leaving nothing in its place.
        if (k < error.args.size()) text += error.args[k];
        format.remove_prefix(at + 3);
    }
    // A header's fault gets its header line as a prefix, e.g. "# timeout: milliseconds from 1 to
    // ...".
    return error.header.empty() ? text : "# " + error.header + ": " + text;
}

}  // namespace vantel::script
