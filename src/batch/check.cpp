#include "batch/check.h"

#include <algorithm>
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

extern char** environ;

namespace vantel::batch {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

std::string BaseName(const std::string& path) { return fs::path(path).filename().string(); }

// The file as Refused or Missing says, or read into text.
ReadResult ReadText(const std::string& path, std::string& text, std::string& why) {
    return ReadRegularFile(path, kMaxTextFileBytes, text, why);
}

// NAME.err beside NAME.out.
std::string ErrPath(const std::string& expected) {
    constexpr std::string_view kOut = ".out";
    if (expected.size() > kOut.size() && expected.ends_with(kOut))
        return expected.substr(0, expected.size() - kOut.size()) + ".err";
    return expected + ".err";
}

// The caller's settings a run keeps under --check: it needs them to reach a controller.
bool KeptFromCaller(std::string_view name) { return name == "VANTEL_LINK_TOKEN_FILE" || name == "VANTEL_LINK_CA"; }

// The environment with these names set (or, with an empty value, removed); without the
// caller's own VANTEL_ settings when clean.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes, bool clean) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string name(entry.substr(0, entry.find('=')));
        if (clean && name.starts_with("VANTEL_") && !KeptFromCaller(name)) continue;
        if (!changes.contains(name)) env.emplace_back(entry);
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty()) env.push_back(name + "=" + value);
    }
    return env;
}

// A setting that names a file or a folder a run writes or reads for itself.
bool IsPathSetting(std::string_view name) {
    if (KeptFromCaller(name)) return false;
    if (name == "HOME" || name == "TMPDIR" || name.starts_with("XDG_")) return true;
    return name.starts_with("VANTEL_") &&
           (name.ends_with("_DIR") || name.ends_with("_FILE") || name.ends_with("_PATH") || name.ends_with("REGISTRY"));
}

// Whether path stays in workdir: relative without climbing out of it, or absolute below it.
// An empty path stands for a default elsewhere.
bool Inside(const std::string& path, const std::string& workdir) {
    if (path.empty()) return false;
    const fs::path base = fs::path(workdir).lexically_normal();
    const fs::path p(path);
    const fs::path rel = (p.is_absolute() ? p : base / p).lexically_normal().lexically_relative(base);
    return !rel.empty() && *rel.begin() != "..";
}

// Why a script's headers would reach out of its work folder, naming the header line; empty
// when they stay in it. Options given on the command line are the user's and not asked.
std::string Confinement(const script::ScriptHeader& header, const std::string& workdir) {
    const auto at = [](int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; };
    constexpr std::string_view kOutside = " is outside the run's work folder";
    for (std::size_t i = 0; i < header.args.size(); ++i) {
        const std::string& word = header.args[i];
        for (const std::string_view option : {"--journal", "--registry", "--watch-csv"}) {
            std::string value;
            if (word == option && i + 1 < header.args.size()) {
                value = header.args[i + 1];
            } else if (word.starts_with(std::string(option) + "=")) {
                value = word.substr(option.size() + 1);
            } else {
                continue;
            }
            const std::string path = script::ExpandWorkdir(value, workdir);
            if (option != "--registry" && IsStandardStream(path)) continue;
            if (!Inside(path, workdir)) {
                return at(header.argLines[i], "# args: " + std::string(option) + " " + value + std::string(kOutside));
            }
        }
    }
    for (std::size_t i = 0; i < header.env.size(); ++i) {
        std::string name, value;
        bool unset = false;
        script::SplitEnvWord(header.env[i], name, value, unset);
        if (!IsPathSetting(name)) continue;
        if (unset || value.empty()) {
            return at(header.envLines[i], "# env: " + header.env[i] + " would leave the run's work folder");
        }
        // A list of folders, as XDG_DATA_DIRS: each of them.
        const std::string expanded = script::ExpandWorkdir(value, workdir);
        std::vector<std::string> paths{expanded};
        if (name.ends_with("_DIRS")) {
            paths.clear();
            std::size_t from = 0;
            for (std::size_t colon; (colon = expanded.find(':', from)) != std::string::npos; from = colon + 1)
                paths.push_back(expanded.substr(from, colon - from));
            paths.push_back(expanded.substr(from));
        }
        for (const std::string& path : paths) {
            if (!Inside(path, workdir)) return at(header.envLines[i], "# env: " + header.env[i] + std::string(kOutside));
        }
    }
    for (std::size_t i = 0; i < header.absent.size(); ++i) {
        if (!Inside(script::ExpandWorkdir(header.absent[i], workdir), workdir)) {
            return at(header.absentLines[i], "# absent: " + header.absent[i] + std::string(kOutside));
        }
    }
    return {};
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Starts argv (argv[0] a path; searched in PATH when env is null) in dir, in a process group
// of its own, with standard output and error appended to the two files. 0 with the reason
// when it cannot.
pid_t Start(std::vector<std::string> argv, std::vector<std::string>* env, const std::string& dir,
            const std::string& outPath, const std::string& errPath, std::string& problem) {
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp;
    if (env != nullptr) envp = Pointers(*env);
    const pid_t pid = fork();
    if (pid < 0) {
        problem = std::string("cannot start a process: ") + std::strerror(errno);
        return 0;
    }
    if (pid == 0) {
        setpgid(0, 0);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        if (env != nullptr) {
            execve(args[0], args.data(), envp.data());
        } else {
            execvp(args[0], args.data());
        }
        _exit(127);
    }
    setpgid(pid, pid);  // either side may get there first
    return pid;
}

// Waits for pid to end, at most bound (0: no bound); past it the process group is killed.
// Empty when it ended by itself, with its exit status in status; otherwise what went wrong.
std::string Finish(pid_t pid, std::chrono::seconds bound, int& status) {
    const auto deadline = Clock::now() + bound;
    int ws = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &ws, bound.count() > 0 ? WNOHANG : 0);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return std::string("lost its process: ") + std::strerror(errno);
        if (done == 0 && Clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
            }
            return "still running after " + std::to_string(bound.count()) + " s, stopped";
        }
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFSIGNALED(ws)) return "ended by signal " + std::to_string(WTERMSIG(ws));
    status = WEXITSTATUS(ws);
    if (status == 127) return "could not be started";
    return {};
}

