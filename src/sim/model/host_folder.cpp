/*
 * Reads, writes and appends files under a configured root folder, for paths given as wide strings.
 * Each public call parses the path into folder names and a file name. It then opens the root and
 * walks down one folder at a time with directory descriptors, refusing links, and opens or creates
 * the file relative to the last folder. A write goes to a uniquely named temporary file in the
 * same folder, which is synced, closed and then renamed onto the target name. An append opens the
 * target directly. Every failure is reduced to a short English reason carried back in an Outcome.
 */
#include "sim/model/host_folder.h"

#include "platform/text.h"
#include "sim/config.h"
#include "sim/model/files.h"
#include "sim/model/posix_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace vantel::sim {
namespace {

namespace fs = std::filesystem;

// O_PATH: a folder that may be searched but not listed can still be walked.
constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Stores the reason and returns false, so a caller can fail in one statement. Only the last reason
// set survives.
bool Fail(std::string& why, std::string reason) {
    why = std::move(reason);
    return false;
}

// EACCES and EPERM share one text, as do ENOSPC and EDQUOT. Any code not listed falls back to the
// C library's message for it.
std::string Reason(int err) {
    switch (err) {
    case ENOENT: return "no such file or folder";
    case ELOOP: return "symbolic links are not followed";
    case ENOTDIR: return "not a folder";
    case EISDIR: return "is a folder";
    case EEXIST: return "file exists";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOSPC:
    case EDQUOT: return "disk full";
    case ENAMETOOLONG: return "name too long";
    case EROFS: return "read-only file system";
    default: {
        char buf[128];
        return strerror_r(err, buf, sizeof buf);
    }
    }
}

// A folder opened with O_NOFOLLOW fails on a link with ELOOP or ENOTDIR; tell the link apart.
int LinkAware(int dir, const std::string& name, int err) {
    struct stat st {};
    // Only these two errors can hide a link. The name is examined without following it, so a link
    // reports ELOOP and anything else keeps the error passed in.
    if ((err == ELOOP || err == ENOTDIR) && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
        return ELOOP;
    return err;
}

struct HostPath {
    std::vector<std::string> folders;  // below the root, outermost first
    std::string name;
};

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Empty parts (from doubled or trailing separators) and "." are dropped between folders, but the
// last part must be a real name. For example, L"a//./b\\c.txt" gives folders a and b and the name
// c.txt, while L"a/" fails as not a file name.
bool Parse(std::wstring_view rel, HostPath& path, std::string& why) {
    if (rel.empty()) return Fail(why, "empty path");
    if (rel.size() > kHostMaxPath) return Fail(why, "path too long");
    const bool letter = (rel[0] >= L'A' && rel[0] <= L'Z') || (rel[0] >= L'a' && rel[0] <= L'z');
    // A leading separator, or a drive letter followed by a colon, marks an absolute path.
    if (IsSeparator(rel[0]) || (rel.size() >= 2 && letter && rel[1] == L':')) return Fail(why, "absolute path");

    // Starts with one empty name; characters are appended to the last name until a separator opens
    // the next one.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < rel.size(); ++i) {
        const wchar_t w = rel[i];
        if (w == L'\0') return Fail(why, "NUL in path");
        if (IsSeparator(w)) {
            parts.emplace_back();
            continue;
        }
        // Going through the unsigned type keeps a signed wchar_t from sign-extending into a huge
        // code point.
        auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(w));
        // A high surrogate followed by a low one is joined, and i skips the low half. For D83D
        // DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate, or a value above
        // 0x10FFFF, is refused.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < rel.size() && rel[i + 1] >= 0xDC00 && rel[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(rel[++i]) - 0xDC00);
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            return Fail(why, "invalid character in path");
        }
        AppendUtf8(parts.back(), c);
    }
    // ".." is refused in any position, even where it would stay inside the root, so no path can
    // climb out of it.
    if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return Fail(why, "'..' is not allowed");
    if (parts.back().empty() || parts.back() == ".") return Fail(why, "not a file name");

    path.name = std::move(parts.back());
    parts.pop_back();
    path.folders.clear();
    for (auto& part : parts)
        if (!part.empty() && part != ".") path.folders.push_back(std::move(part));
    return true;
}

