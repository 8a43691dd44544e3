// A case's run folder under --check: the environment a run gets, and the headers that would
// let a script reach out of its folder.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/outcome.h"
#include "script/script.h"

namespace vantel::batch {

// The environment with these names set (or, with an empty value, removed); without the
// caller's own VANTEL_ settings when clean.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes, bool clean);

// Why a script's headers would reach out of its work folder, naming the header line.
// Options given on the command line are the user's and not asked.
Outcome Confinement(const script::ScriptHeader& header, const std::string& workdir);

// env with name set to value, or removed when value is null.
void SetIn(std::vector<std::string>& env, const std::string& name, const std::string* value);

}  // namespace vantel::batch
