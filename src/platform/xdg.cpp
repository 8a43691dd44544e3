/*
 * Finds an XDG base directory: the variable when it holds an absolute path, otherwise a folder
 * under $HOME or under the account's home from the password database.
 */
#include "platform/xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vantel {

std::string XdgHome(const char* variable, std::string_view underHome, const EnvReader& env) {
    // An empty env reader falls back to the process environment.
    const auto get = [&](const char* name) { return env ? env(name) : std::getenv(name); };
    if (const char* dir = get(variable); dir != nullptr && dir[0] == '/') return dir;
    std::string home;
    if (const char* dir = get("HOME"); dir != nullptr && dir[0] != '\0') {
        home = dir;
    } else {
        struct passwd pw {};
        struct passwd* found = nullptr;
        std::vector<char> buf(16384);
        // If the lookup fails, home stays empty and the result is empty.
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir) home = pw.pw_dir;
    }
    if (home.empty()) return {};
    return home + "/" + std::string(underHome);
}

}  // namespace vantel