// The root is configuration, not typed input, so a link in its own path is followed.
bool OpenRoot(const fs::path& root, bool create, Fd& fd, std::string& why) {
    if (root.empty()) return Fail(why, "no host folder");
    fd = Fd(::open(root.c_str(), kDirFlags & ~O_NOFOLLOW));
    // The root is created only when it is missing and the caller asks. It is built one component
    // at a time, and an existing level is accepted.
    if (!fd.Valid() && errno == ENOENT && create) {
        fs::path prefix;
        for (const auto& part : root) {
            prefix /= part;
            if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
                return Fail(why, "cannot create the host folder: " + Reason(errno));
        }
        // If this second open still fails, its errno supplies the reason below.
        fd = Fd(::open(root.c_str(), kDirFlags & ~O_NOFOLLOW));
    }
    if (!fd.Valid()) return Fail(why, "host folder: " + Reason(errno));
    return true;
}

// Opens the folder that holds the file, one name at a time, each relative to the last and
// none through a link.
bool Walk(const fs::path& root, const HostPath& path, bool create, Fd& dir, std::string& why) {
    if (!OpenRoot(root, create, dir, why)) return false;
    for (const auto& name : path.folders) {
        // Each folder is opened relative to the previous descriptor with O_NOFOLLOW, so renaming
        // an outer folder during the walk cannot redirect it.
        int fd = ::openat(dir.Get(), name.c_str(), kDirFlags);
        if (fd < 0 && errno == ENOENT && create) {
            // EEXIST is accepted because the folder may appear between the failed open and
            // mkdirat; the retried open then decides.
            if (::mkdirat(dir.Get(), name.c_str(), 0700) != 0 && errno != EEXIST) return Fail(why, Reason(errno));
            fd = ::openat(dir.Get(), name.c_str(), kDirFlags);
        }
        if (fd < 0) return Fail(why, Reason(LinkAware(dir.Get(), name, errno)));
        // When the loop ends, dir is the folder that holds the file.
        dir = Fd(fd);
    }
    return true;
}

