// A descriptor that closes itself, and errno in words for the messages that report a failed
// system call.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace vantel {

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    void Reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    // 0, or the errno of a failed close (a full disk may only show there).
    int Close() {
        const int fd = std::exchange(m_fd, -1);
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }
    // The descriptor is the caller's from now on.
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// "what: No such file or directory", from the errno of the call that just failed.
inline std::string Errno(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace vantel
