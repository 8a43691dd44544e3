// The options of one run of vantel-batch, which a script's "# args:" may give too.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/runner.h"
#include "platform/cli.h"
#include "platform/outcome.h"

namespace vantel::batch {

// The options of one run, from the command line or a script's "# args:".
struct RunArgs {
    std::optional<LinkKind> link;
    std::string endpoint;  // LinkKind::Remote
    std::optional<std::string> tokenFile, ca;
    bool trace = false;
    std::optional<std::string> journal;
    std::optional<std::string> registry;
    std::optional<std::string> watchCsv;
};

// The options of one run, also the ones a script's "# args:" may give.
inline constexpr cli::Option kRunOptions[] = {
    {"--link", cli::Takes::Value},    {"--token-file", cli::Takes::Value}, {"--ca", cli::Takes::Value},
    {"--trace"},                      {"--journal", cli::Takes::Value},    {"--registry", cli::Takes::Value},
    {"--watch-csv", cli::Takes::Value},
};

bool IsRunOption(std::string_view name);

// A run option with its value into run.
Outcome TakeRunOption(const cli::Item& item, RunArgs& run);

// The same options as words, for a child run in another folder: files stay where the
// caller meant them.
std::vector<std::string> Words(const RunArgs& run);

}  // namespace vantel::batch
