// One line of a vantel-batch script, read but not yet carried out.
#pragma once
#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/plexa.h"
#include "link/script_value.h"
#include "platform/outcome.h"

namespace vantel::script {

enum class Verb {
    Nothing,  // a blank line or a comment
    Field,    // field N TEXT
    Pick,     // pick N K
    Menu,     // menu ID
    Post,     // post H TYPE
    BofKey,   // bofkey W
    Answer,   // answer K | answer close
    Wait,
    Sleep,    // sleep MS
    Close,
    Handle,   // handle H
    Result,   // result CALL RET VALUES...
    Watch,    // watch NAME [PERIOD_MS]
    Unwatch,  // unwatch NAME
    Expect,   // expect box|question|notification TYPE|no box [/REGEX/] [within MS]
    Capture,  // capture NAME /REGEX/
    Set,      // set NAME TEXT
};

// What an "expect" line waits for.
enum class ExpectWhat { Box, Question, Notification, NoBox };

struct ScriptLine {
    Verb verb = Verb::Nothing;
    // field/pick: the field (1-10), then the entry; menu: the id; post: wParam, lParam;
    // bofkey: wParam; answer: 0-2, or -1 for the close box; sleep: milliseconds; handle: H;
    // watch: the polling period (0: the default).
    std::int64_t first = 0;
    std::int64_t second = 0;
    std::wstring text;  // field; watch and unwatch: the source; set: the value
    // menu by path, button: the place as "--commands" prints it ("Variablen > Show",
    // "Programm > Off #2"); the id is found when the line runs (first stays 0).
    std::wstring place;
    bool button = false;
    // expect: what, the notification type (-1: any), the pattern (empty: any text), the
    // bound (-1: the script's timeout); capture: the pattern; capture and set: the name.
    ExpectWhat expect = ExpectWhat::Box;
    std::int32_t type = -1;
    std::wstring pattern;
    std::int64_t withinMs = -1;
    std::string name;
    link::CallId call{};
    link::Number ret;
    std::vector<link::Value> values;
};

inline constexpr std::int64_t kAnswerClose = -1;

// Why a line cannot be read: what is wrong and the values it names. Whoever shows it words
// it: vantel-batch in English (scripts and CI read that), the window in German.
enum class ScriptFault : std::uint8_t {
    None, Usage, UnknownCommand, FieldNumber, FieldQuote, FieldAfterQuote, PickNumbers, MenuNumber, PostNumbers,
    BofKeyNumber, AnswerCode, SleepMs, SetName, HandleNumber, NoCall, ReturnNotNumber, Values, PatternExpected,
    PatternOpen, PatternBad, WithinMs, NoType, NoBoxWithin, BraceOpen, NoValue, BackslashEnds, QuoteOpen, EnvWord,
    StatusRange, TimeoutRange, YesOrNo, PathExpected,
    Count
};
struct ScriptError {
    ScriptFault fault = ScriptFault::None;
    std::vector<std::string> args;
    std::string header;  // the header line's name ("timeout") when it is one of those
};
enum class Wording { English, German };
// UTF-8.
std::string Worded(const ScriptError& error, Wording wording);

// False, with the reason, for a line that cannot be read. A trailing carriage return
// (a script with CR LF line ends) is not part of the line. A pattern is checked here (its
// syntax, ECMAScript); names of commands only when the line runs.
bool ParseScriptLine(std::string_view line, ScriptLine& out, ScriptError& error);
// The same, worded in English.
Expected<ScriptLine> ParseScriptLine(std::string_view line);

// ${NAME} in line replaced by its value in vars, $$ by one dollar; "$OV_PRO" and other text
// stays as it is. False with the reason for a name that has no value.
bool Substitute(std::string_view line, const std::map<std::string, std::wstring>& vars, std::string& out,
                ScriptError& error);
Expected<std::string> Substitute(std::string_view line, const std::map<std::string, std::wstring>& vars);

// The notification type by number or by its name ("Result", "Mouse6D"); -1 when neither.
std::int32_t NotificationType(std::string_view word);

// The headers: comment lines before a script's first command line that say how to run it.
//   # args: WORDS     options, as if given on the command line (words split as a shell does)
//   # env: WORDS      NAME=VALUE, or --unset=NAME, set before the link is made
//   # status: N       the exit status the script expects (0 when none)
//   # absent: PATH    a file that must not exist after the run
//   # timeout: MS     how long a "wait" or "expect" waits at most (kDefaultTimeoutMs when none)
//   # golden: no      the script's own "expect" lines are its check: it has no ".out"
// args and env lines add up; @WORKDIR@ in their words and in absent's path stands for the
// run's work folder.
// After the first command line these are plain comments.
struct ScriptHeader {
    std::vector<std::string> args;
    std::vector<int> argLines;  // the line each of args comes from (filled by ReadHeader)
    std::vector<std::string> env;
    std::vector<int> envLines;  // likewise for env and absent
    std::optional<int> status;
    // "# golden: no": the script holds its own checks ("expect" lines) and has no ".out".
    bool golden = true;
    std::vector<std::string> absent;
    std::vector<int> absentLines;
    std::optional<std::int64_t> timeoutMs;
};

inline constexpr std::int64_t kDefaultTimeoutMs = 60'000;
// A day: a longer wait is a script that hangs.
inline constexpr std::int64_t kMaxTimeoutMs = 86'400'000;

enum class HeaderLine { Header, Command, Bad };

// Header: a blank line, a comment or a header (added to header); Command: the first line of
// the script's body; Bad: a header that cannot be read, with the reason.
HeaderLine ReadHeaderLine(std::string_view line, ScriptHeader& header, ScriptError& error);

struct HeaderRead {
    ScriptHeader header;
    std::string firstCommand;  // empty when the script has none
    int lines = 0;             // the lines read, the first command line included
};
// Reads the headers from in up to the first command line. Failed with "line N: reason" for
// a header that cannot be read.
Expected<HeaderRead> ReadHeader(std::istream& in);

// Words as a shell splits them: blanks separate, '...' keeps everything, "..." keeps all
// but \" \\ \$ \`, a backslash outside quotes keeps the next character.
bool SplitWords(std::string_view text, std::vector<std::string>& words, ScriptError& error);
Expected<std::vector<std::string>> SplitWords(std::string_view text);

// text with every @WORKDIR@ replaced by workdir.
std::string ExpandWorkdir(std::string_view text, std::string_view workdir);

// NAME and VALUE of an env word (unset: --unset=NAME); false when it is neither form.
bool SplitEnvWord(std::string_view word, std::string& name, std::string& value, bool& unset);

}  // namespace vantel::script
