/*
 * Hands one command id to a running console over its local command socket and says how that went.
 * SendCommand checks the id, gathers candidate sockets (the one for a given pid, or each socket in
 * the folder owned by this user, newest first), connects to the first that accepts, writes the id
 * and a newline, then waits up to five seconds for one reply line: "ok" or "error: reason". Each
 * outcome carries a SendStatus, which RunSend turns into exit status 0 to 3 after reading the
 * command line. ReadLine and WriteAll wrap poll, recv and send, retrying when a signal interrupts
 * them.
 */
#include "send/send.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cli.h"
#include "platform/command_socket.h"
#include "platform/posix_fd.h"
#include "platform/version.h"

namespace vantel::send {
namespace {

// Longer than a console takes to answer a connection, so that one that is there always
// answers first.
constexpr int kAnswerWaitMs = 5000;

// Line: a line was read, possibly cut at the limit or ended by close or reset; Closed: the stream
// ended before any character; TimedOut: the deadline passed; Failed: poll or recv failed with
// nothing read.
enum class LineResult { Line, Closed, TimedOut, Failed };

// The sender's wait for the console's line: up to "\n" or end of stream, at most limit
// characters, until the deadline.
LineResult ReadLine(int fd, std::size_t limit, std::string& line, std::chrono::steady_clock::time_point deadline) {
    line.clear();
    char buf[64];
    for (;;) {
        // The time left is worked out again on each pass and rounded up, so 0.3 ms left still
        // polls for 1 ms instead of giving up.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return LineResult::TimedOut;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        // A signal restarts the wait with whatever time is left.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return LineResult::Failed;
        if (ready == 0) return LineResult::TimedOut;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // The console closes as soon as it has answered; a reset after its line is no loss.
        if (n < 0) return line.empty() ? LineResult::Failed : LineResult::Line;
        if (n == 0) return line.empty() ? LineResult::Closed : LineResult::Line;
        for (ssize_t i = 0; i < n; ++i) {
            // The newline ends the line and is not stored; at limit characters the line is
            // returned as it is, and any bytes after the newline or the limit in this buffer are
            // dropped.
            if (buf[i] == '\n' || line.size() >= limit) return LineResult::Line;
            line.push_back(buf[i]);
        }
    }
}

// A peer that has gone away must not take the process with it: no SIGPIPE. Returns how
// much was written.
std::size_t WriteAll(int fd, std::string_view text) {
    std::size_t written = 0;
    while (written < text.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
        const ssize_t n = ::send(fd, text.data() + written, text.size() - written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // Zero or an error stops the loop; the caller compares the count with the text's size and
        // reads errno itself.
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    return written;
}

bool IsSocketName(std::string_view name, pid_t& pid) {
    constexpr std::string_view prefix = "vantel-", suffix = ".sock";
    // The name must be "vantel-", at least one digit and ".sock".
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) {
        return false;
    }
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // At most 9 digits keep the number below 1,000,000,000, which strtol and pid_t hold without
    // overflow.
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        return false;
    }
    pid = static_cast<pid_t>(std::strtol(std::string(digits).c_str(), nullptr, 10));
    // "vantel-0.sock" is refused, since 0 is no process id.
    return pid > 0;
}

}  // namespace

Outcome SendCommand(std::string_view idText, pid_t pid) {
    // The status rides on the outcome as its code, where RunSend reads it back through StatusOf.
    const auto fail = [](std::string why, SendStatus status) { return Outcome::Failed(std::move(why), static_cast<int>(status)); };
    int id = 0;
    if (!remote::ParseCommandId(idText, id)) {
        return fail("not a command id: \"" + std::string(idText) + "\" (1 to 65535 expected)", SendStatus::BadId);
    }
    const Expected<std::string> folder = remote::SocketFolder(false);
    if (!folder) return fail("no console running", SendStatus::NoConsole);
    const std::string& dir = *folder;

    // Candidates, most recently started first.
    std::vector<std::pair<timespec, std::string>> candidates;
    // With a pid given, only that console's path is tried.
    if (pid > 0) {
        candidates.push_back({{}, remote::SocketPath(dir, pid)});
    } else if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            pid_t found = 0;
            struct stat st;
            const std::string path = dir + "/" + e->d_name;
            // lstat does not follow a symbolic link, so only an actual socket owned by the current
            // user counts.
            if (IsSocketName(e->d_name, found) && ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
                st.st_uid == ::getuid()) {
                candidates.push_back({st.st_mtim, path});
            }
        }
        ::closedir(d);
        // Newest modification time first, seconds then nanoseconds; equal times fall back to the
        // path, descending, so the order is always the same.
        std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
            if (a.first.tv_sec != b.first.tv_sec) return a.first.tv_sec > b.first.tv_sec;
            if (a.first.tv_nsec != b.first.tv_nsec) return a.first.tv_nsec > b.first.tv_nsec;
            return a.second > b.second;
        });
    }

    Fd fd;
    // The first candidate that accepts the connection wins; one that refuses it is skipped.
    for (const auto& candidate : candidates) {
        fd.Reset(remote::ConnectTo(candidate.second));
        if (fd.Get() >= 0) break;
    }
    if (fd.Get() < 0) {
        return fail(pid > 0 ? "no console running with pid " + std::to_string(pid) : "no console running", SendStatus::NoConsole);
    }

    // The request is the id in decimal with a newline, e.g. "42\n".
    const std::string request = std::to_string(id) + "\n";
    const std::size_t sent = WriteAll(fd.Get(), request);
    // errno is saved at once because ReadLine's calls may change it; it is used only when nothing
    // was sent.
    const int sendErrno = errno;
    // A console that turned us away may have said why before it closed.
    std::string reply;
    // The answer is read even after a failed send, since a console that refused the connection may
    // have written its reason before closing.
    const LineResult got =
        ReadLine(fd.Get(), 256, reply, std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs));
    const int readErrno = errno;
    constexpr std::string_view prefix = "error: ";
    // Only the exact line "ok" counts as taken.
    if (got == LineResult::Line && reply == "ok") return {};
    if (got == LineResult::Line && reply.starts_with(prefix)) return fail(reply.substr(prefix.size()), SendStatus::Refused);
    // Nothing was sent and no refusal came back, so the console cannot have the id: Failed, not
    // Unknown.
    if (sent == 0) {
        return fail(std::string("could not send the command to the console: ") + std::strerror(sendErrno), SendStatus::Failed);
    }
    // From here on the console may have the id: it may run, so "not taken" would be a guess.
    std::string message;
    switch (got) {
        case LineResult::Line: message = "unexpected answer from the console: \"" + reply + "\""; break;
        case LineResult::Closed: message = "the console closed the connection without answering"; break;
        case LineResult::TimedOut:
            message = "no answer from the console within " + std::to_string(kAnswerWaitMs / 1000) + " s";
            break;
        case LineResult::Failed: message = std::string("no answer from the console: ") + std::strerror(readErrno); break;
    }
    // A partial send is reported, since the console may have received only some of the digits.
    if (sent < request.size()) message += " (the command was sent only in part)";
    message += "; the command may or may not run";
    return fail(std::move(message), SendStatus::Unknown);
}

