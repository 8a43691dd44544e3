/*
 * Finds the cases of a folder, runs each case's scripts one after another as child runs of this
 * program, and judges each case by exit status, leftover files and its output against NAME.out and
 * NAME.err, or rewrites those files. RunCase reads and parses every script first, then makes a
 * scratch folder that holds the script copies, one standard output and one standard error file for
 * the whole case, the journals and, for a fresh case, the work folder. It stops at the first
 * script that fails and keeps only the first reason. RunCases runs cases on worker threads but
 * reports them on the caller's thread in the order given.
 */
#include "batch/check.h"

#include "batch/child.h"
#include "batch/work_folder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "link/script_value.h"
#include "platform/command_socket.h"
#include "platform/regular_file.h"
#include "platform/translate.h"
#include "script/script.h"

namespace vantel::batch {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

// Messages name only the file, never the scratch or case folder it sits in.
std::string BaseName(const std::string& path) { return fs::path(path).filename().string(); }

// The file's text, or failed as Refused or Missing says (HowRead); the text is empty then.
Expected<std::string> ReadText(const std::string& path) { return ReadRegularFile(path, kMaxTextFileBytes); }

// NAME.err beside NAME.out.
std::string ErrPath(const std::string& expected) {
    // Only a real ".out" suffix is swapped: "t/a.out" gives "t/a.err", "x.txt" gives "x.txt.err",
    // and a bare ".out" (not longer than the suffix) gives ".out.err".
    constexpr std::string_view kOut = ".out";
    if (expected.size() > kOut.size() && expected.ends_with(kOut))
        return expected.substr(0, expected.size() - kOut.size()) + ".err";
    return expected + ".err";
}

// A unified diff of the two texts, or a line saying why there is none.
std::string Diff(const std::string& expected, const std::string& expectedLabel, const std::string& actual,
                 const std::string& actualLabel, const std::string& scratch) {
    // Fixed names inside the case's own scratch folder; RunCase calls Diff one call after another,
    // and each call removes these files before it returns.
    const std::string expectedPath = scratch + "/expected", actualPath = scratch + "/actual";
    const std::string outPath = scratch + "/diff";
    std::string text;
    int status = 0;
    std::string problem;
    Outcome written = ReplaceRegularFile(expectedPath, expected);
    if (written) written = ReplaceRegularFile(actualPath, actual);
    if (!written) {
        problem = written.Why();
    } else {
        // Start appends to its output files, so a diff file left behind would put older text in
        // front of this one.
        std::remove(outPath.c_str());
        // A null environment makes Start search PATH for diff; a bound of 0 waits as long as diff
        // takes, and diff's own complaints land in the same file as its output.
        const Expected<int> ran = Spawn({"diff", "-u", "--label", expectedLabel, "--label", actualLabel, expectedPath, actualPath},
                                        nullptr, {}, outPath, outPath, std::chrono::seconds(0));
        if (ran) status = *ran;
        else problem = ran.Why();
        if (problem.empty()) {
            Expected<std::string> read = ReadText(outPath);
            if (read) text = std::move(*read);
            else problem = read.Why();
        }
    }
    for (const std::string& path : {expectedPath, actualPath, outPath}) std::remove(path.c_str());
    // diff exits 1 when the texts differ, 0 when they are equal and 2 on trouble, so only status 1
    // yields a diff; RunCase calls this only for texts that differ, and any other status reads as
    // "failed".
    if (!problem.empty() || status != 1) return "(no diff: \"diff -u\" " + (problem.empty() ? "failed" : problem) + ")\n";
    return text;
}

// ${NAME} of a line, each standing for a value that parses wherever one may stand.
std::map<std::string, std::wstring> Placeholders(std::string_view line) {
    std::map<std::string, std::wstring> vars;
    // Each "${" up to the next '}' names one variable: "wait ${A} ${B}" gives A and B, both "0"; a
    // "${" with no '}' after it ends the scan.
    for (std::size_t at = line.find("${"); at != std::string_view::npos; at = line.find("${", at + 2)) {
        const std::size_t end = line.find('}', at);
        if (end == std::string_view::npos) break;
        vars[std::string(line.substr(at + 2, end - at - 2))] = L"0";
    }
    return vars;
}

// Whether a script has an "expect" line of its own.
bool ExpectsSomething(const std::string& text) {
    std::istringstream in(text);
    Expected<script::HeaderRead> read = script::ReadHeader(in);
    if (!read) return false;
    std::string line = std::move(read->firstCommand);
    // ReadHeader has already taken the header lines and hands back the first command; the loop
    // starts with it and then reads the rest. An empty first command ends the scan at once, and a
    // line whose substitution fails is skipped rather than ending it.
    for (bool more = !line.empty(); more; more = static_cast<bool>(std::getline(in, line))) {
        const Expected<std::string> substituted = script::Substitute(line, Placeholders(line));
        if (!substituted) continue;
        if (const auto parsed = script::ParseScriptLine(*substituted); parsed && parsed->verb == script::Verb::Expect)
            return true;
    }
    return false;
}

// The line a run said it gave up at ("vantel-batch: line N: why"), without the program's name.
std::string FailedLine(std::string_view err) {
    constexpr std::string_view kProgram = "vantel-batch: ";
    for (std::size_t from = 0; from < err.size();) {
        const std::size_t end = std::min(err.find('\n', from), err.size());
        const std::string_view line = err.substr(from, end - from);
        if (line.starts_with(kProgram) && line.substr(kProgram.size()).starts_with("line "))
            return std::string(line.substr(kProgram.size()));
        from = end + 1;
    }
    return {};
}

// The last lines of a journal, each cut at a length a report can show; empty when there is
// none. Only its end is read, however long the run was.
std::string JournalTail(const std::string& path, std::size_t count) {
    constexpr off_t kTailBytes = 1 << 20;
    constexpr std::size_t kLineBytes = 4096;
    // O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps the open from waiting on a FIFO;
    // S_ISREG below then leaves anything but a regular file unread, giving an empty tail.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // At most the last MiB is read: for a 3 MiB journal reading starts at 2 MiB, for a smaller
        // one at 0.
        const off_t from = std::max<off_t>(0, st.st_size - kTailBytes);
        text.resize(static_cast<std::size_t>(st.st_size - from));
        const ssize_t n = ::pread(fd, text.data(), text.size(), from);
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        // A line cut by where the reading began is no line.
        if (from > 0) text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1);
    }
    ::close(fd);
    std::vector<std::string_view> lines;
    // A final '\n' adds no empty line, since the position then equals the size and the loop ends.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.emplace_back(std::string_view(text).substr(at, end - at));
        at = end + 1;
    }
    std::string tail;
    // With 120 lines and count 50 the tail starts at index 70; with fewer lines than count, all
    // are kept. A line over 4096 bytes is cut and marked " ...".
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        tail += lines[i].substr(0, kLineBytes);
        if (lines[i].size() > kLineBytes) tail += " ...";
        tail += '\n';
    }
    return tail;
}

}  // namespace

