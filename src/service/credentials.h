// The files both ends read their credentials from, read alike on both.
#pragma once
#include <string>

#include "platform/outcome.h"

namespace vantel::service {

// A whole file (a certificate, a key).
Expected<std::string> ReadWholeFile(const std::string& path);
// A bearer token: the file without trailing white space; refused when it cannot be read or
// holds none.
Expected<std::string> ReadTokenFile(const std::string& path);

}  // namespace vantel::service
