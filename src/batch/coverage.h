// What a regression run exercised: which commands the scripts chose and which notification
// types reached the console, read from the journals of the runs and kept as a JSON report
// that reports of other runs (shards, other folders) can be added to.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/outcome.h"

namespace vantel::batch {

struct Coverage {
    std::uint64_t runs = 0;                        // the scripts whose journals were read
    std::map<int, std::uint64_t> commands;         // command id -> times chosen
    std::map<std::int32_t, std::uint64_t> types;   // notification type -> times handled

    void Add(const Coverage& other);
};

// Counts the command and notification entries of a JSON Lines journal into coverage (one
// run). A missing file counts as an empty journal (the run ended before its console
// started); lines that are no journal entries, or longer than a bound, are passed over.
// Failed when the file is there but cannot be read.
Outcome CountJournal(const std::string& path, Coverage& coverage);

// The report: every command of the catalogue with its place and count, every notification
// type with its name and count, zeros included.
std::string CoverageReport(const Coverage& coverage);

// "commands 37/162, notification types 9/15": those with a count above zero, of all.
std::string CoverageSummary(const Coverage& coverage);

// Reports added up: counts summed by command id and by type, places and names taken from the
// first report that has them.
class CoverageMerge {
public:
    // Failed when text is no such report; nothing of it is added then.
    Outcome Add(std::string_view text);
    std::string Report() const;

private:
    struct Count {
        std::string name;
        std::uint64_t count = 0;
    };
    std::uint64_t m_runs = 0;
    // In the order first seen, so a merged report reads as its first one does.
    struct Table {
        std::vector<std::pair<std::int64_t, Count>> rows;
        std::map<std::int64_t, std::size_t> index;
    };
    Table m_commands, m_types;
};

}  // namespace vantel::batch
