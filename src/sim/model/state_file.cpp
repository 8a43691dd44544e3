/*
 * Loads and stores the simulator's saved state as one file in a state folder. Read refuses
 * anything that is not a regular file within a byte limit and reads it whole; a missing file is no
 * error but an empty result. Write creates the folder when needed, writes the text into a freshly
 * created temporary file, syncs it and renames it over the state file, then syncs the folder.
 * MoveAside hands the state file to a shared helper that moves it out of the way.
 */
#include "sim/model/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/aside.h"
#include "platform/text.h"
#include "sim/model/posix_file.h"

namespace vantel::sim {
namespace {

namespace fs = std::filesystem;

// The system's message for an errno value.
std::string Reason(int err) { return std::strerror(err); }

// mkdir -p, 0700 for what it makes.
Outcome MakeFolder(const fs::path& dir) {
    // Creates each prefix of the path in turn; EEXIST lets parts that already exist pass.
    fs::path prefix;
    for (const auto& part : dir) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return Outcome::Failed("cannot create " + prefix.string() + ": " + Reason(errno));
    }
    return {};
}

}  // namespace

// Attempts run from 0 to kTempNames - 1.
std::string SimStateFolder::TempName(int attempt) {
    // The process id keeps two consoles on one folder apart; O_EXCL does the rest.
    return "filesystem.state." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

Expected<std::optional<std::string>> SimStateFolder::Read(std::uint64_t limit) const {
    using Got = Expected<std::optional<std::string>>;
    // O_NONBLOCK: a FIFO planted here must not hang the start.
    const Fd file(::open(File().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid()) {
        if (errno == ENOENT) return Got(std::nullopt);
        return Outcome::Failed(Reason(errno));
    }
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0) return Outcome::Failed(Reason(errno));
    if (!S_ISREG(st.st_mode)) return Outcome::Failed(S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file");
    const auto tooLarge = [&] { return Outcome::Failed("larger than " + std::to_string(limit) + " bytes"); };
    // Checked before reading, so an oversized file is never read; ReadAll keeps the same bound in
    // case the file grows.
    if (static_cast<std::uint64_t>(st.st_size) > limit) return tooLarge();

    std::string text;
    if (const int err = ReadAll(file.Get(), static_cast<std::size_t>(st.st_size), static_cast<std::size_t>(limit), text)) {
        // EFBIG here means the file grew past the limit after fstat.
        if (err == EFBIG) return tooLarge();
        return Outcome::Failed(Reason(err));
    }
    return Got(std::move(text));
}

Outcome SimStateFolder::Write(std::string_view text) {
    constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    Fd dir(::open(m_dir.c_str(), kDirFlags));
    // Only a missing folder is created, then opened again.
    if (!dir.Valid() && errno == ENOENT) {
        if (Outcome made = MakeFolder(m_dir); !made) return made;
        dir.Reset(::open(m_dir.c_str(), kDirFlags));
    }
    if (!dir.Valid()) return Outcome::Failed(m_dir.string() + ": " + Reason(errno));

    // Never a name found in the folder: O_EXCL|O_NOFOLLOW refuses a link planted at it.
    std::string temp;
    Fd file;
    // A taken name moves on to the next attempt; any other failure stops at once.
    for (int attempt = 0; attempt < kTempNames && !file.Valid(); ++attempt) {
        temp = TempName(attempt);
        file.Reset(::openat(dir.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.Valid() && errno != EEXIST) return Outcome::Failed(temp + ": " + Reason(errno));
    }
    if (!file.Valid()) return Outcome::Failed("every temporary name is taken (" + TempName(0) + " ...)");

    // Write, fsync and close run in this order, and the first error is the one kept; a failing
    // close counts as well.
    int err = WriteAll(file.Get(), text.data(), text.size());
    if (!err && ::fsync(file.Get()) != 0) err = errno;
    if (const int closed = file.Close(); !err) err = closed;
    // A crash leaves the old state or the new one, never half of one.
    if (!err && ::renameat(dir.Get(), temp.c_str(), dir.Get(), "filesystem.state") != 0) err = errno;
    // The temporary file is removed on failure so none is left behind; the unlinkat result is not
    // checked.
    if (err) {
        ::unlinkat(dir.Get(), temp.c_str(), 0);
        return Outcome::Failed(Reason(err));
    }
    // Syncing the folder makes the rename itself durable.
    if (::fsync(dir.Get()) != 0) return Outcome::Failed(m_dir.string() + ": " + Reason(errno));
    return {};
}

Expected<fs::path> SimStateFolder::MoveAside() {
    const std::string aside = vantel::MoveAside(File().string());
    // An empty result is reported as failure, with errno's message.
    if (aside.empty()) return Outcome::Failed(Reason(errno));
    return fs::path(aside);
}

}  // namespace vantel::sim
