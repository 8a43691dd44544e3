/*
 * Checks what systemd hands the daemon before trusting it. Each passed descriptor must be a
 * listening Unix stream socket bound to a path; anything else is refused with a description built
 * from fstat and getsockopt. The JOURNAL_STREAM "DEVICE:INODE" text is parsed and compared with
 * fstat of the given fd. Log lines get a "<priority>" prefix only when they go to the journal.
 */
#include "controller/systemd.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>

#include "controller/service.h"

namespace vantel::controller {
namespace {

// Only a failed SO_DOMAIN lookup gives up. The later lookups keep their zero defaults on failure:
// type 0 adds no kind word, and listening 0 reads as "not listening".
std::string SocketKind(int fd) {
    int family = 0, type = 0, listening = 0;
    socklen_t length = sizeof family;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &family, &length) != 0) return "a socket of an unknown kind";
    length = sizeof type;
    ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length);
    length = sizeof listening;
    ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length);
    std::string text = family == AF_UNIX ? "a Unix" : family == AF_INET ? "an IPv4" : family == AF_INET6 ? "an IPv6"
                                                                                                          : "a family " + std::to_string(family);
    text += type == SOCK_STREAM ? " stream" : type == SOCK_DGRAM ? " datagram" : type == SOCK_SEQPACKET ? " seqpacket" : "";
    return text + " socket" + (listening ? ", listening" : ", not listening");
}

// Other file kinds, a block device for one, read as "no socket".
std::string WhatIs(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::string("not open (") + std::strerror(errno) + ")";
    if (S_ISSOCK(st.st_mode)) return SocketKind(fd);
    if (S_ISREG(st.st_mode)) return "a regular file";
    if (S_ISFIFO(st.st_mode)) return "a pipe";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISCHR(st.st_mode)) return "a character device";
    return "no socket";
}

// Where the socket is bound, as the log names it; empty when it is bound nowhere.
std::string BoundPath(int fd) {
    sockaddr_un address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    const std::size_t at = offsetof(sockaddr_un, sun_path);
    // A length at or below the offset of sun_path means the socket has no name at all, so the
    // result is empty.
    if (length <= at) return {};
    // The name is clipped to the reported length and to the buffer, since getsockname can report
    // more than the buffer holds.
    const std::string_view name(address.sun_path, std::min<std::size_t>(length - at, sizeof address.sun_path));
    // A leading NUL marks an abstract name, shown with "@" instead; a path name stops at its first
    // NUL.
    if (name.front() == '\0') return "@" + LogText(name.substr(1), 200);
    return LogText(name.substr(0, name.find('\0')), 200);
}

// from_chars alone accepts a prefix. Requiring the parse to end at the text's end rejects "12x",
// and overflow fails through ec.
bool Decimal(std::string_view text, unsigned long long& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc{} && end == text.data() + text.size();
}

}  // namespace

Expected<std::vector<ActivatedSocket>> CheckActivatedSockets(int first, int count) {
    // A negative count is sd_listen_fds's -errno, so strerror(-count) names the error.
    if (count < 0) {
        return Outcome::Failed(std::string("socket activation: the sockets passed cannot be taken: ") + std::strerror(-count));
    }
    if (count > kMaxActivatedSockets) {
        return Outcome::Failed("socket activation: " + std::to_string(count) + " sockets passed; this controller takes at most " +
                               std::to_string(kMaxActivatedSockets));
    }
    std::vector<ActivatedSocket> out;
    // The first descriptor that fails refuses the whole set, so no partial list is returned.
    for (int fd = first; fd < first + count; ++fd) {
        // The listening argument 1 demands a listening socket. With no path given, any address
        // passes here, so the bound path is read next, and an unnamed socket is still refused.
        const bool taken = ::sd_is_socket_unix(fd, SOCK_STREAM, 1, nullptr, 0) > 0;
        const std::string path = taken ? BoundPath(fd) : std::string();
        if (path.empty()) {
            return Outcome::Failed("socket activation: fd " + std::to_string(fd) + " is " +
                                   (taken ? "a Unix stream socket bound to no path" : WhatIs(fd)) +
                                   "; this controller takes only listening Unix stream sockets (ListenStream=PATH)");
        }
        out.push_back({fd, path});
    }
    return out;
}

bool IsJournalStream(int fd, const char* journalStream) {
    if (journalStream == nullptr) return false;
    const std::string_view text(journalStream);
    const auto colon = text.find(':');
    unsigned long long device = 0, inode = 0;
    // The 64-character cap bounds the text before parsing. Missing colons or non-decimal halves
    // return false.
    if (text.size() > 64 || colon == std::string_view::npos || !Decimal(text.substr(0, colon), device) ||
        !Decimal(text.substr(colon + 1), inode)) {
        return false;
    }
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

std::string LogLine(std::string_view text, Priority priority, bool journal) {
    // Warning gives "<4>vantel-controller: text\n". Without the journal, the same line is written
    // without the prefix.
    std::string line = journal ? "<" + std::to_string(static_cast<int>(priority)) + ">" : std::string();
    line += "vantel-controller: ";
    line += text;
    line += '\n';
    return line;
}

}  // namespace vantel::controller
