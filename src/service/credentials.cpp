#include "service/credentials.h"

#include <cctype>

#include "platform/regular_file.h"

namespace vantel::service {

namespace {

// Certificates and tokens are small; anything larger is not one.
constexpr std::size_t kMaxBytes = std::size_t{1} << 20;

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& text, std::string& error) {
    std::string why;
    if (ReadRegularFile(path, kMaxBytes, text, why) == ReadResult::Read) return true;
    error = "cannot read " + path + ": " + why;
    return false;
}

bool ReadTokenFile(const std::string& path, std::string& token, std::string& error) {
    std::string text;
    if (!ReadWholeFile(path, text, error)) return false;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    if (text.empty()) {
        error = path + " holds no token";
        return false;
    }
    token = std::move(text);
    return true;
}

}  // namespace vantel::service
