// vantel-batch: the console driven by a script instead of a person, for tests and
// for reproducing what a session did.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "batch/check.h"
#include "batch/command_list.h"
#include "batch/coverage.h"
#include "batch/run_args.h"
#include "batch/runner.h"
#include "platform/cli.h"
#include "platform/registry.h"
#include "platform/version.h"
#include "platform/text.h"
#include "commands/catalogue.h"
#include "link/script_value.h"
#include "platform/regular_file.h"
#include "platform/translate.h"
#include "remote/remote_link.h"
#include "script/script.h"

namespace {

// Printed whole by --help and after every usage error.
constexpr char kUsage[] =
    "usage: vantel-batch [--link sim|script|unix:PATH|tcp:HOST:PORT] [--token-file FILE] [--ca FILE]\n"
    "                    [--trace] [--journal FILE] [--registry STORE] [--watch-csv FILE] [SCRIPT]\n"
    "       vantel-batch [OPTIONS] --expect FILE.out [--controller PROGRAM] [--update]\n"
    "                    [--junit REPORT] SCRIPT\n"
    "       vantel-batch [OPTIONS] --check DIR [--only NAME] [--shard K/N] [-j N]\n"
    "                    [--shared-controller-ok] [--controller PROGRAM] [--update]\n"
    "                    [--junit REPORT] [--coverage FILE]\n"
    "       vantel-batch --coverage-merge REPORT...\n"
    "       vantel-batch --commands [--json]\n"
    "       vantel-batch --version | --registered | --help\n"
    "Runs the console on a text surface, one script command per line (standard input\n"
    "without SCRIPT). The script's \"# env:\" and \"# args:\" headers apply first; options given\n"
    "here win. --link unix:PATH or tcp:HOST:PORT talks to a running vantel-controller, with\n"
    "the bearer token of --token-file (else $VANTEL_LINK_TOKEN_FILE) and, for tcp, TLS\n"
    "trusting --ca (else $VANTEL_LINK_CA). --journal writes every event as JSON Lines to\n"
    "FILE. --registry reads the field histories from STORE and saves them there at \"close\";\n"
    "without it a run starts with none. \"watch NAME\" lines print each change of a variable\n"
    "or stream as \"watch: NAME = VALUE\"; --watch-csv writes each sample to FILE as CSV.\n"
    "--expect compares the output with FILE.out (and FILE.err) and shows a diff; --check runs\n"
    "every script of DIR so, each in a fresh folder; --update rewrites the expected files from\n"
    "the output; --junit writes a JUnit report. With --controller each script on the\n"
    "simulated controller runs against a fresh PROGRAM (vantel-controller) of its own.\n"
    "-j N runs N scripts or groups at once (1-256), reports still in order; with a\n"
    "controller given by --link, only with --shared-controller-ok. --shard K/N runs every\n"
    "N-th of them by name from the K-th. A script that says \"# golden: no\", or that has\n"
    "expect lines and no .out, is checked by its exit status and standard error only.\n"
    "--coverage writes which commands and notification types the runs exercised to FILE\n"
    "(JSON); --coverage-merge adds such reports up on standard output.\n"
    "A \"wait\" waits 60 s at most, or what the script's \"# timeout: MS\" says.\n"
    "Exit status: 0 the script ran to its end (and matched), 1 an expectation failed or a\n"
    "wait ran past its bound, 2 a usage error or a line that cannot be run,\n"
    "3 an outside failure (a store, the journal file, a controller that cannot be reached\n"
    "or is lost).\n"
    "--commands lists every command a script can choose with \"menu ID\": its id, where it is,\n"
    "the calls it makes, the fields it reads (argument, reader), the values it passes itself,\n"
    "its job slot and whether it refuses while busy; --json prints the list as JSON.\n"
    "--version prints this program's version; --registered prints the version registered\n"
    "for this user (nothing when none). \"--\" ends the options: what follows are scripts.\n";

// How long one script of --check may run: generous, only so that a hanging one fails.
constexpr std::chrono::seconds kCheckBound{60};

using vantel::batch::IsRunOption;
using vantel::batch::kRunOptions;
using vantel::batch::RunArgs;
using vantel::batch::TakeRunOption;
using vantel::batch::Words;
using vantel::cli::Takes;

// What a script, a file name or a controller put in a message, made harmless for a terminal.
std::string Shown(std::string_view text) { return vantel::link::EscapeBytes(text, vantel::link::Escape::Controls); }

// Exit status 2 is the usage error of the help text. The problem is shown escaped because it may
// quote a script or file name.
int Usage(const std::string& problem) {
    std::cerr << "vantel-batch: " << Shown(problem) << '\n' << kUsage;
    return 2;
}

// For faults in a script's headers, where line is the script line the fault sits on.
int LineError(int line, const std::string& problem) {
    std::cerr << "vantel-batch: line " << line << ": " << Shown(problem) << '\n';
    return 2;
}

// How many scripts of --check may run at once: far beyond the processors of any machine
// that runs them, well below what would exhaust its processes.
constexpr unsigned kMaxJobs = 256;
// Upper bound of N in --shard K/N; Count also allows at most nine digits.
constexpr unsigned kMaxShards = 100'000;

// Everything parsed from the command line. Consistency is checked only after parsing ends, so
// options may come in any order.
struct Command {
    RunArgs run;
    // Each of these is set through its entry in kTextOptions, which refuses an empty value.
    std::optional<std::string> expect, check, only, junit, controller, coverage;
    bool update = false;
    bool commands = false, json = false;
    bool coverageMerge = false;
    std::optional<unsigned> jobs;
    bool sharedControllerOk = false;
    // Parsed so that 1 <= K <= N <= kMaxShards.
    std::optional<std::pair<unsigned, unsigned>> shard;  // K, N
    // A child run of --check: its journal for the runner, and whether the controller at
    // --link was started for it in its own environment.
    std::optional<std::string> journalChannel;
    bool ownController = false;
    // Operands: the script to run, or the reports for --coverage-merge; "-" stands for standard
    // input.
    std::vector<std::string> scripts;
};

// The options that take a file or a name, and those that only switch something on.
struct TextOption {
    std::string_view name;
    // Pointer to the member that receives the value.
    std::optional<std::string> Command::*field;
    std::string_view what;  // what its value is
};
// Each option here needs a nonempty value; the what text fills the error message when it is
// missing.
constexpr TextOption kTextOptions[] = {
    {"--expect", &Command::expect, "the expected output's file"},
    {"--check", &Command::check, "a folder"},
    {"--only", &Command::only, "a script's name"},
    {"--controller", &Command::controller, "the vantel-controller program"},
    {"--junit", &Command::junit, "a file"},
    {"--coverage", &Command::coverage, "a file"},
    {"--journal-channel", &Command::journalChannel, "a file"},
};

struct FlagOption {
    std::string_view name;
    bool Command::*field;
};
// Presence alone sets the member to true, so repeating one changes nothing.
constexpr FlagOption kFlagOptions[] = {
    {"--coverage-merge", &Command::coverageMerge},
    {"--shared-controller-ok", &Command::sharedControllerOk},
    {"--own-controller", &Command::ownController},
    {"--update", &Command::update},
    {"--commands", &Command::commands},
    {"--json", &Command::json},
};

// A whole decimal number from 1 to max; nothing when text is anything else.
std::optional<unsigned> Count(std::string_view text, unsigned max) {
    // Digits only and nine at most, so stoul neither throws nor overflows; "+3" and "" give
    // nothing.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const unsigned n = static_cast<unsigned>(std::stoul(std::string(text)));
    // e.g. "300" with max 256 gives nothing, "0" gives nothing, "8" gives 8.
    if (n < 1 || n > max) return std::nullopt;
    return n;
}

// The report of a file, or of /dev/stdout or /dev/stderr.
vantel::Outcome WriteReport(const std::string& path, const std::string& text) {
    // Standard stream paths are written through the program's own streams; other paths go through
    // ReplaceRegularFile.
    if (vantel::IsStandardStream(path)) {
        std::ostream& stream = path == "/dev/stdout" ? std::cout : std::cerr;
        if (stream << text << std::flush) return {};
        return vantel::Outcome::Failed("the stream cannot be written");
    }
    return vantel::ReplaceRegularFile(path, text);
}

// --expect and --check: every script in a child run of this program, compared with what
// it should print.
int Check(const Command& command) {
    using namespace vantel::batch;
    CaseOptions options;
    std::error_code ec;
    // The path of this very program, so each case can run it again as a child.
    options.self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) {
        std::cerr << "vantel-batch: cannot find this program: " << ec.message() << '\n';
        return 3;
    }
    // The run options given here are passed on to each child as words.
    options.args = Words(command.run);
    // Made absolute because checked scripts may run in a fresh folder, where a relative path would
    // no longer resolve.
    if (command.controller) options.controller = std::filesystem::absolute(*command.controller).string();
    options.update = command.update;
    options.coverage = command.coverage.has_value();
    std::vector<Case> cases;
    std::string suite;
    if (command.expect) {
        // --expect checks exactly one script file; standard input is refused.
        if (command.scripts.size() != 1 || command.scripts[0] == "-") return Usage("--expect needs a SCRIPT file");
        const std::filesystem::path script(command.scripts[0]);
        // Read here so that an unreadable script fails early, with exit 2.
        const vantel::Expected<std::string> text = vantel::ReadRegularFile(script.string(), vantel::kMaxTextFileBytes);
        if (!text) {
            std::cerr << "vantel-batch: cannot read " << Shown(script.string()) << ": " << Shown(text.Why()) << '\n';
            return 2;
        }
        Case c;
        // A .vbs script is named without its extension; any other keeps its full file name.
        c.name = script.extension() == ".vbs" ? script.stem().string() : script.filename().string();
        c.scripts = {script.string()};
        c.expected = *command.expect;
        cases.push_back(std::move(c));
        // --expect runs its script without a fresh folder, unlike --check.
        options.fresh = false;
        suite = script.string();
    } else {
        if (!command.scripts.empty()) return Usage("--check takes a folder, no SCRIPT");
        // A folder that yields no case list is a usage error.
        vantel::Expected<std::vector<Case>> found = FindCases(*command.check);
        if (!found) return Usage(found.Why());
        cases = std::move(*found);
        if (command.only) {
            // Keeps only the case whose name matches exactly.
            std::erase_if(cases, [&](const Case& c) { return c.name != *command.only; });
            if (cases.empty()) return Usage("no script " + *command.only + " in " + *command.check);
        }
        if (cases.empty()) return Usage("no scripts in " + *command.check);
        if (command.shard) {
            // Round robin by name: every shard gets its share of a folder's slow and quick cases.
            const auto [k, n] = *command.shard;
            std::vector<Case> mine;
            // Keeps every N-th case from index K-1, e.g. K=2 and N=3 over seven cases keeps
            // indices 1 and 4; a shard may end up empty.
            for (std::size_t i = k - 1; i < cases.size(); i += n) mine.push_back(std::move(cases[i]));
            cases = std::move(mine);
        }
        // A script may name a shared controller itself; the command line's --link wins over it.
        if (command.jobs.value_or(1) > 1 && !command.sharedControllerOk && !command.run.link) {
            for (const Case& c : cases) {
                if (const std::string link = SharedController(c); !link.empty()) {
                    return Usage("-j " + std::to_string(*command.jobs) + " would run " + c.name +
                                 " at once with other scripts against the one controller at " + link +
                                 " that its # args: names; add --shared-controller-ok if they may share its state");
                }
            }
        }
        options.fresh = true;
        options.bound = kCheckBound;
        suite = *command.check;
    }
    std::size_t failed = 0;
    // The callback prints and flushes each case's report and counts failures; RunCases returns
    // every result for the JUnit and coverage reports below.
    const std::vector<CaseResult> outcomes = RunCases(cases, options, command.jobs.value_or(1), [&](const CaseResult& o) {
        Report(o, std::cout);
        std::cout.flush();
        if (!o.passed) ++failed;
    });
    // Only --check prints the tally; --expect leaves it to the report of its one case.
    if (command.check) std::cout << outcomes.size() - failed << " passed, " << failed << " failed\n";
    if (command.junit) {
        // A report that cannot be written is an outside failure with exit 3, even when every case
        // passed.
        if (const vantel::Outcome written = WriteReport(*command.junit, JUnitXml(suite, outcomes)); !written) {
            std::cerr << "vantel-batch: cannot write " << Shown(*command.junit) << ": " << Shown(written.Why()) << '\n';
            return 3;
        }
    }
    if (command.coverage) {
        Coverage coverage;
        // Each case brought its own counts, summed here before the report and the one-line
        // summary.
        for (const CaseResult& o : outcomes) coverage.Add(o.coverage);
        if (const vantel::Outcome written = WriteReport(*command.coverage, CoverageReport(coverage)); !written) {
            std::cerr << "vantel-batch: cannot write " << Shown(*command.coverage) << ": " << Shown(written.Why()) << '\n';
            return 3;
        }
        std::cout << CoverageSummary(coverage) << '\n';
    }
    // Any failed case gives exit 1.
    return failed > 0 ? 1 : 0;
}

