// Files a user or a script names (scripts, expected outputs, reports, recordings, credentials):
// read only when they are regular files and without ever waiting on one, and written by
// replacing them, so that a link in their place is never written through.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/outcome.h"
#include "platform/posix_fd.h"

namespace vantel {

// Bound for scripts and the outputs they are compared with: far beyond any real one, well
// below what a mistaken or hostile file could make the program hold.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{64} << 20;

// How a read went; a failed read carries Missing or Refused as its code.
enum class ReadResult { Read, Missing, Refused };

// The whole of path; a link to a regular file is followed. Missing when nothing is there;
// Refused with the reason ("a FIFO, not a regular file", "larger than 64 MiB", the system's
// word for it) for anything else that cannot be read.
Expected<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes);

inline ReadResult HowRead(const Expected<std::string>& read) {
    return static_cast<ReadResult>(read.Result().Code());
}

// path becomes a new regular file holding text: written beside it under another name, then
// renamed over it, so a link there is replaced. Anything but a file or a link at path is
// left alone and refused.
Outcome ReplaceRegularFile(const std::string& path, std::string_view text, mode_t mode = 0666);

// The same for a file written to as it goes: a new empty regular file already stands at path
// when this returns its descriptor (for appending).
Expected<Fd> CreateRegularFile(const std::string& path, mode_t mode);

// "/dev/stdout" and "/dev/stderr", which a user may name for a report or a journal.
bool IsStandardStream(std::string_view path);

// "64 MiB", "1 MiB", "512 KiB", "100 bytes".
std::string SizeText(std::size_t bytes);

}  // namespace vantel
