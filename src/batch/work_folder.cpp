/*
 * Builds the environment a checked run gets and checks that a script's headers keep every path
 * they name inside the run's work folder. EnvironmentWith copies the process environment, leaves
 * out each name it is given, and with clean also drops the caller's VANTEL_ settings other than
 * the link credentials; it then appends every change that has a value. Confinement checks the args
 * headers, then the env headers, then the absent headers, and reports only the first header line
 * that reaches out. SetIn edits one name in a list already built.
 */
#include "batch/work_folder.h"

#include <filesystem>

#include "platform/regular_file.h"

// The POSIX process environment, a null-terminated array of "NAME=value" strings, read by
// EnvironmentWith.
extern char** environ;

namespace vantel::batch {
namespace fs = std::filesystem;
namespace {

// The caller's settings a run keeps under --check: it needs them to reach a controller.
bool KeptFromCaller(std::string_view name) { return name == "VANTEL_LINK_TOKEN_FILE" || name == "VANTEL_LINK_CA"; }

// A setting that names a file or a folder a run writes or reads for itself.
bool IsPathSetting(std::string_view name) {
    // Tested first because VANTEL_LINK_TOKEN_FILE ends in _FILE and would otherwise be taken for a
    // path the run owns.
    if (KeptFromCaller(name)) return false;
    if (name == "HOME" || name == "TMPDIR" || name.starts_with("XDG_")) return true;
    // For example VANTEL_JOURNAL_DIR or a name ending in REGISTRY counts, while VANTEL_TRACE does
    // not.
    return name.starts_with("VANTEL_") &&
           (name.ends_with("_DIR") || name.ends_with("_FILE") || name.ends_with("_PATH") || name.ends_with("REGISTRY"));
}

// Whether path stays in workdir: relative without climbing out of it, or absolute below it.
// An empty path stands for a default elsewhere.
bool Inside(const std::string& path, const std::string& workdir) {
    // Counted as outside, so Confinement refuses an empty value rather than letting it fall back
    // to a default.
    if (path.empty()) return false;
    const fs::path base = fs::path(workdir).lexically_normal();
    const fs::path p(path);
    // A relative path is joined to workdir first, and the test works on the path text alone. For
    // workdir /w and "a/../../x", the normalized path is /x and rel is "../x", so it is outside.
    // The folder itself gives ".", which counts as inside.
    const fs::path rel = (p.is_absolute() ? p : base / p).lexically_normal().lexically_relative(base);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes, bool clean) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // An entry with no '=' makes find return npos, so the whole entry is taken as the name.
        const std::string name(entry.substr(0, entry.find('=')));
        if (clean && name.starts_with("VANTEL_") && !KeptFromCaller(name)) continue;
        // Every name in changes is dropped here and added back below only when its value is not
        // empty, so an empty value removes the name.
        if (!changes.contains(name)) env.emplace_back(entry);
    }
    for (const auto& [name, value] : changes) {
        // The map's order puts the appended settings in name order after the inherited ones.
        if (!value.empty()) env.push_back(name + "=" + value);
    }
    return env;
}

Outcome Confinement(const script::ScriptHeader& header, const std::string& workdir) {
    const auto at = [](int line, const std::string& what) { return Outcome::Failed("line " + std::to_string(line) + ": " + what); };
    constexpr std::string_view kOutside = " is outside the run's work folder";
    for (std::size_t i = 0; i < header.args.size(); ++i) {
        const std::string& word = header.args[i];
        for (const std::string_view option : {"--journal", "--registry", "--watch-csv"}) {
            std::string value;
            // Both "--journal path" and "--journal=path" are accepted. An option given as the last
            // word, with no value after it, matches neither form and is skipped.
            if (word == option && i + 1 < header.args.size()) {
                value = header.args[i + 1];
            } else if (word.starts_with(std::string(option) + "=")) {
                value = word.substr(option.size() + 1);
            } else {
                continue;
            }
            const std::string path = script::ExpandWorkdir(value, workdir);
            // A value that IsStandardStream accepts may stand for a journal or the watch CSV, but
            // a registry is always checked as a path.
            if (option != "--registry" && IsStandardStream(path)) continue;
            if (!Inside(path, workdir)) {
                return at(header.argLines[i], "# args: " + std::string(option) + " " + value + std::string(kOutside));
            }
        }
    }
    for (std::size_t i = 0; i < header.env.size(); ++i) {
        std::string name, value;
        bool unset = false;
        script::SplitEnvWord(header.env[i], name, value, unset);
        if (!IsPathSetting(name)) continue;
        // Unsetting a path setting, or setting it to empty, would leave the program to pick its
        // own place outside the folder.
        if (unset || value.empty()) {
            return at(header.envLines[i], "# env: " + header.env[i] + " would leave the run's work folder");
        }
        // A list of folders, as XDG_DATA_DIRS: each of them.
        const std::string expanded = script::ExpandWorkdir(value, workdir);
        std::vector<std::string> paths{expanded};
        // The value is split at every colon, so "a:b" gives "a" and "b". A trailing colon, as in
        // "a:", adds an empty path, which Inside refuses.
        if (name.ends_with("_DIRS")) {
            paths.clear();
            std::size_t from = 0;
            for (std::size_t colon; (colon = expanded.find(':', from)) != std::string::npos; from = colon + 1)
                paths.push_back(expanded.substr(from, colon - from));
            paths.push_back(expanded.substr(from));
        }
        for (const std::string& path : paths) {
            if (!Inside(path, workdir)) return at(header.envLines[i], "# env: " + header.env[i] + std::string(kOutside));
        }
    }
    for (std::size_t i = 0; i < header.absent.size(); ++i) {
        if (!Inside(script::ExpandWorkdir(header.absent[i], workdir), workdir)) {
            return at(header.absentLines[i], "# absent: " + header.absent[i] + std::string(kOutside));
        }
    }
    // An empty Outcome means no header reaches out of the folder.
    return {};
}

void SetIn(std::vector<std::string>& env, const std::string& name, const std::string* value) {
    // The match includes the '=', so removing HOME leaves HOMEPATH alone. Every entry for the name
    // is removed, not only the first.
    std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(name + "="); });
    if (value != nullptr) env.push_back(name + "=" + *value);
}

}  // namespace vantel::batch
