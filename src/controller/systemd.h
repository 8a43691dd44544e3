// What the daemon takes from systemd when it runs as a service of it: the listening sockets
// a socket unit passes (socket activation) and the journal as standard error. Both come
// through the environment and are checked before they are believed.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "controller/shared_controller.h"
#include "platform/outcome.h"

namespace vantel::controller {

// More passed sockets than a socket unit would ever list is not taken.
inline constexpr int kMaxActivatedSockets = 64;

struct ActivatedSocket {
    int fd = -1;
    std::string path;  // "@name" for an abstract one
};

// The sockets passed from first on, count of them as sd_listen_fds found (below 0: its
// -errno). Only listening Unix stream sockets are taken, the daemon's accept path serves no
// other; anything else is refused naming its fd and what it is.
Expected<std::vector<ActivatedSocket>> CheckActivatedSockets(int first, int count);

// Whether fd is the stream journald reads, as JOURNAL_STREAM ("DEVICE:INODE") names it.
bool IsJournalStream(int fd, const char* journalStream);

// One line of the log as written to standard error; for the journal with its priority first
// ("<4>"), which journald takes off and keeps as the entry's priority.
std::string LogLine(std::string_view text, Priority priority, bool journal);

}  // namespace vantel::controller
