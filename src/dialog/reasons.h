// Why the user store or a file failed, in the windows' words. The system's own reason, which
// is English, goes to standard error beside them.
#pragma once
#include <string>

#include "platform/outcome.h"

namespace vantel {

// A call on the user store that failed.
std::wstring StoreFailure(const Outcome& failed);
// A file (or folder) that cannot be written.
std::wstring FileFailure(const std::string& path, bool diskFull);

}  // namespace vantel
