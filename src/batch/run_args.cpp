/*
 * Reads run options from the command line or a script's "# args:" into a RunArgs, and writes them
 * back out as words for a child run. IsRunOption checks a name against kRunOptions. TakeRunOption
 * sets one RunArgs field per item. Words turns a filled RunArgs into "--name=value" words and
 * makes file paths absolute, so a child started in another folder still opens the same files.
 */
#include "batch/run_args.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "remote/remote_link.h"

namespace vantel::batch {

bool IsRunOption(std::string_view name) {
    return std::any_of(std::begin(kRunOptions), std::end(kRunOptions), [&](const auto& o) { return o.name == name; });
}

Outcome TakeRunOption(const cli::Item& item, RunArgs& run) {
    const std::optional<std::string>& value = item.value;
    const auto bad = [](std::string why) { return Outcome::Failed(std::move(why)); };
    const std::string_view name = item.name;
    struct FileOption {
        std::string_view name;
        // A pointer to a member lets each table row name the RunArgs field it sets, so all five
        // file options share one branch.
        std::optional<std::string> RunArgs::*field;
        std::string_view what;
    };
    static constexpr FileOption kFiles[] = {{"--journal", &RunArgs::journal, "a file"},
                                            {"--watch-csv", &RunArgs::watchCsv, "a file"},
                                            {"--registry", &RunArgs::registry, "a store file"},
                                            {"--token-file", &RunArgs::tokenFile, "a file"},
                                            {"--ca", &RunArgs::ca, "a file"}};
    const auto file = std::find_if(std::begin(kFiles), std::end(kFiles), [&](const FileOption& f) { return f.name == name; });
    if (file != std::end(kFiles)) {
        // A file option with no value or an empty value is rejected, e.g. "--ca needs a file".
        if (!value || value->empty()) return bad(std::string(name) + " needs " + std::string(file->what));
        // The path is stored as given; it is made absolute only in Words.
        run.*file->field = value;
    } else if (name == "--trace") {
        run.trace = true;
    } else if (name == "--link") {
        // Unlike the file options, an empty --link value gets past this check and is then reported
        // as an unknown link.
        if (!value) return bad("--link needs sim, script, unix:PATH or tcp:HOST:PORT");
        if (*value == "sim") {
            run.link = LinkKind::Sim;
        } else if (*value == "script") {
            run.link = LinkKind::Script;
        } else if (value->starts_with("unix:") || value->starts_with("tcp:")) {
            // The endpoint is parsed only to reject a malformed one; the raw text is what is kept.
            const Expected<remote::Endpoint> endpoint = remote::ParseEndpoint(*value);
            if (!endpoint) return bad("--link " + endpoint.Why());
            run.link = LinkKind::Remote;
            run.endpoint = *value;
        } else {
            return bad("unknown link \"" + *value + "\"");
        }
    }
    // A name that matches none of the branches leaves run unchanged and still returns success.
    return {};
}

std::vector<std::string> Words(const RunArgs& run) {
    std::vector<std::string> words;
    const auto absolute = [](const std::string& path) { return std::filesystem::absolute(path).string(); };
    if (run.link == LinkKind::Remote) {
        // Only a unix: endpoint holds a path. substr(5) drops "unix:" so that path can be made
        // absolute, and "unix:ctl.sock" run from /work gives "--link=unix:/work/ctl.sock". A tcp:
        // endpoint passes through unchanged.
        words.push_back("--link=" + (run.endpoint.starts_with("unix:") ? "unix:" + absolute(run.endpoint.substr(5))
                                                                        : run.endpoint));
    } else if (run.link) {
        words.push_back(*run.link == LinkKind::Sim ? "--link=sim" : "--link=script");
    }
    if (run.tokenFile) words.push_back("--token-file=" + absolute(*run.tokenFile));
    if (run.ca) words.push_back("--ca=" + absolute(*run.ca));
    if (run.trace) words.push_back("--trace");
    if (run.journal) words.push_back("--journal=" + absolute(*run.journal));
    if (run.watchCsv) words.push_back("--watch-csv=" + absolute(*run.watchCsv));
    if (run.registry) words.push_back("--registry=" + absolute(*run.registry));
    return words;
}

}  // namespace vantel::batch
