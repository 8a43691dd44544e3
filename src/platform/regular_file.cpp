/*
 * Reads and writes files a user names so that only regular files are ever read and a write never
 * goes through a link at the path. ReadRegularFile checks the kind with stat before opening, opens
 * without blocking, checks again with fstat, and reads at most maxBytes. ReplaceRegularFile and
 * CreateRegularFile both have CreateBeside make a fresh temporary file in the target's folder,
 * then have RenameOver rename it over the path, removing the temporary if that fails. Failures
 * carry the system's strerror text or a phrase naming the file's kind.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/posix_fd.h"

namespace vantel {
namespace {

// Callers pass only modes that are not regular files (and, from CreateBeside, not links either),
// so the last line covers whatever kind remains.
std::string KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "something else";
}

std::string NotRegular(mode_t mode) { return KindOf(mode) + ", not a regular file"; }

// A name beside path that nobody else is using, created empty with O_EXCL; the descriptor
// goes to out.
Outcome CreateBeside(const std::string& path, mode_t mode, int extraFlags, std::string& temp, Fd& out) {
    // An empty path or one ending in '/' leaves no file name to put the temporary file beside.
    if (path.empty() || path.back() == '/') return Outcome::Failed("names a folder, not a file");
    struct stat st {};
    // lstat does not follow a link, so a link at path passes here and is later replaced by the
    // rename rather than written through; a missing path passes too, since the file will be
    // created.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return Outcome::Failed(NotRegular(st.st_mode));
    // The temporary is named in path's own folder so the rename stays within one file system;
    // "out/r.txt" gives "out/.r.txt.<pid>-<serial>-<stamp>.tmp".
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Static and atomic so that threads of one process never build the same name.
    static std::atomic<unsigned> serial{0};
    // Only EEXIST leads to another try, at most 100 in all; any other error ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        temp = dir + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + "-" +
               std::to_string(stamp & 0xFFFFFF) + ".tmp";
        // O_EXCL with O_NOFOLLOW means a name that appeared meanwhile, a link included, is never
        // opened; the file's permissions are mode less the umask.
        out.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | extraFlags, mode));
        if (out.Get() >= 0) return {};
        if (errno != EEXIST) break;
    }
    // errno here is from the last failed open.
    return Outcome::Failed(std::strerror(errno));
}

// The temporary file goes when it cannot take path's place.
Outcome RenameOver(const std::string& temp, const std::string& path) {
    // rename replaces a link at path itself and leaves the link's target untouched; the reason is
    // taken before unlink can change errno.
    if (::rename(temp.c_str(), path.c_str()) == 0) return {};
    Outcome failed = Outcome::Failed(std::strerror(errno));
    ::unlink(temp.c_str());
    return failed;
}

}  // namespace

// Only whole units are named: 3072 gives "3 KiB", but 1536 gives "1536 bytes".
std::string SizeText(std::size_t bytes) {
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

bool IsStandardStream(std::string_view path) { return path == "/dev/stdout" || path == "/dev/stderr"; }

// Missing is returned only when stat reports ENOENT; every other failure is Refused, the kind
// carried as the outcome's code.
Expected<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    const auto refused = [](std::string reason) {
        return Outcome::Failed(std::move(reason), static_cast<int>(ReadResult::Refused));
    };
    // Asked before opening: opening some devices does something, and a FIFO has no writer.
    struct stat st {};
    // stat follows a link, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return Outcome::Failed(std::strerror(errno), static_cast<int>(ReadResult::Missing));
        return refused(std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) return refused(NotRegular(st.st_mode));
    // Not blocking all the same: the name may have been given to a FIFO since.
    Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) return refused(std::strerror(errno));
    // The kind is asked again of the opened descriptor, since the name may have been given to
    // another file between stat and open.
    if (::fstat(file.Get(), &st) != 0) return refused(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refused(NotRegular(st.st_mode));
    const std::string tooLarge = "larger than " + SizeText(maxBytes);
    // The recorded size is checked before anything is allocated.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return refused(tooLarge);
    // One byte more than allowed tells a file that grew meanwhile.
    std::string all(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == all.size()) {
            if (all.size() > maxBytes) return refused(tooLarge);
            all.resize(std::min(all.size() * 2, maxBytes + 1));
        }
        const ssize_t n = ::read(file.Get(), all.data() + got, all.size() - got);
        // A read cut short by a signal is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refused(std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Trimmed to the bytes read, which also covers a file that shrank.
    all.resize(got);
    return all;
}

// Writes all of text to the temporary file, closes it, and only then renames it over path, so path
// holds either the old file or the whole new text.
Outcome ReplaceRegularFile(const std::string& path, std::string_view text, mode_t mode) {
    std::string temp;
    Fd file;
    if (Outcome made = CreateBeside(path, mode, 0, temp, file); !made) return made;
    // errno is taken before unlink, which may change it.
    const auto failed = [&] {
        Outcome why = Outcome::Failed(std::strerror(errno));
        ::unlink(temp.c_str());
        return why;
    };
    std::size_t put = 0;
    // A short write continues from where it stopped.
    while (put < text.size()) {
        const ssize_t n = ::write(file.Get(), text.data() + put, text.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed();
        put += static_cast<std::size_t>(n);
    }
    // Release hands the descriptor to close so Fd does not close it again; a write error may first
    // be reported by close, so its result is checked.
    if (::close(file.Release()) != 0) return failed();
    return RenameOver(temp, path);
}

Expected<Fd> CreateRegularFile(const std::string& path, mode_t mode) {
    std::string temp;
    Fd file;
    // O_APPEND makes every later write go to the end of the file.
    if (Outcome made = CreateBeside(path, mode, O_APPEND, temp, file); !made) return made;
    // After the rename the descriptor still refers to the new empty file, which now stands at
    // path.
    if (Outcome renamed = RenameOver(temp, path); !renamed) return renamed;
    return file;
}

}  // namespace vantel
