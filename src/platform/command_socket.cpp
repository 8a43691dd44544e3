/*
 * Serves and reaches per-process Unix-domain sockets that carry one decimal command id per
 * connection. The free functions find a private per-user folder, build socket paths, probe whether
 * a socket answers and clear stale socket files. CommandListener::Start binds the socket with mode
 * 0600, records the file's device and inode, makes a wake pipe and starts a thread running
 * State::Run. Run polls the pipe, the listening socket and every pending connection; it accepts
 * peers of the same uid, gathers each line, passes a parsed id to deliver and answers the peer.
 * Stop writes to the pipe and joins the thread. It then unlinks the socket only if the file is
 * still the one that was bound.
 */
#include "platform/command_socket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/posix_fd.h"

namespace vantel::remote {
namespace {

// A path must leave room for its terminating zero in sun_path, so one exactly as long as sun_path
// is refused; the copy includes that zero, and the memset leaves the rest zeroed.
Outcome MakeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return Outcome::Failed("socket path too long: " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return {};
}

// The console's short answers fit any empty socket buffer; a peer that does not take one
// at once loses it rather than stall the other connections.
void Answer(int fd, std::string_view text) {
    while (::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
    }
}

}  // namespace

// MakeAddress sets no errno, so ENAMETOOLONG is set for callers that read errno; after a failed
// connect errno is saved across close, so the caller sees the connect error (ECONNREFUSED for a
// stale socket, ENOENT when no file is there).
int ConnectTo(const std::string& path) {
    sockaddr_un addr;
    if (!MakeAddress(path, addr)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool ParseCommandId(std::string_view text, int& id) {
    // At most five digits keeps value under 100000, so the int cannot overflow; leading zeros
    // count toward the five, so "00042" gives 42 while "000042" is refused, and "0" or "65536"
    // fail the range check.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        value = value * 10 + (ch - '0');
    }
    if (value < 1 || value > 0xFFFF) return false;
    id = value;
    return true;
}

Expected<std::string> ResolveSocketFolder(const char* runtimeDir, const std::string& tmpRoot, bool create) {
    // Only an absolute runtimeDir is used; an empty or relative one falls back to the per-uid
    // folder, e.g. /tmp/vantel-1000 for uid 1000.
    const std::string dir = runtimeDir != nullptr && runtimeDir[0] == '/' ? std::string(runtimeDir) + "/vantel"
                                                                          : tmpRoot + "/vantel-" + std::to_string(::getuid());
    // An existing folder (EEXIST) is accepted here and then judged by the checks below like any
    // other.
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Outcome::Failed(Errno("cannot create " + dir));
    struct stat st;
    // lstat does not follow links, so a symlink in place of the folder fails S_ISDIR and is
    // refused.
    if (::lstat(dir.c_str(), &st) != 0) return Outcome::Failed(Errno(dir));
    // Someone else's folder, or one that others may enter, could hand us their socket.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        return Outcome::Failed(dir + " is not a private folder of this user");
    }
    return dir;
}

Expected<std::string> SocketFolder(bool create) { return ResolveSocketFolder(std::getenv("XDG_RUNTIME_DIR"), "/tmp", create); }

std::string SocketPath(const std::string& dir, pid_t pid) { return dir + "/vantel-" + std::to_string(pid) + ".sock"; }

// A listener accepts even this empty connection; the console then answers it with an error nobody
// reads, and MSG_NOSIGNAL in Answer keeps that from raising SIGPIPE.
bool Answers(const std::string& path) {
    const int fd = ConnectTo(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

Outcome FreeSocketPath(const std::string& path, const std::string& who) {
    sockaddr_un addr;
    // The address is built first, so an over-long path fails before anything is removed.
    if (Outcome made = MakeAddress(path, addr); !made) return made;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Outcome() : Outcome::Failed(Errno(path));
    if (!S_ISSOCK(st.st_mode)) return Outcome::Failed(path + " exists and is not a socket");
    if (Answers(path)) return Outcome::Failed(path + " is in use by a running " + who);
    // ENOENT is tolerated because another process may remove the same stale file in between.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Outcome::Failed(Errno("cannot remove the stale socket " + path));
    return {};
}

// --- The console's end -------------------------------------------------------------------

// A connection has this long from accept to finish its line; a sender waits longer for the
// answer, so a console that is there always answers first.
constexpr int kConsoleDeadlineMs = 2000;

struct CommandListener::State {
    using Clock = std::chrono::steady_clock;

    // An accepted peer whose line is not complete yet.
    struct Connection {
        Fd fd;
        std::string line;
        Clock::time_point deadline;
    };

    std::string path;
    Deliver deliver;
    Fd listenFd;
    Fd wakeRead, wakeWrite;
    // Device and inode of the socket file as bound, so Stop can tell its own file from a later
    // replacement.
    dev_t dev = 0;
    ino_t ino = 0;
    std::thread thread;
    std::deque<Connection> open;  // oldest first
    // A default time point lies in the past, so accepting starts unpaused.
    Clock::time_point acceptPausedUntil;

    void Handle(std::string line, int fd) {
        // One trailing carriage return is dropped so senders ending lines with CRLF are
        // understood; an empty line, as from a peer that closes at once, gets the not-a-command-id
        // answer.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        int id = 0;
        if (!ParseCommandId(line, id)) {
            Answer(fd, "error: not a command id\n");
        } else if (!deliver(id)) {
            Answer(fd, "error: unknown command " + std::to_string(id) + "\n");
        } else {
            Answer(fd, "ok\n");
        }
    }

    // Reads what c has sent so far; true when c is done with (answered or gone).
    bool Read(Connection& c) {
        // Drains the nonblocking socket until EAGAIN, which means the line is still incomplete
        // (false); any other error drops the peer without an answer. Bytes after the first newline
        // are ignored. The length check runs before each byte is appended, so 32 bytes then a
        // newline are accepted while a 33rd byte is refused.
        char buf[256];
        for (;;) {
            const ssize_t n = ::recv(c.fd.Get(), buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
            if (n == 0) {  // the end of the stream ends the line too
                Handle(std::move(c.line), c.fd.Get());
                return true;
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] == '\n') {
                    Handle(std::move(c.line), c.fd.Get());
                    return true;
                }
                if (c.line.size() >= kMaxLine) {
                    Answer(c.fd.Get(), "error: line too long\n");
                    return true;
                }
                c.line.push_back(buf[i]);
            }
        }
    }

    void Accept() {
        for (;;) {
            // The listening socket is nonblocking, so the loop takes every waiting peer and ends
            // on EAGAIN; accepted sockets are nonblocking too, which Read relies on.
            Fd client(::accept4(listenFd.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (client.Get() < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // Out of descriptors: the rest wait in the backlog, without a busy loop.
                if (errno == EMFILE || errno == ENFILE) acceptPausedUntil = Clock::now() + std::chrono::milliseconds(100);
                return;
            }
            // The folder keeps others out already; a peer of another user is refused all the same.
            ucred cred{};
            socklen_t len = sizeof cred;
            // A refused peer's Fd closes when continue leaves the loop body.
            if (::getsockopt(client.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
                Answer(client.Get(), "error: not allowed\n");
                continue;
            }
            // The newest peer is the likeliest to be a sender still at work.
            if (open.size() >= kMaxConnections) {
                // The evicted connection is told why, and its Fd closes on pop_front.
                Answer(open.front().fd.Get(), "error: too many connections\n");
                open.pop_front();
            }
            open.push_back({std::move(client), {}, Clock::now() + std::chrono::milliseconds(kConsoleDeadlineMs)});
        }
    }

    void Run() {
        std::vector<pollfd> fds;
        for (;;) {
            const auto now = Clock::now();
            // Expired connections are answered and dropped before polling, so none of them is
            // watched or counted toward the timeout.
            std::erase_if(open, [&](Connection& c) {
                if (c.deadline > now) return false;
                Answer(c.fd.Get(), "error: no command id received\n");
                return true;
            });
            const bool acceptPaused = acceptPausedUntil > now;
            auto wakeAt = Clock::time_point::max();
            for (const Connection& c : open) wakeAt = std::min(wakeAt, c.deadline);
            if (acceptPaused) wakeAt = std::min(wakeAt, acceptPausedUntil);
            // Rounding up keeps poll from returning just before a deadline and spinning with a
            // zero timeout, e.g. 1.2 ms left gives 2; with nothing pending, -1 waits for a peer, a
            // line or the wake pipe.
            const int timeout = wakeAt == Clock::time_point::max()
                                    ? -1
                                    : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now).count());
            // fds[0] is the wake pipe and fds[1] the listening socket; fds[2] onward follow open
            // in order, which the read loop below depends on.
            fds.assign({{wakeRead.Get(), POLLIN, 0}, {listenFd.Get(), static_cast<short>(acceptPaused ? 0 : POLLIN), 0}});
            for (const Connection& c : open) fds.push_back({c.fd.Get(), POLLIN, 0});
            if (::poll(fds.data(), fds.size(), timeout) < 0) {
                if (errno == EINTR) continue;
                // Senders would otherwise wait on a socket nobody serves.
                std::fprintf(stderr, "vantel: no longer listening for commands: %s\n", std::strerror(errno));
                for (const Connection& c : open) Answer(c.fd.Get(), "error: the console stopped listening\n");
                open.clear();
                listenFd.Reset();
                return;
            }
            // Any event on the wake pipe means Stop was called; the byte is not read since the
            // thread ends here.
            if (fds[0].revents != 0) {
                // Nothing more is taken from these peers; no reply would be a lie to them.
                for (const Connection& c : open) Answer(c.fd.Get(), "error: the console is closing\n");
                open.clear();
                return;
            }
            // Lines first, so that a complete one is never lost to a newcomer.
            std::size_t k = 0;
            // k is the connection's current index in open: each erase shifts later entries down,
            // so k advances only when a connection stays. E.g. with A, B, C at fds[2..4], once A
            // is erased, B at fds[3] is open[0].
            for (std::size_t j = 2; j < fds.size(); ++j) {
                if (fds[j].revents != 0 && Read(open[k])) {
                    open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
                } else {
                    ++k;
                }
            }
            // Accept runs after the read loop, so the entries it appends are never matched to fds
            // slots polled for others.
            if ((fds[1].revents & POLLIN) != 0) Accept();
        }
    }
};

CommandListener::CommandListener() = default;

CommandListener::~CommandListener() { Stop(); }

const std::string& CommandListener::Path() const {
    // A static empty string gives a reference that stays valid while the listener is not running.
    static const std::string none;
    return m_state ? m_state->path : none;
}

Outcome CommandListener::Start(Deliver deliver) {
    // The folder is created if missing; the socket is named after this process's pid.
    const Expected<std::string> dir = SocketFolder(true);
    if (!dir) return dir.Result();
    return Start(SocketPath(*dir, ::getpid()), std::move(deliver));
}

Outcome CommandListener::Start(const std::string& path, Deliver deliver) {
    // Stopping first releases the socket of an earlier Start, so Start can be called again.
    Stop();
    auto state = std::make_unique<State>();
    state->path = path;
    state->deliver = std::move(deliver);

    sockaddr_un addr;
    if (Outcome made = MakeAddress(path, addr); !made) return made;
    // A live console at path makes Start fail; a stale socket file is removed so bind can succeed.
    if (Outcome freed = FreeSocketPath(path, "console"); !freed) return freed;

    state->listenFd.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (state->listenFd.Get() < 0) return Outcome::Failed(Errno("socket"));
    if (::bind(state->listenFd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        return Outcome::Failed(Errno("cannot bind " + path));
    }
    struct stat st;
    // Mode 0600 adds to the private folder's protection, and lstat records the file's identity; on
    // any failure the file just bound is removed so it is not left behind as stale.
    if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &st) != 0 || ::listen(state->listenFd.Get(), SOMAXCONN) != 0) {
        Outcome failed = Outcome::Failed(Errno(path));  // before unlink changes errno
        ::unlink(path.c_str());
        return failed;
    }
    state->dev = st.st_dev;
    state->ino = st.st_ino;

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        Outcome failed = Outcome::Failed(Errno("pipe"));
        ::unlink(path.c_str());
        return failed;
    }
    state->wakeRead.Reset(pipeFds[0]);
    state->wakeWrite.Reset(pipeFds[1]);
    State* raw = state.get();
    // The thread gets a raw pointer, which stays valid because Stop joins the thread before
    // m_state is reset, and the destructor calls Stop.
    state->thread = std::thread([raw] { raw->Run(); });
    m_state = std::move(state);
    return {};
}

void CommandListener::Stop() {
    if (!m_state) return;
    const char wake = 1;
    // One byte is enough, since Run returns on any event on the read end; if Run already returned
    // after a poll failure, the write still succeeds because the read end is open, and join
    // returns at once.
    while (::write(m_state->wakeWrite.Get(), &wake, 1) < 0 && errno == EINTR) {
    }
    m_state->thread.join();
    // Only our own socket: another console may have replaced a file we thought stale.
    struct stat st;
    if (::lstat(m_state->path.c_str(), &st) == 0 && st.st_dev == m_state->dev && st.st_ino == m_state->ino) {
        ::unlink(m_state->path.c_str());
    }
    m_state.reset();
}

}  // namespace vantel::remote
