/*
 * Tests for the batch script language: single lines parsed into ScriptLine, ${NAME} substitution,
 * the header comments before the first command, expect lines matched against journal entries,
 * field histories kept across Runner runs, and the folder scan and XML escaping of check reports.
 * Read and Rejection wrap ParseScriptLine so that each case states whether a line must parse and
 * gets either the parsed line or the exact reason. Take and Look feed an Expectations object
 * journal entries and then settle one expect line against what it holds. Runner cases drive a
 * whole script from an istringstream over LinkKind::Script.
 */
#include "script/script.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "batch/check.h"
#include "batch/runner.h"
#include "link/script_value.h"
#include "script/expectations.h"
#include "temp_stores.h"

namespace vantel::script {
namespace {

using batch::LinkKind;
using batch::Options;
using batch::Runner;

// Only for lines that must parse: a failure is reported with the line and its reason.
ScriptLine Read(std::string_view text) {
    const Expected<ScriptLine> line = ParseScriptLine(text);
    EXPECT_TRUE(line) << text << ": " << line.Why();
    return *line;
}

// Returns the reason so a case can compare its exact wording; a line that parses is flagged as a
// failure.
std::string Rejection(std::string_view text) {
    const Expected<ScriptLine> line = ParseScriptLine(text);
    EXPECT_FALSE(line) << text;
    return line.Why();
}

// The text after "field N " is taken verbatim: inner and trailing blanks stay, "#" starts no
// comment, a backslash is no escape, and only a trailing CR is dropped. The field number may be
// hex (0x0A is 10), and the rejections show its range is 1 to 10.
TEST(BatchScript, FieldTextIsTheRestAfterOneBlank) {
    EXPECT_EQ(Read("field 1 abc").text, L"abc");
    EXPECT_EQ(Read("field 10  two  blanks ").text, L" two  blanks ");
    EXPECT_EQ(Read("field 2 # not a comment").text, L"# not a comment");
    EXPECT_EQ(Read("field 3 Ätschi 😀").text, L"Ätschi 😀");
    EXPECT_EQ(Read("field 3 a\\nb").text, L"a\\nb");  // verbatim: no escapes
    EXPECT_EQ(Read("field 4 ").text, L"");
    // Without the blank after the number the text is empty, the same as with it.
    EXPECT_EQ(Read("field 4").text, L"");
    EXPECT_EQ(Read("field 5 crlf\r").text, L"crlf");
    EXPECT_EQ(Read("field 0x0A x").first, 10);
    // Rejection's own check does the work here; the returned reasons are not needed.
    for (const char* bad : {"field", "field 0 x", "field 11 x", "field one x", "field -1 x"}) Rejection(bad);
}

// A text that would not survive a plain line is quoted, with the escapes of "result" strings.
TEST(BatchScript, AQuotedFieldTextHasEscapesAndMustCloseItsQuote) {
    // The raw string hands the parser a backslash and an n, which the quoted form turns into a
    // real newline.
    EXPECT_EQ(Read(R"(field 1 "$MODE_OP\nmenu 32811")").text, L"$MODE_OP\nmenu 32811");
    // Blanks inside the quotes stay; blanks and a CR after the closing quote are allowed, and \"
    // \x1b \x07 become a quote, ESC and BEL.
    EXPECT_EQ(Read("field 2 \" \\\"a\\x1b\\x07 \"  \r").text, L" \"a\x1b\x07 ");
    EXPECT_EQ(Read(R"(field 3 "")").text, L"");
    // Columns count from 1: "field 1 " is 8 characters, so the opening quote is column 9; in the
    // last line the backslash of \q is column 11, and in the one before it the b after the quote
    // is column 12.
    EXPECT_EQ(Rejection(R"(field 1 "open)"), "field 1: string without its closing quote at column 9");
    EXPECT_EQ(Rejection(R"(field 1 "a" b)"), "field 1: only blanks may follow the closing quote, at column 12");
    EXPECT_EQ(Rejection(R"(field 1 "a\q")"), "field 1: unknown escape in a string at column 11");
}

// Numbers are decimal or hex; each verb checks how many it takes and their range.
TEST(BatchScript, CommandsWithNumbers) {
    const ScriptLine pick = Read("pick 2 19");
    EXPECT_EQ(pick.verb, Verb::Pick);
    EXPECT_EQ(pick.first, 2);
    EXPECT_EQ(pick.second, 19);
    EXPECT_EQ(Read("menu 32711").first, 32711);
    const ScriptLine post = Read("post 0xFFFF -1");
    EXPECT_EQ(post.first, 0xFFFF);
    EXPECT_EQ(post.second, -1);
    // The handle is read as a 16-bit pattern, so 0xFFFF comes back as -1, while 65536 and -32769
    // are rejected below.
    EXPECT_EQ(Read("handle 0xFFFF").first, -1);
    EXPECT_EQ(Read("handle -32768").first, -32768);
    EXPECT_EQ(Read("answer 2").first, 2);
    EXPECT_EQ(Read("answer close").first, kAnswerClose);
    EXPECT_EQ(Read("  sleep 250  ").first, 250);
    EXPECT_EQ(Read("wait").verb, Verb::Wait);
    EXPECT_EQ(Read("close\r").verb, Verb::Close);

    // Each line has the wrong count of numbers or one out of range: pick's second may not be
    // negative, menu needs a positive id, answer takes 0 to 2 or "close", wait and close take
    // nothing, and bofkey fails both bare and with two numbers.
    for (const char* bad : {"pick 1", "pick 1 -1", "menu", "menu 0", "menu -3", "button", "post 1", "post 1 2 3", "answer 3",
                            "answer -1", "sleep -5", "handle 65536", "handle -32769", "wait now", "close 1",
                            "bofkey", "bofkey 1 2"}) {
        EXPECT_FALSE(Rejection(bad).empty()) << bad;
    }
}

// A command by its place; a trailing " # " starts a comment, a "#" inside a name does not.
TEST(BatchScript, MenuAndButtonLinesNameAPlaceAndMayEndInAComment) {
    // A place is names joined by " > "; blanks before the " # " comment are dropped, so the place
    // ends at "Set". A line starting with a number is read as an id instead, and its comment is
    // ignored.
    const ScriptLine set = Read("menu Variablen > Set   # 32712");
    EXPECT_EQ(set.place, L"Variablen > Set");
    EXPECT_FALSE(set.button);
    EXPECT_EQ(Read("menu 32712 # Variablen > Set").first, 32712);
    // "#EX" has no blank after the "#", so it stays part of the name.
    const ScriptLine ex = Read("button $MODE_OP > #EX");
    EXPECT_TRUE(ex.button);
    EXPECT_EQ(ex.place, L"$MODE_OP > #EX");
    // "#2" picks the second of two buttons with the same name; only the later " # " starts the
    // comment.
    EXPECT_EQ(Read("button Programm > Off #2 # the second").place, L"Programm > Off #2");

    // The place is found when the line runs: a wrong one names the nearest.
    const auto ran = [](const std::string& script) {
        // Each call builds a fresh Runner, so runs share no state; the result joins the exit
        // status and all that went to err.
        std::ostringstream out, err;
        Runner run(Options{LinkKind::Script}, out);
        std::istringstream in(script);
        const int status = run.Run(in, err);
        return std::to_string(status) + " " + err.str();
    };
    EXPECT_EQ(ran("field 1 x\nmenu Variablen > Shwo\n"),
              "2 vantel-batch: line 2: no menu item \"Variablen > Shwo\"; the nearest: \"Variablen > Show\", "
              "\"Variablen > Set\", \"Variablen > SetInfo\"\n");
    // An ambiguous place is a fault too: the message shows the "#1" to "#2" forms that pick one of
    // them.
    EXPECT_EQ(ran("button Programm > Off\n"),
              "2 vantel-batch: line 1: there are 2 buttons \"Programm > Off\": name one as \"Programm > Off #1\" ... "
              "\"Programm > Off #2\"\n");
}

TEST(BatchScript, ExpectCaptureAndSetLines) {
    // Without "within", withinMs stays -1.
    const ScriptLine box = Read("expect box /Set Var o.k./");
    EXPECT_EQ(box.verb, Verb::Expect);
    EXPECT_EQ(box.expect, ExpectWhat::Box);
    EXPECT_EQ(box.pattern, L"Set Var o.k.");
    EXPECT_EQ(box.withinMs, -1);
    // Only \/ is unescaped; every other backslash reaches the regular expression as written, so \d
    // stays \d.
    EXPECT_EQ(Read(R"(expect question /a\/b/ within 20)").pattern, L"a/b");  // only the slash is unescaped
    EXPECT_EQ(Read(R"(expect box /^\d+$/)").pattern, LR"(^\d+$)");
    // A notification may be named instead of numbered; ProgressInfo resolves to the same type 400
    // as the bare number.
    const ScriptLine byName = Read("expect notification ProgressInfo /100%/ within 2000");
    EXPECT_EQ(byName.type, 400);
    EXPECT_EQ(byName.withinMs, 2000);
    EXPECT_EQ(Read("expect notification 400").type, 400);
    EXPECT_EQ(Read("expect no box within 500").expect, ExpectWhat::NoBox);
    EXPECT_EQ(Read("capture V /Job (\\d+)/").name, "V");
    EXPECT_EQ(Read("set NAME  two words ").text, L" two words ");

    // The pattern is compiled when the line is parsed, so a broken one is rejected before anything
    // runs, with the regular expression engine's message appended.
    EXPECT_EQ(Rejection("expect box /(/"),
              "the pattern /(/ is no regular expression: Mismatched '(' and ')' in regular expression");
    EXPECT_FALSE(Rejection("expect no box").empty());  // no bound: it would always wait the timeout
    EXPECT_FALSE(Rejection("expect notification Nope").empty());
    // The pattern must stand between slashes, "within" needs its number, and a capture name may
    // not start with a digit.
    EXPECT_FALSE(Rejection("expect box Set Var").empty());
    EXPECT_FALSE(Rejection("expect box /x/ within").empty());
    EXPECT_FALSE(Rejection("capture 1x /a/").empty());
}

// ${NAME} before the line is read, "$$" a dollar; a recorded field text comes back whole.
TEST(BatchScript, SubstitutionAndTheFieldTextsThatSurviveIt) {
    // Substitution works on the raw line before parsing: ${V} is replaced, "$$" becomes one "$",
    // and a "$" not followed by "{" stays as it is, as in $OV_PRO.
    const std::map<std::string, std::wstring> vars{{"V", L"50"}};
    const Expected<std::string> out = Substitute("field 1 ${V}% of $OV_PRO costs $$5", vars);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "field 1 50% of $OV_PRO costs $5");
    // A comment line is left alone, so an unset name there is no fault.
    ASSERT_TRUE(Substitute("# ${UNSET} in a comment", vars));
    const Expected<std::string> unset = Substitute("field 1 ${W}", vars);
    EXPECT_FALSE(unset);
    EXPECT_EQ(unset.Why(), "no value for ${W}: capture or set it first");
    // An unclosed "${" fails as well.
    EXPECT_FALSE(Substitute("field 1 ${V", vars));

    // FieldLineText must write each text so that it survives substitution with V set and then
    // parsing: "${V}" may not turn into "50", "$$" may not shrink to "$", and the newline must
    // come back as a newline.
    for (const std::wstring text : {L"${V}", L"$${V}", L"a$$b", L"$", L"x$", L" ${V} \n$$"}) {
        const Expected<std::string> substituted = Substitute("field 1 " + link::FieldLineText(text), vars);
        ASSERT_TRUE(substituted) << substituted.Why();
        const Expected<ScriptLine> line = ParseScriptLine(*substituted);
        ASSERT_TRUE(line) << line.Why();
        EXPECT_EQ(line->text, text);
    }
}

// Blank and comment lines parse to Verb::Nothing; a verb must match whole and in its case, so
// "Field" and "fields" are unknown.
TEST(BatchScript, CommentsBlanksAndUnknownWords) {
    EXPECT_EQ(Read("").verb, Verb::Nothing);
    EXPECT_EQ(Read(" \t").verb, Verb::Nothing);
    EXPECT_EQ(Read("# field 99").verb, Verb::Nothing);
    EXPECT_EQ(Read("#").verb, Verb::Nothing);
    EXPECT_EQ(Rejection("Field 1 x"), "unknown command \"Field\"");
    EXPECT_EQ(Rejection("fields 1 x"), "unknown command \"fields\"");
}

// One fault, worded by each surface: English on the command line, German in the window.
TEST(BatchScript, AFaultIsWordedByWhoShowsIt) {
    // This form leaves the fault itself in a ScriptError; Worded renders it in the language asked
    // for, so the command line and the window word the same fault.
    ScriptLine line;
    ScriptError fault;
    ASSERT_FALSE(ParseScriptLine("wiat", line, fault));
    EXPECT_EQ(Worded(fault, Wording::English), "unknown command \"wiat\"");
    EXPECT_EQ(Worded(fault, Wording::German), "unbekannter Befehl \"wiat\"");
    ASSERT_FALSE(ParseScriptLine("expect box /a/ within soon", line, fault));
    EXPECT_EQ(Worded(fault, Wording::German), "within nimmt Millisekunden, nicht \"soon\"");
    ScriptHeader header;
    // A header comment that is recognized but cannot be read gives HeaderLine::Bad and fills the
    // fault.
    ASSERT_EQ(ReadHeaderLine("# env: 'A=1", header, fault), HeaderLine::Bad);
    EXPECT_EQ(Worded(fault, Wording::English), "# env: a ' is not closed");
    EXPECT_EQ(Worded(fault, Wording::German), "# env: ein ' ist nicht geschlossen");
    std::string out;
    // The out-parameter form of Substitute returns false and fills the fault.
    ASSERT_FALSE(Substitute("field 1 ${NAME}", {}, out, fault));
    EXPECT_EQ(Worded(fault, Wording::German), "kein Wert f\u00fcr ${NAME}: erst capture oder set");
}

TEST(BatchScript, ResultLinesNameACallAndItsValues) {
    // After the call's name comes its return value, here 0x1, and then the call's values, here one
    // string; a trailing blank is allowed.
    const ScriptLine line = Read(R"(result GetRobots 0x1 "a b" )");
    EXPECT_EQ(line.verb, Verb::Result);
    EXPECT_EQ(line.call, link::CallId::GetRobots);
    EXPECT_EQ(line.ret.Bits(), 1u);
    ASSERT_EQ(line.values.size(), 1u);
    EXPECT_EQ(std::get<std::wstring>(line.values[0]), L"a b");

    EXPECT_EQ(Rejection("result NoSuchCall 1"), "no link call named NoSuchCall");
    // The return value is required and must be a value.
    EXPECT_FALSE(Rejection("result GetRobots").empty());
    EXPECT_FALSE(Rejection("result GetRobots one").empty());
    // Columns count from the start of the line.
    EXPECT_EQ(Rejection(R"(result GetRobots 1 "a" nope)"), "not a value: nope at column 24");
}

// What the journal hands an expect line: an entry of kind for job h.
void Take(Expectations& ex, JournalKind kind, std::int16_t h, std::string call = {}, std::wstring text = {}) {
    // The type is always 400, so the expect lines of these cases name notification 400.
    JournalEntry e;
    e.kind = kind;
    e.handle = h;
    e.type = 400;
    e.call = std::move(call);
    e.text = std::move(text);
    ex.Take(e);
}

// The line starts at time 0 and is checked once; an empty optional means nothing held so far
// settles it.
std::optional<Outcome> Look(Expectations& ex, std::string_view line) {
    ex.Begin(Read(line), 0);
    return ex.Look();
}

// Fetch calls name a notification without a box, each to its own when two interleave; a box
// for one takes its place, and the calls of that one are never its text.
TEST(ScriptExpectations, FetchCallsGoToTheirOwnNotificationUntilABoxTakesOver) {
    // Two notifications interleave: fetches A and C belong to job 1 and are joined by a newline
    // into its text, while fetch B of job 2 is replaced by the box that job 2 shows.
    Expectations ex;
    Take(ex, JournalKind::Notification, 1);
    Take(ex, JournalKind::Notification, 2);
    Take(ex, JournalKind::Fetch, 1, "A(1) -> 1");
    Take(ex, JournalKind::Fetch, 2, "B(2) -> 1");
    Take(ex, JournalKind::Fetch, 1, "C(1) -> 1");
    Take(ex, JournalKind::Box, 2, {}, L"shown");
    const auto held = Look(ex, "expect notification 400 /^A\\(1\\) -> 1\\nC\\(1\\) -> 1$/");
    ASSERT_TRUE(held.has_value());
    EXPECT_TRUE(*held);
    // The second notification is known by its box; its fetch went nowhere.
    const auto second = Look(ex, "expect notification 400 /^shown$/");
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(*second);
    Take(ex, JournalKind::Notification, 3);
    Take(ex, JournalKind::Fetch, 3, "D(3) -> 1");
    // B formed no text, so no notification settles this line.
    EXPECT_FALSE(Look(ex, "expect notification 400 /B/").has_value());
    const auto later = Look(ex, "expect notification 400 /^D/");
    ASSERT_TRUE(later.has_value());
    EXPECT_TRUE(*later);
}

// Past the bound the oldest events go with their texts; those kept, a long one among them, read
// back whole, and a notification's fetch calls go with it.
TEST(ScriptExpectations, TextsReadBackWholeAsTheOldestEventsGo) {
    Expectations ex;
    // The long text lands at box kPast + 2, among those kept, and is matched by /^x{70000}$/
    // below.
    const std::wstring longText(70'000, L'x');
    constexpr std::size_t kPast = 3'000;  // more than a chunk of texts goes
    Take(ex, JournalKind::Notification, 1);
    Take(ex, JournalKind::Fetch, 1, "Gone(1) -> 1");
    // kMaxEvents + kPast boxes follow the notification, so the oldest events must go.
    for (std::size_t i = 0; i < Expectations::kMaxEvents + kPast; ++i) {
        Take(ex, JournalKind::Box, 2, std::string(), i == kPast + 2 ? longText : L"box " + std::to_wstring(i));
    }
    // The notification went with the oldest events, so nothing settles this line.
    EXPECT_FALSE(Look(ex, "expect notification 400").has_value());
    const auto first = Look(ex, "expect box /^box (\\d+)$/");
    ASSERT_TRUE(first.has_value() && *first);
    std::map<std::string, std::wstring> vars;
    // The capture takes its digits from the box the expect line just matched; it is "box 3000", so
    // boxes 0 to 2999 went as well.
    ASSERT_TRUE(ex.Capture(Read("capture N /(\\d+)/"), vars));
    EXPECT_EQ(vars["N"], std::to_wstring(kPast));  // the notification and the oldest boxes went
    const auto longOne = Look(ex, "expect box /^x{70000}$/");
    ASSERT_TRUE(longOne.has_value() && *longOne);
}

// The store is what the dialog leaves for the next start.
TEST(BatchRunner, HistoriesTypedInOneRunAreThereInTheNext) {
    // The two runners in each pair share one user store, which is how a later run sees what an
    // earlier one saved.
    test::TempStores stores;
    std::ostringstream out;
    std::ostringstream err;
    {
        Runner run(Options{LinkKind::Script, false, {}, stores.UserStore()}, out);
        std::istringstream script("field 1 first\nfield 1 second\nfield 3 Ätschi\nclose\n");
        // "close" closes the dialog, and that saves the typed texts into the store.
        EXPECT_EQ(run.Run(script, err), 0);
    }
    {
        Runner run(Options{LinkKind::Script, false, {}, stores.UserStore()}, out);
        run.Open();
        // The newest text comes first: "second" was typed after "first", and it is also what the
        // surface shows in field 1 on opening.
        EXPECT_EQ(run.Console().Field(1).items, (std::vector<std::wstring>{L"second", L"first"}));
        EXPECT_EQ(run.Surface().ReadFields()[0], L"second");
        EXPECT_EQ(run.Console().Field(3).items, (std::vector<std::wstring>{L"Ätschi"}));
        // Field 2 was never typed, so it has no history.
        EXPECT_TRUE(run.Console().Field(2).items.empty());
    }
    // Without "close" the dialog is never closed, so nothing is saved.
    {
        Runner run(Options{LinkKind::Script, false, {}, stores.UserStore()}, out);
        std::istringstream script("field 1 third\n");
        EXPECT_EQ(run.Run(script, err), 0);
    }
    Runner run(Options{LinkKind::Script, false, {}, stores.UserStore()}, out);
    run.Open();
    // Still two: the third run never closed the dialog, so "third" was not saved.
    EXPECT_EQ(run.Console().Field(1).items.size(), 2u);
    // No run wrote anything to out or err.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
}

// Headers are the comments before the first command; what follows it is the script's.
TEST(ScriptHeader, HeadersUpToTheFirstCommand) {
    // The header is every line before the first command: blank lines, a leading blank, "#env:"
    // without a space and CRLF are all accepted, and a plain comment such as the first line is
    // skipped. Words of repeated "# args:" lines gather in order, each remembering its line
    // number.
    std::istringstream in(
        "# recorded by hand\n"
        "# args: --trace --journal 'a b.jsonl'\n"
        "\n"
        "  #env: X=1 --unset=Y\r\n"
        "# env: Z=@WORKDIR@/z\n"
        "# status: 3\n"
        "# absent: out side.txt\n"
        "# timeout: 500\n"
        "# args: --link script\n"
        "field 1 x\n"
        "# args: --registry late.db\n");
    // The header ends at "field 1 x", which is returned as firstCommand; lines counts the ten
    // lines read, that one included.
    const Expected<HeaderRead> read = ReadHeader(in);
    ASSERT_TRUE(read) << read.Why();
    const ScriptHeader& header = read->header;
    const std::string& first = read->firstCommand;
    const int lines = read->lines;
    EXPECT_EQ(header.args, (std::vector<std::string>{"--trace", "--journal", "a b.jsonl", "--link", "script"}));
    EXPECT_EQ(header.argLines, (std::vector<int>{2, 2, 2, 9, 9}));
    // @WORKDIR@ is kept here; ExpandWorkdir replaces it later.
    EXPECT_EQ(header.env, (std::vector<std::string>{"X=1", "--unset=Y", "Z=@WORKDIR@/z"}));
    EXPECT_EQ(header.status, 3);
    EXPECT_EQ(header.absent, (std::vector<std::string>{"out side.txt"}));
    EXPECT_EQ(header.timeoutMs, 500);
    EXPECT_EQ(first, "field 1 x");
    EXPECT_EQ(lines, 10);
    std::string rest;
    std::getline(in, rest);
    // The "# args:" after the first command is still in the stream, left for the script.
    EXPECT_EQ(rest, "# args: --registry late.db");

    // Each reason starts with the number of the line at fault.
    const auto rejected = [](const char* text) {
        std::istringstream bad(text);
        const Expected<HeaderRead> read = ReadHeader(bad);
        EXPECT_FALSE(read) << text;
        return read.Why();
    };
    // The status must be one number from 0 to 255, an env word needs a name not starting with a
    // digit or --unset with a bare name, and the timeout runs from 1 to 86400000.
    EXPECT_EQ(rejected("# ok\n# status: 256\n"), "line 2: # status: an exit status from 0 to 255");
    EXPECT_EQ(rejected("# status: 1 2\n"), "line 1: # status: an exit status from 0 to 255");
    EXPECT_EQ(rejected("# env: 1X=2\n"), "line 1: # env: NAME=VALUE or --unset=NAME, not \"1X=2\"");
    EXPECT_EQ(rejected("# env: --unset=A=1\n"), "line 1: # env: NAME=VALUE or --unset=NAME, not \"--unset=A=1\"");
    EXPECT_EQ(rejected("# args: --journal \"open\n"), "line 1: # args: a \" is not closed");
    EXPECT_EQ(rejected("# absent:\n"), "line 1: # absent: a path");
    EXPECT_EQ(rejected("# timeout: 0\n"), "line 1: # timeout: milliseconds from 1 to 86400000");
}

TEST(ScriptHeader, WordsSplitAsAShellDoes) {
    const auto split = [](std::string_view text) {
        const Expected<std::vector<std::string>> words = SplitWords(text);
        EXPECT_TRUE(words) << text << ": " << words.Why();
        return *words;
    };
    using Words = std::vector<std::string>;
    EXPECT_EQ(split("  a\tb  "), (Words{"a", "b"}));
    EXPECT_EQ(split(R"('x  y'"z \"q\" \n"w\ v)"), (Words{R"(x  yz "q" \nw v)"}));
    EXPECT_EQ(split(R"('' "")"), (Words{"", ""}));
    // The shell idiom for a single quote inside single quotes: close, escaped quote, reopen.
    EXPECT_EQ(split(R"('it'\''s')"), (Words{"it's"}));
    // An unclosed quote or a trailing backslash fails.
    EXPECT_FALSE(SplitWords("a 'b"));
    EXPECT_FALSE(SplitWords("a\\"));
    // Every full @WORKDIR@ is replaced; an incomplete marker stays.
    EXPECT_EQ(ExpandWorkdir("@WORKDIR@/a:@WORKDIR@", "/w"), "/w/a:/w");
    EXPECT_EQ(ExpandWorkdir("@WORKDIR", "/w"), "@WORKDIR");
}

// What a CI server reads must stay XML whatever a script printed.
TEST(BatchCheck, ReportTextIsAlwaysXml) {
    // The five XML specials become entities; tab, newline, CR and well-formed UTF-8 stay.
    EXPECT_EQ(batch::XmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
    EXPECT_EQ(batch::XmlEscape("tab\tnl\ncr\r"), "tab\tnl\ncr\r");
    EXPECT_EQ(batch::XmlEscape("Ätschi 😀"), "Ätschi 😀");
    // Other control bytes and any byte outside well-formed, XML-allowed UTF-8 are written as \xHH
    // in upper case: a lone lead byte, FF, an overlong form, an encoded surrogate and the
    // noncharacter U+FFFF.
    EXPECT_EQ(batch::XmlEscape(std::string("\x01|\x1b|\xff|\xc3|\xc0\x80|\xed\xa0\x80|\xef\xbf\xbf")),
              "\\x01|\\x1B|\\xFF|\\xC3|\\xC0\\x80|\\xED\\xA0\\x80|\\xEF\\xBF\\xBF");
}

TEST(BatchCheck, ScriptsAndGroupsOfAFolder) {
    // A case is "name.vbs" alone or parts "name.N.vbs" numbered from 1 without a gap; files of
    // other endings make no case.
    test::TempStores folder;
    const std::filesystem::path dir = folder.Dir();
    for (const char* file : {"b.vbs", "a.2.vbs", "a.10.vbs", "a.1.vbs", "gap.1.vbs", "gap.3.vbs", "both.vbs",
                             "both.1.vbs", "v1.2.vbs", "x.out", "notes.txt"}) {
        std::ofstream(dir / file) << "wait\n";
    }
    // Parts 3 to 9 fill group a up to ten parts.
    for (int part = 3; part <= 9; ++part) std::ofstream(dir / ("a." + std::to_string(part) + ".vbs")) << "wait\n";
    // Broken groups are still listed, each with a problem text; only a missing folder makes the
    // call fail.
    const auto found = batch::FindCases(dir.string());
    ASSERT_TRUE(found) << found.Why();
    const std::vector<batch::Case>& cases = *found;
    // Cases are ordered by name, and the parts within a case by their number, so a.10 comes after
    // a.9 and not after a.1.
    ASSERT_EQ(cases.size(), 5u);
    EXPECT_EQ(cases[0].name, "a");
    ASSERT_EQ(cases[0].scripts.size(), 10u);
    EXPECT_EQ(std::filesystem::path(cases[0].scripts[1]).filename(), "a.2.vbs");
    EXPECT_EQ(std::filesystem::path(cases[0].scripts[9]).filename(), "a.10.vbs");
    // The expected output is name.out beside the scripts, named even though no a.out was written.
    EXPECT_EQ(cases[0].expected, (dir / "a.out").string());
    EXPECT_EQ(cases[0].problem, "");
    EXPECT_EQ(cases[1].name, "b");
    EXPECT_EQ(cases[2].name, "both");
    // A name both alone and in parts has a problem, as does a group missing part 2.
    EXPECT_NE(cases[2].problem, "");
    EXPECT_EQ(cases[3].name, "gap");
    EXPECT_NE(cases[3].problem, "");
    EXPECT_EQ(cases[4].name, "v1");  // a group of one part, numbered 2: a gap too
    EXPECT_NE(cases[4].problem, "");
    EXPECT_FALSE(batch::FindCases((dir / "none").string()));
}

}  // namespace
}  // namespace vantel::script