// O_NONBLOCK keeps a FIFO from hanging the open; the caller refuses anything but a plain file.
Fd OpenFile(int dir, const std::string& name, int flags) {
    return Fd(::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
}

// Checks the open descriptor rather than the name, so the check applies to the very file about to
// be read or written.
bool CheckRegular(const Fd& file, struct stat& st, std::string& why) {
    if (::fstat(file.Get(), &st) != 0) return Fail(why, Reason(errno));
    if (S_ISDIR(st.st_mode)) return Fail(why, Reason(EISDIR));
    if (!S_ISREG(st.st_mode)) return Fail(why, "not a regular file");
    return true;
}

// Returns 0 with file open and name set, or else an errno. The clock is read once, so successive
// attempts differ only by the process-wide counter. O_EXCL refuses any name already present, and
// after 100 taken names the result is EEXIST.
int MakeTemp(int dir, std::string& name, Fd& file) {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Not derived from the target's name, which may already be as long as a name can be.
        name = ".vantel-" + std::to_string(::getpid()) + "-" + std::to_string(stamp) + "-" +
               std::to_string(counter++) + ".tmp";
        file = Fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.Valid()) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Without overwrite the name is claimed atomically, so a file that appeared since the check is kept.
int Publish(int dir, const std::string& temp, const std::string& name, bool overwrite) {
    // With overwrite, renameat replaces an existing target in one step.
    if (overwrite) return ::renameat(dir, temp.c_str(), dir, name.c_str()) == 0 ? 0 : errno;
    if (::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL or ENOSYS means the flag is unsupported here. Any other error, EEXIST included, is
    // final.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE: a hard link refuses an existing name the same way.
    if (::linkat(dir, temp.c_str(), dir, name.c_str(), 0) != 0) return errno;
    ::unlinkat(dir, temp.c_str(), 0);
    return 0;
}

}  // namespace

fs::path SimHostFolder::DefaultRoot() { return DefaultHostDir(); }

namespace {

// Parses, walks without creating anything, opens read-only and checks that the file is regular.
// The size reported by fstat is checked against kHostMaxRead before reading, and ReadAll gets the
// same limit; an EFBIG from it is reported as too large.
bool ReadFile(const fs::path& root, std::wstring_view rel, std::vector<std::uint8_t>& out, std::string& why) {
    HostPath path;
    Fd dir;
    if (!Parse(rel, path, why) || !Walk(root, path, false, dir, why)) return false;
    const Fd file = OpenFile(dir.Get(), path.name, O_RDONLY);
    if (!file.Valid()) return Fail(why, Reason(errno));
    struct stat st {};
    if (!CheckRegular(file, st, why)) return false;
    if (static_cast<std::uint64_t>(st.st_size) > kHostMaxRead) return Fail(why, "file too large");

    if (const int err = ReadAll(file.Get(), static_cast<std::size_t>(st.st_size), kHostMaxRead, out))
        return Fail(why, err == EFBIG ? "file too large" : Reason(err));
    return true;
}

bool WriteFile(const fs::path& root, std::wstring_view rel, std::span<const std::uint8_t> bytes, bool overwrite,
               std::string& why) {
    HostPath path;
    Fd dir;
    if (!Parse(rel, path, why) || !Walk(root, path, true, dir, why)) return false;

    // Refuse early what the rename would replace wrongly; a link is never written through,
    // the rename would only replace the link itself.
    struct stat st {};
    if (::fstatat(dir.Get(), path.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return Fail(why, Reason(ELOOP));
        if (S_ISDIR(st.st_mode)) return Fail(why, Reason(EISDIR));
        if (!S_ISREG(st.st_mode)) return Fail(why, "not a regular file");
        // Without overwrite an existing file is refused here already; Publish refuses it again if
        // one appears before the rename.
        if (!overwrite) return Fail(why, Reason(EEXIST));
    } else if (errno != ENOENT) {
        return Fail(why, Reason(errno));
    }

    std::string temp;
    Fd file;
    if (const int err = MakeTemp(dir.Get(), temp, file)) return Fail(why, Reason(err));
    int err = WriteAll(file.Get(), bytes.data(), bytes.size());
    // The data is synced before publishing, so the name never points at unwritten data. The first
    // error in the chain is the one kept.
    if (!err && ::fsync(file.Get()) != 0) err = errno;
    if (const int closed = file.Close(); !err) err = closed;
    if (!err) err = Publish(dir.Get(), temp, path.name, overwrite);
    // On any failure the temporary file is removed and the target is left as it was.
    if (err) {
        ::unlinkat(dir.Get(), temp.c_str(), 0);
        return Fail(why, Reason(err));
    }
    return true;
}

bool AppendFile(const fs::path& root, std::wstring_view rel, std::span<const std::uint8_t> bytes, std::string& why) {
    HostPath path;
    Fd dir;
    if (!Parse(rel, path, why) || !Walk(root, path, true, dir, why)) return false;
    // With O_CREAT a missing file is created with mode 0600; otherwise writes go to its end.
    // O_NOFOLLOW refuses a link as the final name.
    Fd file = OpenFile(dir.Get(), path.name, O_WRONLY | O_APPEND | O_CREAT);
    // ENXIO: a FIFO nobody reads.
    if (!file.Valid()) return Fail(why, errno == ENXIO ? "not a regular file" : Reason(errno));
    struct stat st {};
    // A device, or a FIFO that does have a reader, opens successfully, so it is refused here
    // before any byte is written.
    if (!CheckRegular(file, st, why)) return false;
    int err = WriteAll(file.Get(), bytes.data(), bytes.size());
    if (const int closed = file.Close(); !err) err = closed;
    if (err) return Fail(why, Reason(err));
    return true;
}

// The reasons above are short English texts, from the C library's messages among them.
Outcome Said(bool done, const std::string& why) { return done ? Outcome() : Outcome::Failed(TextFromBytes(why)); }

}  // namespace

// Each public call runs its helper against m_root and turns the result and reason into an Outcome.
Outcome SimHostFolder::Read(std::wstring_view rel, std::vector<std::uint8_t>& out) const {
    std::string why;
    const bool done = ReadFile(m_root, rel, out, why);
    return Said(done, why);
}

Outcome SimHostFolder::Write(std::wstring_view rel, std::span<const std::uint8_t> bytes, bool overwrite) {
    std::string why;
    const bool done = WriteFile(m_root, rel, bytes, overwrite, why);
    return Said(done, why);
}

Outcome SimHostFolder::Append(std::wstring_view rel, std::span<const std::uint8_t> bytes) {
    std::string why;
    const bool done = AppendFile(m_root, rel, bytes, why);
    return Said(done, why);
}

}  // namespace vantel::sim