// --coverage-merge: the reports added up, on standard output.
int MergeCoverage(const std::vector<std::string>& files) {
    vantel::batch::CoverageMerge merged;
    for (const std::string& file : files) {
        // Every report must read and merge. The first bad one ends the whole merge with exit 2,
        // and nothing is printed.
        const vantel::Expected<std::string> text = vantel::ReadRegularFile(file, vantel::kMaxTextFileBytes);
        if (!text) {
            std::cerr << "vantel-batch: cannot read " << Shown(file) << ": "
                      << Shown(text.Why().empty() ? "no such file" : text.Why()) << '\n';
            return 2;
        }
        if (const vantel::Outcome added = merged.Add(*text); !added) {
            std::cerr << "vantel-batch: " << Shown(file) << ": " << Shown(added.Why()) << '\n';
            return 2;
        }
    }
    std::cout << merged.Report();
    // A failed write to standard output gives exit 3.
    return std::cout.flush() ? 0 : 3;
}

}  // namespace

// Every option of the command line: the run's, then the program's own.
constexpr vantel::cli::Option kOptions[] = {
    {"--link", Takes::Value},       {"--token-file", Takes::Value},    {"--ca", Takes::Value},
    {"--trace"},                    {"--journal", Takes::Value},       {"--registry", Takes::Value},
    {"--watch-csv", Takes::Value},  {"--expect", Takes::Value},        {"--check", Takes::Value},
    {"--only", Takes::Value},       {"--controller", Takes::Value},    {"--junit", Takes::Value},
    {"--coverage", Takes::Value},   {"--coverage-merge"},              {"-j", Takes::Value},
    {"--shared-controller-ok"},     {"--shard", Takes::Value},         {"--journal-channel", Takes::Value},
    {"--own-controller"},           {"--update"},                      {"--commands"},
    {"--json"},                     {"--registered"},
};

