// Why the user store or a file failed, in the windows' words. The system's own reason, which
// is English, goes to standard error beside them.
#pragma once
#include <string>

namespace vantel {

// After a call on the user store returned false.
std::wstring StoreFailure();
// A file (or folder) that cannot be written.
std::wstring FileFailure(const std::string& path, bool diskFull);

}  // namespace vantel
