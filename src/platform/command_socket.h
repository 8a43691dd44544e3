// The local route by which a command id reaches a running console from outside: each
// console listens on a Unix-domain socket of its own, "vantel-<pid>.sock", in a folder
// that only its user can enter (SocketFolder), and vantel-send talks to it.
//
// Protocol: one line per connection. The sender writes the decimal id and "\n"; the
// console answers "ok\n" when it has queued the command, or "error: <reason>\n". The
// console serves every connection at once and answers each within 2 s of accepting it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/outcome.h"

namespace vantel::remote {

// Longest request line accepted, newline excluded; anything longer is refused.
inline constexpr std::size_t kMaxLine = 32;
// Connections the console holds open at once; a newcomer beyond them closes the oldest.
inline constexpr std::size_t kMaxConnections = 64;

// A command id as the sender types it: 1 to 5 decimal digits, 1 to 65535, nothing else.
bool ParseCommandId(std::string_view text, int& id);

// The one folder of every socket of ours (the consoles' and the controller's):
// <runtimeDir>/vantel when runtimeDir is an absolute path (the user's runtime folder), else
// <tmpRoot>/vantel-<uid>; create makes it with mode 0700. A folder that is a link, belongs
// to someone else or lets others in is refused.
Expected<std::string> ResolveSocketFolder(const char* runtimeDir, const std::string& tmpRoot, bool create);
// The same for this process: $XDG_RUNTIME_DIR, else /tmp.
Expected<std::string> SocketFolder(bool create);
std::string SocketPath(const std::string& dir, pid_t pid);
// Connects to the Unix socket at path; -1 with errno set when nobody listens there.
int ConnectTo(const std::string& path);
// Whether a program answers on the Unix socket at path.
bool Answers(const std::string& path);
// Makes path free to bind a Unix socket: nothing there, or a socket nobody answers on any
// more (left by a program that died: removed). Fails when something else is there or a
// running program answers on it (who: what that would be, "console").
Outcome FreeSocketPath(const std::string& path, const std::string& who);

// Listens on a thread of its own until stopped. Each well-formed id is handed to deliver on
// that thread; deliver only queues and says whether the console takes the id.
class CommandListener {
public:
    using Deliver = std::function<bool(int id)>;

    CommandListener();
    ~CommandListener();
    CommandListener(const CommandListener&) = delete;
    CommandListener& operator=(const CommandListener&) = delete;

    // Binds SocketPath(folder, getpid()).
    Outcome Start(Deliver deliver);
    // Binds path itself. A live socket there is not taken over; a stale one is replaced.
    Outcome Start(const std::string& path, Deliver deliver);
    // Joins the thread and removes the socket file; no deliver call after it returns.
    void Stop();

    const std::string& Path() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace vantel::remote