int RunSend(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    static constexpr char kUsage[] =
        "usage: vantel-send [--] ID [PID]\n"
        "       vantel-send --version | --help\n"
        "Sends the command ID (1 to 65535: a menu item's, a panel button's or a hidden command's\n"
        "id, as vantel-batch --commands lists them) to the running console with process id PID,\n"
        "or to the most recently started one.\n"
        "Exit status: 0 the console took it, 1 no console or it refused, 2 a usage error,\n"
        "3 the outcome is unknown.\n";
    const std::vector<std::string> args = cli::Arguments(argc, argv);
    if (cli::Asks(args, "--help") || cli::Asks(args, "-h")) {
        out << kUsage << std::flush;
        // A failed write to out gives exit status 3.
        return out ? 0 : 3;
    }
    if (cli::Asks(args, "--version")) {
        out << "vantel-send " << OwnVersion() << '\n' << std::flush;
        return out ? 0 : 3;
    }
    // --help and --version are its only options, answered above.
    std::vector<std::string> operands;
    cli::Parser parser({}, args);
    while (const auto item = parser.Next()) {
        // A parser error prints the message and the usage and exits with 2; only operands are
        // kept.
        if (item->kind == cli::Item::Kind::Error) {
            err << "vantel-send: " << item->text << '\n' << kUsage;
            return 2;
        }
        if (item->kind == cli::Item::Kind::Operand) operands.push_back(item->text);
    }
    if (operands.empty() || operands.size() > 2) {
        err << kUsage;
        return 2;
    }
    pid_t pid = 0;
    if (operands.size() == 2) {
        const std::string_view text = operands[1];
        // A pid must be 1 to 9 digits: "0", "-5" and "12a" are all refused with status 2.
        const bool digits = !text.empty() && text.size() <= 9 &&
                            std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        pid = digits ? static_cast<pid_t>(std::strtol(operands[1].c_str(), nullptr, 10)) : 0;
        if (pid <= 0) {
            err << "vantel-send: not a process id: \"" << text << "\"\n";
            return 2;
        }
    }
    const Outcome sent = SendCommand(operands[0], pid);
    const std::string& message = sent.Why();
    // BadId is a usage error (2); no console, a refusal or a failed send is 1; an unknown outcome
    // is 3.
    switch (StatusOf(sent)) {
        case SendStatus::Ok: return 0;
        case SendStatus::BadId: err << "vantel-send: " << message << '\n'; return 2;
        case SendStatus::NoConsole: err << "vantel-send: " << message << '\n'; return 1;
        case SendStatus::Refused: err << "vantel-send: the console refused: " << message << '\n'; return 1;
        case SendStatus::Failed: err << "vantel-send: " << message << '\n'; return 1;
        case SendStatus::Unknown: err << "vantel-send: outcome unknown: " << message << '\n'; return 3;
    }
    // Reached only for a status outside the enum's values.
    return 1;
}

}  // namespace vantel::send
