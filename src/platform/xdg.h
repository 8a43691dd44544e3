// The XDG base directories, read in this one place.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace vantel {

using EnvReader = std::function<const char*(const char*)>;

// $variable (XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_DATA_HOME...) when it is an absolute path,
// since the base directory rules make a relative one invalid; else the home folder followed by
// underHome (".config"); empty when there is no home folder either. The home folder is $HOME,
// else the account's own (a service may start without HOME).
std::string XdgHome(const char* variable, std::string_view underHome, const EnvReader& env = {});

}  // namespace vantel