namespace {

// The link a script's "# args:" names, the last one winning; "sim" when it names none.
std::string LinkOf(const script::ScriptHeader& header) {
    // Both "--link X" and "--link=X" count and a later one overrides an earlier: {"--link",
    // "tcp:h:1", "--link=sim"} gives "sim". A "--link" with no word after it changes nothing; 7 is
    // the length of "--link=".
    std::string link = "sim";
    for (std::size_t i = 0; i < header.args.size(); ++i) {
        const std::string& word = header.args[i];
        if (word == "--link" && i + 1 < header.args.size()) link = header.args[++i];
        if (word.starts_with("--link=")) link = word.substr(7);
    }
    return link;
}

}  // namespace

bool ChoosesSimulator(const script::ScriptHeader& header) { return LinkOf(header) == "sim"; }

// Scripts are tried in the case's order and the first that names a unix: or tcp: link decides; a
// script that cannot be read or whose header fails is passed over.
std::string SharedController(const Case& c) {
    for (const std::string& path : c.scripts) {
        const Expected<std::string> text = ReadText(path);
        if (!text) continue;
        std::istringstream in(*text);
        const Expected<script::HeaderRead> read = script::ReadHeader(in);
        if (!read) continue;
        if (const std::string link = LinkOf(read->header); link.starts_with("unix:") || link.starts_with("tcp:")) return link;
    }
    return {};
}