std::string Spawn(std::vector<std::string> argv, std::vector<std::string>* env, const std::string& dir,
                  const std::string& outPath, const std::string& errPath, std::chrono::seconds bound, int& status) {
    std::string problem;
    const pid_t pid = Start(std::move(argv), env, dir, outPath, errPath, problem);
    return pid == 0 ? problem : Finish(pid, bound, status);
}

// Generous bounds for a controller of a script's own: up and listening, and gone after SIGTERM.
constexpr std::chrono::seconds kControllerBound{20};

// env with name set to value, or removed when value is null.
void SetIn(std::vector<std::string>& env, const std::string& name, const std::string* value) {
    std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(name + "="); });
    if (value != nullptr) env.push_back(name + "=" + *value);
}

// A controller of one script's own, started in that script's environment and ended when
// the script has run.
class ScriptController {
public:
    // Empty when it listens on socketPath; otherwise why not (and it is gone).
    std::string Begin(const std::string& program, std::vector<std::string> env, const std::string& workdir,
                      const std::string& socketPath, const std::string& logPath) {
        std::remove(socketPath.c_str());
        std::string problem;
        m_pid = Start({program, "--listen", "unix:" + socketPath}, &env, workdir, logPath, logPath, problem);
        if (m_pid == 0) return problem;
        const auto deadline = Clock::now() + kControllerBound;
        while (!remote::Answers(socketPath)) {
            int ws = 0;
            if (waitpid(m_pid, &ws, WNOHANG) == m_pid) {
                m_pid = 0;
                return "the controller ended before it listened (see " + logPath + ")";
            }
            if (Clock::now() >= deadline) {
                End();
                return "the controller did not listen within " + std::to_string(kControllerBound.count()) + " s";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    // SIGTERM; empty when it ended with status 0, otherwise how it ended.
    std::string End() {
        if (m_pid == 0) return {};
        kill(m_pid, SIGTERM);
        int status = 0;
        std::string problem = Finish(m_pid, kControllerBound, status);
        m_pid = 0;
        if (problem.empty() && status != 0) problem = "exit status " + std::to_string(status);
        return problem;
    }

    ~ScriptController() {
        if (m_pid != 0) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = 0;
};

// Every line with its control characters escaped: what a script or a file holds may not
// steer the terminal.
std::string ShownLines(std::string_view text) {
    std::string out;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        out += link::EscapeBytes(text.substr(from, end - from), link::Escape::Controls);
        if (end < text.size()) out += '\n';
        from = end + 1;
    }
    return out;
}

// A unified diff of the two texts, or a line saying why there is none.
std::string Diff(const std::string& expected, const std::string& expectedLabel, const std::string& actual,
                 const std::string& actualLabel, const std::string& scratch) {
    const std::string expectedPath = scratch + "/expected", actualPath = scratch + "/actual";
    const std::string outPath = scratch + "/diff";
    std::string why, text;
    int status = 0;
    std::string problem;
    if (!ReplaceRegularFile(expectedPath, expected, why) || !ReplaceRegularFile(actualPath, actual, why)) {
        problem = why;
    } else {
        std::remove(outPath.c_str());
        problem = Spawn({"diff", "-u", "--label", expectedLabel, "--label", actualLabel, expectedPath, actualPath},
                        nullptr, {}, outPath, outPath, std::chrono::seconds(0), status);
        if (problem.empty() && ReadText(outPath, text, why) != ReadResult::Read) problem = why;
    }
    for (const std::string& path : {expectedPath, actualPath, outPath}) std::remove(path.c_str());
    if (!problem.empty() || status != 1) return "(no diff: \"diff -u\" " + (problem.empty() ? "failed" : problem) + ")\n";
    return text;
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

// Length of the well-formed UTF-8 sequence at text[i] that XML may hold, or 0.
std::size_t XmlChar(std::string_view text, std::size_t i) {
    char32_t c = 0;
    const std::size_t n = link::Utf8Sequence(text, i, c);
    if (n == 0 || c == 0xFFFE || c == 0xFFFF) return 0;
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? n : 0;
}

// ${NAME} of a line, each standing for a value that parses wherever one may stand.
std::map<std::string, std::wstring> Placeholders(std::string_view line) {
    std::map<std::string, std::wstring> vars;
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
    script::ScriptHeader header;
    std::string line, error;
    int lines = 0;
    if (!script::ReadHeader(in, header, line, lines, error)) return false;
    for (bool more = !line.empty(); more; more = static_cast<bool>(std::getline(in, line))) {
        std::string substituted;
        script::ScriptLine parsed;
        if (script::Substitute(line, Placeholders(line), substituted, error) &&
            script::ParseScriptLine(substituted, parsed, error) && parsed.verb == script::Verb::Expect) {
            return true;
        }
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t from = std::max<off_t>(0, st.st_size - kTailBytes);
        text.resize(static_cast<std::size_t>(st.st_size - from));
        const ssize_t n = ::pread(fd, text.data(), text.size(), from);
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        // A line cut by where the reading began is no line.
        if (from > 0) text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1);
    }
    ::close(fd);
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.emplace_back(std::string_view(text).substr(at, end - at));
        at = end + 1;
    }
    std::string tail;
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

std::string SharedController(const Case& c) {
    for (const std::string& path : c.scripts) {
        std::string text, why, first, error;
        int lines = 0;
        script::ScriptHeader header;
        if (ReadText(path, text, why) != ReadResult::Read) continue;
        std::istringstream in(text);
        if (!script::ReadHeader(in, header, first, lines, error)) continue;
        if (const std::string link = LinkOf(header); link.starts_with("unix:") || link.starts_with("tcp:")) return link;
    }
    return {};
}

bool FindCases(const std::string& dir, std::vector<Case>& cases, std::string& error) {
    std::map<std::string, std::map<long, std::string>> parts;  // name -> part (0: alone) -> file
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        error = "cannot read " + dir + ": " + ec.message();
        return false;
    }
    for (const fs::directory_entry& entry : it) {
        const std::string file = entry.path().filename().string();
        if (!file.ends_with(".vbs") || entry.is_directory()) continue;
        std::string stem = file.substr(0, file.size() - 4);
        long part = 0;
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
        long next = files.begin()->first == 0 ? 0 : 1;
        for (const auto& [part, path] : files) {
            if (part != next) c.problem = "its parts must be " + name + ".1.vbs, " + name + ".2.vbs ... without a gap";
            c.scripts.push_back(path);
            ++next;
        }
        if (files.contains(0) && files.size() > 1) c.problem = "both " + name + ".vbs and numbered parts";
        cases.push_back(std::move(c));
    }
    return true;
}

Outcome RunCase(const Case& c, const CaseOptions& options) {
    Outcome o;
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
    std::vector<script::ScriptHeader> headers(c.scripts.size());
    for (std::size_t i = 0; i < c.scripts.size(); ++i) {
        std::string why, first, error;
        int lines = 0;
        if (ReadText(c.scripts[i], texts[i], why) != ReadResult::Read) {
            fail("cannot read " + BaseName(c.scripts[i]) + ": " + why);
            return done();
        }
        std::istringstream in(texts[i]);
        if (!script::ReadHeader(in, headers[i], first, lines, error)) {
            fail(BaseName(c.scripts[i]) + ": " + error);
            return done();
        }
    }

    // A case that checks itself has no .out: one beside it would never be read.
    const auto noGolden = std::find_if(headers.begin(), headers.end(), [](const auto& h) { return !h.golden; });
    const bool ownChecks = noGolden != headers.end();
    bool expects = false;
    for (const std::string& text : texts) expects = expects || ExpectsSomething(text);
    if (struct stat st {}; ownChecks && lstat(c.expected.c_str(), &st) == 0) {
        fail(BaseName(c.expected) + " is there, but " + BaseName(c.scripts[static_cast<std::size_t>(noGolden - headers.begin())]) +
             " says \"# golden: no\" (remove one of them)");
        return done();
    }

    const char* tmp = std::getenv("TMPDIR");
    std::string scratch = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/vantel-check-XXXXXX";
    if (mkdtemp(scratch.data()) == nullptr) {
        fail("cannot make a folder for the run in " + fs::path(scratch).parent_path().string() + ": " +
             std::strerror(errno));
        return done();
    }
    std::error_code ec;
    std::string workdir = fs::current_path(ec).string();
    std::vector<std::string> env;
    if (options.fresh) {
        workdir = scratch + "/work";
        fs::create_directory(workdir);
        for (std::size_t i = 0; i < c.scripts.size(); ++i) {
            if (const std::string why = Confinement(headers[i], workdir); !why.empty()) {
                fail(BaseName(c.scripts[i]) + ": " + why);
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
    const std::string outPath = scratch + "/stdout";
    const std::string errPath = scratch + "/stderr";
    std::string why;
    ReplaceRegularFile(outPath, {}, why);
    ReplaceRegularFile(errPath, {}, why);

    std::string channel;  // the journal of the last run
    for (std::size_t i = 0; i < c.scripts.size(); ++i) {
        const std::string copy = scratch + "/" + BaseName(c.scripts[i]);
        channel = scratch + "/journal." + std::to_string(i + 1) + ".jsonl";
        if (!ReplaceRegularFile(copy, texts[i], why)) {
            fail("cannot write " + copy + ": " + why);
            break;
        }
        std::vector<std::string> argv{options.self};
        argv.insert(argv.end(), options.args.begin(), options.args.end());
        argv.push_back("--journal-channel=" + channel);
        ScriptController controller;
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
            const std::string problem =
                controller.Begin(options.controller, controllerEnv, workdir, socketPath, scratch + "/controller.log");
            if (!problem.empty()) {
                fail(BaseName(c.scripts[i]) + ": " + problem);
                break;
            }
            argv.push_back("--link=unix:" + socketPath);
            argv.push_back("--own-controller");
        }
        argv.push_back(copy);
        int status = 0;
        // Beyond the script's own bound of a wait, so that a wait that runs out says which job it waited for.
        const auto bound = options.bound.count() == 0
                               ? options.bound
                               : options.bound + std::chrono::duration_cast<std::chrono::seconds>(std::chrono::milliseconds(
                                                     headers[i].timeoutMs.value_or(script::kDefaultTimeoutMs)));
        struct stat before {};
        const off_t errFrom = ::stat(errPath.c_str(), &before) == 0 ? before.st_size : 0;
        const std::string problem = Spawn(argv, &env, workdir, outPath, errPath, bound, status);
        const std::string controllerEnd = controller.End();
        const int expected = headers[i].status.value_or(0);
        if (options.coverage && !CountJournal(channel, o.coverage, why)) {
            fail(BaseName(c.scripts[i]) + ": its journal: " + why);
            break;
        }
        if (!problem.empty()) {
            fail(BaseName(c.scripts[i]) + ": " + problem);
            break;
        }
        if (!controllerEnd.empty()) {
            fail(BaseName(c.scripts[i]) + ": its controller on SIGTERM: " + controllerEnd + " (see " + scratch +
                 "/controller.log)");
            break;
        }
        if (status != expected) {
            fail(BaseName(c.scripts[i]) + ": exit status " + std::to_string(status) + ", expected " +
                 std::to_string(expected));
            std::string err;
            if (ReadText(errPath, err, why) == ReadResult::Read && static_cast<std::size_t>(errFrom) <= err.size()) {
                if (const std::string line = FailedLine(std::string_view(err).substr(errFrom)); !line.empty())
                    o.failedLine = BaseName(c.scripts[i]) + ": " + line;
            }
            break;
        }
    }
    for (const script::ScriptHeader& header : headers) {
        for (const std::string& path : header.absent) {
            struct stat st {};
            const std::string expanded = script::ExpandWorkdir(path, workdir);
            const std::string full = expanded.front() == '/' ? expanded : workdir + "/" + expanded;
            if (lstat(full.c_str(), &st) == 0) fail(path + " exists after the run");
        }
    }

    std::string out, err, expectedOut, expectedErr;
    if (ReadText(outPath, out, why) != ReadResult::Read) fail("its standard output: " + why);
    if (ReadText(errPath, err, why) != ReadResult::Read) fail("its standard error: " + why);
    const std::string errFile = ErrPath(c.expected);
    const std::string outLabel = BaseName(c.expected);
    const std::string errLabel = BaseName(errFile);
    // An expected file that is there but cannot be read is neither compared nor rewritten.
    const auto readExpected = [&](const std::string& path, const std::string& label, std::string& text) {
        const ReadResult read = ReadText(path, text, why);
        if (read == ReadResult::Refused) fail("cannot read " + label + ": " + why);
        return read;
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
        const bool rewrite = compareOut && (!haveOut || out != expectedOut);
        if (rewrite && !ReplaceRegularFile(c.expected, out, why)) fail("cannot write " + outLabel + ": " + why);
        if (!err.empty() && err != expectedErr && !ReplaceRegularFile(errFile, err, why))
            fail("cannot write " + errLabel + ": " + why);
        if (err.empty() && haveErr && std::remove(errFile.c_str()) != 0) fail("cannot remove " + errLabel);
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
            fail("standard error differs from " + (haveErr ? errLabel : std::string("nothing")));
            o.details += Diff(expectedErr, haveErr ? errLabel : "(nothing)", err, errLabel + " (this run)", scratch);
        }
    }
    if (!o.why.empty()) o.journal = JournalTail(channel, kJournalTail);
    if (!o.why.empty() && (options.fresh || !options.controller.empty())) {
        o.details += "its files are kept in " + scratch + "\n";
    } else {
        fs::remove_all(scratch, ec);
    }
    return done();
}

void Report(const Outcome& outcome, std::ostream& out) {
    const auto shown = [](std::string_view text) { return link::EscapeBytes(text, link::Escape::Controls); };
    if (outcome.passed) {
        out << (outcome.updated ? "updated " : "ok ") << shown(outcome.name) << '\n';
    } else {
        out << "FAILED " << shown(outcome.name) << ": " << shown(outcome.why) << '\n';
    }
    out << ShownLines(outcome.details);
}

std::string XmlEscape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = XmlChar(text, i);
        if (n == 0) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += buf;
            ++i;
            continue;
        }
        switch (text[i]) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string JUnitXml(const std::string& suite, const std::vector<Outcome>& outcomes) {
    const auto failures = std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return !o.passed; });
    double total = 0;
    for (const Outcome& o : outcomes) total += o.seconds;
    const std::string counts =
        " tests=\"" + std::to_string(outcomes.size()) + "\" failures=\"" + std::to_string(failures) + "\"";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + counts + ">\n";
    xml += "  <testsuite name=\"" + XmlEscape(suite) + "\"" + counts + " errors=\"0\" time=\"" + Seconds(total) + "\">\n";
    for (const Outcome& o : outcomes) {
        xml += "    <testcase classname=\"" + XmlEscape(suite) + "\" name=\"" + XmlEscape(o.name) + "\" time=\"" +
               Seconds(o.seconds) + "\"";
        if (o.passed) {
            xml += "/>\n";
            continue;
        }
        const std::string message = o.failedLine.empty() ? o.why : o.why + "; " + o.failedLine;
        xml += ">\n      <failure message=\"" + XmlEscape(message) + "\">" + XmlEscape(o.details) + "</failure>\n";
        if (!o.journal.empty()) xml += "      <system-out>" + XmlEscape(o.journal) + "</system-out>\n";
        xml += "    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}

}  // namespace vantel::batch