int main(int argc, char** argv) {
    // --help and --version are looked for before the parser runs, so they win over any other
    // option and over any error in the rest.
    const std::vector<std::string> args = vantel::cli::Arguments(argc, argv);
    if (vantel::cli::Asks(args, "--help") || vantel::cli::Asks(args, "-h")) {
        std::cout << kUsage;
        return std::cout.flush() ? 0 : 3;
    }
    if (vantel::cli::Asks(args, "--version")) {
        std::cout << "vantel-batch " << vantel::OwnVersion() << '\n';
        return std::cout.flush() ? 0 : 3;
    }
    Command command;
    vantel::cli::Parser parser(kOptions, args);
    // Each item is an error, an operand or a known option; an error stops at once with exit 2.
    while (const auto item = parser.Next()) {
        using Kind = vantel::cli::Item::Kind;
        if (item->kind == Kind::Error) return Usage(item->text);
        if (item->kind == Kind::Operand) {
            command.scripts.push_back(item->text);
            continue;
        }
        const std::string_view name = item->name;
        const std::optional<std::string>& value = item->value;
        const auto text = std::find_if(std::begin(kTextOptions), std::end(kTextOptions),
                                       [&](const TextOption& o) { return o.name == name; });
        const auto flag = std::find_if(std::begin(kFlagOptions), std::end(kFlagOptions),
                                       [&](const FlagOption& o) { return o.name == name; });
        // Run options go to RunArgs first. Program options are looked up in the two tables, and
        // the rest are matched by name.
        if (IsRunOption(name)) {
            if (const vantel::Outcome taken = TakeRunOption(*item, command.run); !taken) return Usage(taken.Why());
        } else if (text != std::end(kTextOptions)) {
            if (!value || value->empty()) return Usage(std::string(name) + " needs " + std::string(text->what));
            // Assigned through the member pointer; a repeated option keeps its last value.
            command.*text->field = value;
        } else if (flag != std::end(kFlagOptions)) {
            command.*flag->field = true;
        } else if (name == "-j") {
            const std::string text = value.value_or("");
            // Accepts 1 to kMaxJobs; anything else is a usage error that quotes the bad text.
            command.jobs = Count(text, kMaxJobs);
            if (!command.jobs) {
                return Usage("-j needs how many scripts run at once, from 1 to " + std::to_string(kMaxJobs) + ", not \"" +
                             text + "\"");
            }
        } else if (name == "--shard") {
            const std::string text = value.value_or("");
            const std::size_t slash = text.find('/');
            // N is parsed first so K can be bounded by it, e.g. "3/4" gives (3, 4), while "5/4",
            // "0/4" and "4" all fail.
            const auto n = slash == std::string::npos ? std::nullopt : Count(text.substr(slash + 1), kMaxShards);
            const auto k = slash == std::string::npos || !n ? std::nullopt : Count(text.substr(0, slash), *n);
            if (!k) {
                return Usage("--shard needs K/N, this shard's number K from 1 to N of N shards (N at most " +
                             std::to_string(kMaxShards) + "), not \"" + text + "\"");
            }
            command.shard = std::pair(*k, *n);
        } else if (name == "--registered") {
            // Lets a launcher register only when needed without reading the store itself.
            CRegPair appPair(vantel::kAppPairName, false);
            std::wstring registered;
            const vantel::Outcome read = appPair.GetValue(L"", registered, false, false);
            // Any failure other than busy or unavailable falls through to exit 0 with nothing
            // printed, the same answer as no registration.
            if (read) {
                std::cout << vantel::ToUtf8(registered) << '\n';
            } else if (const auto status = vantel::reg::StatusOf(read);
                       status == vantel::reg::Status::Busy || status == vantel::reg::Status::Unavailable) {
                // Printing nothing would read as "not registered".
                std::cerr << "vantel-batch: cannot read the registration: " << Shown(read.Why()) << '\n';
                return 3;
            }
            return 0;
        }
    }
    // The mode checks follow parsing in order: --commands, then --coverage-merge, then --expect or
    // --check, then a single run.
    if (command.json && !command.commands) return Usage("--json needs --commands");
    if (command.commands) {
        if (command.expect || command.check || !command.scripts.empty()) return Usage("--commands runs no script");
        if (command.json) {
            // Both forms list the same catalogue that scripts choose from with "menu ID".
            vantel::batch::WriteCommandJson(std::cout, vantel::Catalogue());
        } else {
            vantel::batch::WriteCommandList(std::cout, vantel::Catalogue());
        }
        return std::cout.flush() ? 0 : 3;
    }
    if (command.coverageMerge) {
        if (command.expect || command.check || command.commands) return Usage("--coverage-merge runs no script");
        if (command.scripts.empty()) return Usage("--coverage-merge needs the reports to add");
        // Here the operands are report files, not scripts.
        return MergeCoverage(command.scripts);
    }
    if (command.expect && command.check) return Usage("--expect and --check exclude each other");
    if (!command.expect && !command.check) {
        if (command.update) return Usage("--update needs --expect or --check");
        if (command.junit) return Usage("--junit needs --expect or --check");
    }
    if (command.only && !command.check) return Usage("--only needs --check");
    if (command.jobs && !command.check) return Usage("-j needs --check");
    if (command.shard && !command.check) return Usage("--shard needs --check");
    if (command.sharedControllerOk && !command.check) return Usage("--shared-controller-ok needs --check");
    // Unlike --only, -j and --shard, --coverage is also accepted with --expect.
    if (command.coverage && !command.check && !command.expect) return Usage("--coverage needs --check or --expect");
    // --check and --expect give each child run its own journal channel, so one given by hand
    // alongside them is refused.
    if (command.journalChannel && (command.check || command.expect))
        return Usage("--journal-channel is for one run; --check and --expect give each run its own");
    // A remote link given on the command line, combined with several jobs, is refused unless
    // sharing is allowed; links named in script headers are checked in Check.
    if (command.jobs.value_or(1) > 1 && command.run.link == vantel::batch::LinkKind::Remote &&
        !command.sharedControllerOk) {
        return Usage("-j " + std::to_string(*command.jobs) + " would run scripts at once against the one controller at " +
                     command.run.endpoint +
                     ", where they would share its state (variables, programs, files); add --shared-controller-ok "
                     "if they may");
    }
    if (command.controller && !command.check && !command.expect) return Usage("--controller needs --check or --expect");
    // Every checked script runs as a child of this program; past this point the process runs one
    // script itself.
    if (command.expect || command.check) return Check(command);
    if (command.scripts.size() > 1) return Usage("one script at most");

    std::istringstream file;
    // With no operand, or with "-", the script is read from standard input.
    const bool fromFile = !command.scripts.empty() && command.scripts[0] != "-";
    if (fromFile) {
        // Read whole into memory, bounded by kMaxTextFileBytes.
        vantel::Expected<std::string> text = vantel::ReadRegularFile(command.scripts[0], vantel::kMaxTextFileBytes);
        if (!text) {
            std::cerr << "vantel-batch: cannot read " << Shown(command.scripts[0]) << ": " << Shown(text.Why()) << '\n';
            return 2;
        }
        file.str(std::move(*text));
    }
    std::istream& script = fromFile ? static_cast<std::istream&>(file) : std::cin;

    // The headers first: they say how the link is to be made.
    vantel::Expected<vantel::script::HeaderRead> read = vantel::script::ReadHeader(script);
    if (!read) {
        std::cerr << "vantel-batch: " << Shown(read.Why()) << '\n';
        return 2;
    }
    const vantel::script::ScriptHeader& header = read->header;
    std::error_code ec;
    // When the working folder cannot be found, workdir is empty.
    const std::string workdir = std::filesystem::current_path(ec).string();
    RunArgs fromHeader;
    std::vector<std::string> words;
    // Workdir references in each header word are expanded before parsing.
    for (const std::string& word : header.args) words.push_back(vantel::script::ExpandWorkdir(word, workdir));
    vantel::cli::Parser headerArgs(kRunOptions, words);
    // at is the index of the word where the next item starts, so argLines maps it to the script
    // line for errors. It starts at 0 and follows Position after each item.
    for (std::size_t at = 0; const auto item = headerArgs.Next(); at = headerArgs.Position()) {
        const int line = header.argLines[at];
        std::string problem;
        // Header args accept only run options, and no operands.
        if (item->kind == vantel::cli::Item::Kind::Error) return LineError(line, "# args: " + item->text);
        if (item->kind == vantel::cli::Item::Kind::Operand) return LineError(line, "# args: only options, no script");
        if (const vantel::Outcome taken = TakeRunOption(*item, fromHeader); !taken)
            return LineError(line, "# args: " + taken.Why());
    }
    // Header env words set or unset variables in this process's environment before the link is
    // made, so later getenv calls, such as for the language and the link defaults, see them.
    for (const std::string& word : header.env) {
        std::string name, value;
        bool unset = false;
        vantel::script::SplitEnvWord(word, name, value, unset);
        if (unset) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), vantel::script::ExpandWorkdir(value, workdir).c_str(), 1);
        }
    }
    // Picks up a TZ set or unset above for local time conversions.
    tzset();

    vantel::batch::Options options;
    const RunArgs& given = command.run;
    // Each setting takes the command line first, then the script header, then the default; trace
    // is on if either asks for it.
    options.link = given.link.value_or(fromHeader.link.value_or(vantel::batch::LinkKind::Sim));
    options.trace = given.trace || fromHeader.trace;
    options.journal = given.journal.value_or(fromHeader.journal.value_or(""));
    options.watchCsv = given.watchCsv.value_or(fromHeader.watchCsv.value_or(""));
    options.registry = given.registry.value_or(fromHeader.registry.value_or(""));
    // The wait bound comes only from the header's timeout, else the default.
    options.waitBoundMs = header.timeoutMs.value_or(vantel::script::kDefaultTimeoutMs);
    options.channel = command.journalChannel.value_or("");
    if (options.link == vantel::batch::LinkKind::Remote) {
        // An unset variable gives an empty string.
        const auto env = [](const char* name) { return std::string(std::getenv(name) != nullptr ? std::getenv(name) : ""); };
        // The endpoint follows whichever source chose the link, so a command-line link never takes
        // the header's endpoint.
        options.remote.endpoint = given.link ? given.endpoint : fromHeader.endpoint;
        options.remote.tokenFile = given.tokenFile.value_or(fromHeader.tokenFile.value_or(env("VANTEL_LINK_TOKEN_FILE")));
        options.remote.caFile = given.ca.value_or(fromHeader.ca.value_or(env("VANTEL_LINK_CA")));
    }

    // A controller that was not started for this run does not see the header's environment.
    // VANTEL_SIM_ variables set there cannot reach it, so they are named in a warning.
    if (options.link == vantel::batch::LinkKind::Remote && !command.ownController) {
        // Someone else's controller was started with settings of its own.
        std::vector<std::string> unreached;
        for (const std::string& word : header.env) {
            std::string name, value;
            bool unset = false;
            vantel::script::SplitEnvWord(word, name, value, unset);
            // Each name is kept once, in header order, even when several words set it.
            if (name.starts_with("VANTEL_SIM_") && std::find(unreached.begin(), unreached.end(), name) == unreached.end())
                unreached.push_back(name);
        }
        if (!unreached.empty()) {
            std::string names;
            for (const std::string& name : unreached) names += (names.empty() ? "" : ", ") + name;
            // Picks singular or plural wording, e.g. "VANTEL_SIM_A does" or "VANTEL_SIM_A,
            // VANTEL_SIM_B do".
            const bool one = unreached.size() == 1;
            std::cerr << "vantel-batch: # env: " << Shown(names) << (one ? " does" : " do")
                      << " not reach the controller at " << Shown(options.remote.endpoint) << (one ? "; it is" : "; they are")
                      << " ignored\n";
        }
    }

    // Only VANTEL_LANGUAGE chooses, never the user store: a script's output must not depend
    // on what someone last picked in the window.
    const auto language = vantel::LanguageFromValue(std::getenv(vantel::kLanguageVariable));
    // A value that LanguageFromValue rejects is reported, and the run goes on in German, as when
    // the variable names no language.
    if (!language) std::cerr << "vantel-batch: " << Shown(language.Why()) << '\n';
    const std::string catalogue = vantel::OwnCataloguePath();
    const vantel::Language chosen = language ? language->value_or(vantel::Language::German) : vantel::Language::German;
    // Failing to load the catalogue is only a warning; the run continues.
    if (const vantel::Outcome used = vantel::UseLanguage(chosen, catalogue); !used) {
        std::cerr << "vantel-batch: English is not available, going on in German: " << Shown(used.Why()) << '\n';
    }

    vantel::batch::Runner runner(options, std::cout);
    // Journal, watch CSV and link are opened in this order. Each failure is an outside failure
    // with exit 3, before any script line runs.
    if (const vantel::Outcome opened = runner.OpenJournal(); !opened) {
        std::cerr << "vantel-batch: journal: " << Shown(opened.Why()) << '\n';
        return 3;
    }
    if (const vantel::Outcome opened = runner.OpenWatchCsv(); !opened) {
        std::cerr << "vantel-batch: --watch-csv " << Shown(opened.Why()) << '\n';
        return 3;
    }
    if (const vantel::Outcome connected = runner.Connect(); !connected) {
        std::cerr << "vantel-batch: " << Shown(connected.Why()) << '\n';
        return 3;
    }
    // Run reads the rest of the stream, given the lines the header consumed and the line of its
    // first command.
    return runner.Run(script, std::cerr, read->lines, read->firstCommand);
}