// Cases come out ordered by name and each case's scripts by part number, both by the order of the
// maps, whatever order the folder lists its files in.
Expected<std::vector<Case>> FindCases(const std::string& dir) {
    std::vector<Case> cases;
    std::map<std::string, std::map<long, std::string>> parts;  // name -> part (0: alone) -> file
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return Outcome::Failed("cannot read " + dir + ": " + ec.message());
    for (const fs::directory_entry& entry : it) {
        const std::string file = entry.path().filename().string();
        // is_directory follows a symbolic link, so a folder named *.vbs, or a link to one, is no
        // script.
        if (!file.ends_with(".vbs") || entry.is_directory()) continue;
        std::string stem = file.substr(0, file.size() - 4);
        long part = 0;
        // Only an all-digit suffix after a dot that is neither first nor last is a part:
        // "boot.2.vbs" is part 2 of "boot", "boot.vbs" is part 0, "v1.x.vbs" stays the case "v1.x"
        // and ".3.vbs" stays the case ".3".
        const std::size_t dot = stem.rfind('.');
        if (dot != std::string::npos && dot > 0 && dot + 1 < stem.size() &&
            std::all_of(stem.begin() + static_cast<long>(dot) + 1, stem.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            part = std::strtol(stem.c_str() + dot + 1, nullptr, 10);
            stem.resize(dot);
        }
        parts[stem][part] = entry.path().string();
    }
    for (const auto& [name, files] : parts) {
        Case c;
        c.name = name;
        c.expected = (fs::path(dir) / (name + ".out")).string();
        // Parts must count up without a gap from 0 for a lone script or from 1 for numbered ones:
        // {1, 3} fails at 3 (expected 2), {2, 3} fails at 2 (expected 1).
        long next = files.begin()->first == 0 ? 0 : 1;
        for (const auto& [part, path] : files) {
            if (part != next) c.problem = "its parts must be " + name + ".1.vbs, " + name + ".2.vbs ... without a gap";
            c.scripts.push_back(path);
            ++next;
        }
        // Checked last so it replaces a gap message: {0, 1} passes the count above but is refused
        // here. A case with a problem still lists its scripts and fails at once in RunCase.
        if (files.contains(0) && files.size() > 1) c.problem = "both " + name + ".vbs and numbered parts";
        cases.push_back(std::move(c));
    }
    return cases;
}

// fail keeps only the first reason, so the report shows the cause rather than what followed from
// it; every return goes through done, which sets passed from that reason and the time taken since
// start.
CaseResult RunCase(const Case& c, const CaseOptions& options) {
    CaseResult o;
    o.name = c.name;
    const auto start = Clock::now();
    const auto fail = [&](const std::string& why) {
        if (o.why.empty()) o.why = why;
    };
    const auto done = [&] {
        o.passed = o.why.empty();
        o.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return o;
    };
    if (!c.problem.empty()) {
        fail(c.problem);
        return done();
    }

    // Each script is read once, here: the run gets this copy, whatever the file turns into.
    std::vector<std::string> texts(c.scripts.size());
    // Headers are parsed from the same copy the run gets, so the checks below and the run agree on
    // one text.
    std::vector<script::ScriptHeader> headers(c.scripts.size());
    for (std::size_t i = 0; i < c.scripts.size(); ++i) {
        Expected<std::string> text = ReadText(c.scripts[i]);
        if (!text) {
            fail("cannot read " + BaseName(c.scripts[i]) + ": " + text.Why());
            return done();
        }
        texts[i] = std::move(*text);
        std::istringstream in(texts[i]);
        Expected<script::HeaderRead> read = script::ReadHeader(in);
        if (!read) {
            fail(BaseName(c.scripts[i]) + ": " + read.Why());
            return done();
        }
        headers[i] = std::move(read->header);
    }

    // A case that checks itself has no .out: one beside it would never be read.
    const auto noGolden = std::find_if(headers.begin(), headers.end(), [](const auto& h) { return !h.golden; });
    const bool ownChecks = noGolden != headers.end();
    bool expects = false;
    for (const std::string& text : texts) expects = expects || ExpectsSomething(text);
    // lstat makes even a dangling symbolic link at NAME.out count as present.
    if (struct stat st {}; ownChecks && lstat(c.expected.c_str(), &st) == 0) {
        fail(BaseName(c.expected) + " is there, but " + BaseName(c.scripts[static_cast<std::size_t>(noGolden - headers.begin())]) +
             " says \"# golden: no\" (remove one of them)");
        return done();
    }

    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used only when it is an absolute path; mkdtemp fills in the X's in place, giving
    // each case, and so each parallel job, a folder of its own.
    std::string scratch = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/vantel-check-XXXXXX";
    if (mkdtemp(scratch.data()) == nullptr) {
        fail("cannot make a folder for the run in " + fs::path(scratch).parent_path().string() + ": " +
             std::strerror(errno));
        return done();
    }
    std::error_code ec;
    // If the current folder cannot be found, workdir stays empty and Start then does not change
    // folder at all.
    std::string workdir = fs::current_path(ec).string();
    std::vector<std::string> env;
    if (options.fresh) {
        // Every store, the host folder and the XDG folders point inside this folder, and
        // Confinement must accept every header before any script runs; a refusal removes the
        // scratch folder again.
        workdir = scratch + "/work";
        fs::create_directory(workdir);
        for (std::size_t i = 0; i < c.scripts.size(); ++i) {
            if (const Outcome confined = Confinement(headers[i], workdir); !confined) {
                fail(BaseName(c.scripts[i]) + ": " + confined.Why());
                fs::remove_all(scratch, ec);
                return done();
            }
        }
        env = EnvironmentWith({{"VANTEL_REGISTRY", workdir + "/registry.db"},
                               {"VANTEL_MACHINE_REGISTRY", workdir + "/machine-registry.db"},
                               {"VANTEL_SIM_HOST_DIR", workdir + "/host"},
                               {"XDG_CONFIG_HOME", workdir + "/config"},
                               {"XDG_DATA_HOME", workdir + "/data"},
                               {"XDG_STATE_HOME", workdir + "/state"},
                               {"TZ", "UTC"},
                               {kLanguageVariable, "de"}},
                              true);
    } else {
        // The expected outputs are German, whatever language the caller reads.
        env = EnvironmentWith({{kLanguageVariable, "de"}}, false);
    }
    // One pair of files for all scripts of a case: Start appends, so a group's output builds up in
    // order and is compared with a single .out and .err.
    const std::string outPath = scratch + "/stdout";
    const std::string errPath = scratch + "/stderr";
    // Should either not be made, the run that writes to it says so.
    (void)ReplaceRegularFile(outPath, {});
    (void)ReplaceRegularFile(errPath, {});

    // Left at the last script that began, which is the journal whose tail a failing case reports.
    std::string channel;  // the journal of the last run
    for (std::size_t i = 0; i < c.scripts.size(); ++i) {
        // The run executes this copy of the text read above, not the file in the case folder.
        const std::string copy = scratch + "/" + BaseName(c.scripts[i]);
        channel = scratch + "/journal." + std::to_string(i + 1) + ".jsonl";
        if (const Outcome written = ReplaceRegularFile(copy, texts[i]); !written) {
            fail("cannot write " + copy + ": " + written.Why());
            break;
        }
        // Arguments in order: this program, the caller's options, the journal channel, the
        // controller's link when there is one, and the script copy last.
        std::vector<std::string> argv{options.self};
        argv.insert(argv.end(), options.args.begin(), options.args.end());
        argv.push_back("--journal-channel=" + channel);
        ScriptController controller;
        // The script's "env" headers are applied to a copy of the case's environment, with unset
        // words removing a variable and workdir expanded in values, so only this controller sees
        // them.
        if (!options.controller.empty() && ChoosesSimulator(headers[i])) {
            // The script's own environment, as vantel-batch would set it for its simulator.
            std::vector<std::string> controllerEnv = env;
            for (const std::string& word : headers[i].env) {
                std::string name, value;
                bool unset = false;
                script::SplitEnvWord(word, name, value, unset);
                value = script::ExpandWorkdir(value, workdir);
                SetIn(controllerEnv, name, unset ? nullptr : &value);
            }
            const std::string socketPath = scratch + "/controller.sock";
            const Outcome begun =
                controller.Begin(options.controller, controllerEnv, workdir, socketPath, scratch + "/controller.log");
            if (!begun) {
                fail(BaseName(c.scripts[i]) + ": " + begun.Why());
                break;
            }
            argv.push_back("--link=unix:" + socketPath);
            argv.push_back("--own-controller");
        }
        argv.push_back(copy);
        // Beyond the script's own bound of a wait, so that a wait that runs out says which job it waited for.
        const auto bound = options.bound.count() == 0
                               ? options.bound
                               : options.bound + std::chrono::duration_cast<std::chrono::seconds>(std::chrono::milliseconds(
                                                     headers[i].timeoutMs.value_or(script::kDefaultTimeoutMs)));
        struct stat before {};
        // Standard error so far belongs to earlier scripts: if they wrote 200 bytes, FailedLine
        // below looks only from byte 200 on.
        const off_t errFrom = ::stat(errPath.c_str(), &before) == 0 ? before.st_size : 0;
        const Expected<int> status = Spawn(argv, &env, workdir, outPath, errPath, bound);
        // Ended right after its script and before any check, so a controller never outlives the
        // script it served, even when a failure stops the loop.
        const Outcome controllerEnd = controller.End();
        const int expected = headers[i].status.value_or(0);
        // Counted before the status checks, so a failed run's journal still adds to coverage; a
        // journal that cannot be counted stops the case.
        if (options.coverage) {
            if (const Outcome counted = CountJournal(channel, o.coverage); !counted) {
                fail(BaseName(c.scripts[i]) + ": its journal: " + counted.Why());
                break;
            }
        }
        // Any failure stops the remaining scripts, since each part runs on the state the earlier
        // ones left.
        if (!status) {
            fail(BaseName(c.scripts[i]) + ": " + status.Why());
            break;
        }
        if (!controllerEnd) {
            fail(BaseName(c.scripts[i]) + ": its controller on SIGTERM: " + controllerEnd.Why() + " (see " + scratch +
                 "/controller.log)");
            break;
        }
        if (*status != expected) {
            fail(BaseName(c.scripts[i]) + ": exit status " + std::to_string(*status) + ", expected " +
                 std::to_string(expected));
            const Expected<std::string> err = ReadText(errPath);
            if (err && static_cast<std::size_t>(errFrom) <= err->size()) {
                if (const std::string line = FailedLine(std::string_view(*err).substr(errFrom)); !line.empty())
                    o.failedLine = BaseName(c.scripts[i]) + ": " + line;
            }
            break;
        }
    }
    // Every header's absent paths are checked, also those of scripts the loop never reached; a
    // relative path is taken from workdir, and lstat makes a symbolic link count as existing.
    for (const script::ScriptHeader& header : headers) {
        for (const std::string& path : header.absent) {
            struct stat st {};
            const std::string expanded = script::ExpandWorkdir(path, workdir);
            const std::string full = expanded.front() == '/' ? expanded : workdir + "/" + expanded;
            if (lstat(full.c_str(), &st) == 0) fail(path + " exists after the run");
        }
    }

    Expected<std::string> ranOut = ReadText(outPath), ranErr = ReadText(errPath);
    if (!ranOut) fail("its standard output: " + ranOut.Why());
    if (!ranErr) fail("its standard error: " + ranErr.Why());
    const std::string out = std::move(*ranOut), err = std::move(*ranErr);
    std::string expectedOut, expectedErr;
    // The .err path derives from the .out path, so both sit beside each other whatever the scripts
    // are named.
    const std::string errFile = ErrPath(c.expected);
    const std::string outLabel = BaseName(c.expected);
    const std::string errLabel = BaseName(errFile);
    // An expected file that is there but cannot be read is neither compared nor rewritten.
    const auto readExpected = [&](const std::string& path, const std::string& label, std::string& text) {
        // A Missing file leaves text empty, so a missing .err stands for empty standard error and
        // a missing .out shows up only through haveOut.
        Expected<std::string> read = ReadText(path);
        if (HowRead(read) == ReadResult::Refused) fail("cannot read " + label + ": " + read.Why());
        text = std::move(*read);
        return HowRead(read);
    };
    const ReadResult outRead = readExpected(c.expected, outLabel, expectedOut);
    const ReadResult errRead = readExpected(errFile, errLabel, expectedErr);
    const bool haveOut = outRead == ReadResult::Read, haveErr = errRead == ReadResult::Read;
    // Its own expect lines are its check: what it printed is not. --expect names its .out,
    // so there the output counts unless the script says otherwise.
    const bool compareOut = !ownChecks && (haveOut || !expects || !options.fresh);
    if (outRead == ReadResult::Refused || errRead == ReadResult::Refused) {
        // Said above.
    } else if (options.update) {
        // Under --update a difference is no failure: .out is written only when it is compared and
        // missing or different, .err when standard error is non-empty and different, and an
        // existing .err is removed when standard error stayed empty.
        const bool rewrite = compareOut && (!haveOut || out != expectedOut);
        if (rewrite) {
            if (const Outcome written = ReplaceRegularFile(c.expected, out); !written)
                fail("cannot write " + outLabel + ": " + written.Why());
        }
        if (!err.empty() && err != expectedErr) {
            if (const Outcome written = ReplaceRegularFile(errFile, err); !written)
                fail("cannot write " + errLabel + ": " + written.Why());
        }
        if (err.empty() && haveErr && std::remove(errFile.c_str()) != 0) fail("cannot remove " + errLabel);
        // Counts a removed .err as an update too, since then the empty error differs from the
        // file's text.
        o.updated = rewrite || err != expectedErr;
    } else {
        if (!compareOut) {
            // Nothing to compare it with.
        } else if (!haveOut) {
            fail("no " + outLabel + " (--update writes it)");
        } else if (out != expectedOut) {
            fail("standard output differs from " + outLabel);
            o.details += Diff(expectedOut, outLabel, out, outLabel + " (this run)", scratch);
        }
        if (err != expectedErr) {
            // Without a .err the expected text is empty, so any standard error at all fails here.
            fail("standard error differs from " + (haveErr ? errLabel : std::string("nothing")));
            o.details += Diff(expectedErr, haveErr ? errLabel : "(nothing)", err, errLabel + " (this run)", scratch);
        }
    }
    // Only a failing case carries a journal tail.
    if (!o.why.empty()) o.journal = JournalTail(channel, kJournalTail);
    // A failing case with a fresh work folder or a controller log keeps its scratch folder for
    // inspection; every other case removes it.
    if (!o.why.empty() && (options.fresh || !options.controller.empty())) {
        o.details += "its files are kept in " + scratch + "\n";
    } else {
        fs::remove_all(scratch, ec);
    }
    return done();
}

std::vector<CaseResult> RunCases(const std::vector<Case>& cases, const CaseOptions& options, unsigned jobs,
                                 const std::function<void(const CaseResult&)>& report) {
    std::vector<CaseResult> outcomes(cases.size());
    // With one job or at most one case everything runs on the caller's thread, each case reported
    // as soon as it ends.
    if (jobs <= 1 || cases.size() <= 1) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            outcomes[i] = RunCase(cases[i], options);
            report(outcomes[i]);
        }
        return outcomes;
    }
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<bool> done(cases.size(), false);
    std::atomic<std::size_t> next{0};
    {
        std::vector<std::jthread> workers;
        // Never more workers than cases; each takes the next index from the atomic counter, so
        // every case runs exactly once.
        for (unsigned w = 0; w < std::min<std::size_t>(jobs, cases.size()); ++w) {
            workers.emplace_back([&] {
                for (std::size_t i; (i = next++) < cases.size();) {
                    CaseResult outcome = RunCase(cases[i], options);
                    {
                        // Each slot is written once, under the lock and before its flag is set;
                        // nothing writes it again, so the caller can read it after unlocking.
                        std::lock_guard lock(mutex);
                        outcomes[i] = std::move(outcome);
                        done[i] = true;
                    }
                    finished.notify_all();
                }
            });
        }
        // The caller waits for the cases in order, so report always runs on this thread in the
        // order of cases: if case 2 ends before case 0, its report waits for cases 0 and 1.
        for (std::size_t i = 0; i < cases.size(); ++i) {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return done[i]; });
            lock.unlock();
            report(outcomes[i]);
        }
    }
    // The workers were joined when the block ended, so every slot is filled by now.
    return outcomes;
}

}  // namespace vantel::batch
