/*
 * Reads credential files through ReadRegularFile, capped at 1 MiB, with any failure naming the
 * path; tokens also lose trailing white space.
 */
#include "service/credentials.h"

#include <cctype>

#include "platform/regular_file.h"

namespace vantel::service {

namespace {

// Certificates and tokens are small; anything larger is not one.
constexpr std::size_t kMaxBytes = std::size_t{1} << 20;

}  // namespace

Expected<std::string> ReadWholeFile(const std::string& path) {
    Expected<std::string> text = ReadRegularFile(path, kMaxBytes);
    if (!text) return Outcome::Failed("cannot read " + path + ": " + text.Why());
    return text;
}

Expected<std::string> ReadTokenFile(const std::string& path) {
    Expected<std::string> text = ReadWholeFile(path);
    if (!text) return text;
    while (!text->empty() && std::isspace(static_cast<unsigned char>(text->back()))) text->pop_back();
    if (text->empty()) return Outcome::Failed(path + " holds no token");
    return text;
}

}  // namespace vantel::service
