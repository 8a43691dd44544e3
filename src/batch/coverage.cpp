/*
 * Counts which commands and notification types the regression runs exercised, by reading JSON
 * Lines journals into a Coverage. It turns those counts into a JSON report, or a short summary
 * against the full catalogue and type list. CountJournal streams a file in 64 KiB blocks, cuts it
 * into lines and hands each complete line to CountLine. CoverageMerge adds up reports from other
 * runs, checking each report whole for shape, duplicates, overflow and size before any of its
 * counts reach the merged tables. A refused report therefore leaves the merge as it was.
 */
#include "batch/coverage.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "commands/catalogue.h"
#include "commands/hints.h"
#include "link/plexa_types.h"
#include "platform/text.h"

namespace vantel::batch {
namespace {

using json = nlohmann::ordered_json;

// A report's own mark and the version of its layout.
constexpr char kMark[] = "vantel_coverage";
// A report whose mark holds any other number is refused by CoverageMerge::Add.
constexpr int kVersion = 1;

// A command or notification entry is short; a longer line is a box text, never counted.
constexpr std::size_t kMaxCountedLine = 1 << 20;
// Far beyond the catalogue and the type list, so that a report cannot make a merge hold much.
constexpr std::size_t kMaxReportRows = 100'000;

// Adds one to the command or type count of a single journal line. A line is ignored when it is not
// valid JSON, lacks a string kind, or has a key that is not an integer within 32-bit range.
void CountLine(std::string_view line, Coverage& coverage) {
    // Most lines are neither kind: not worth parsing.
    const bool command = line.find(R"("kind":"command")") != std::string_view::npos;
    if (!command && line.find(R"("kind":"notification")") == std::string_view::npos) return;
    // Parsing with exceptions off yields a discarded value for bad JSON, which then fails the
    // object test below.
    const json entry = json::parse(line, nullptr, false);
    if (!entry.is_object()) return;
    const auto kind = entry.find("kind");
    if (kind == entry.end() || !kind->is_string()) return;
    // A line that only mentions one of the kinds inside some other value passes the substring
    // filter, but stops here when its own kind is neither.
    const char* key = *kind == "command" ? "id" : *kind == "notification" ? "type" : nullptr;
    if (key == nullptr) return;
    const auto value = entry.find(key);
    if (value == entry.end() || !value->is_number_integer()) return;
    const std::int64_t n = value->get<std::int64_t>();
    // Checked before narrowing, so a huge id cannot wrap into a real one.
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) return;
    if (*kind == "command") {
        ++coverage.commands[static_cast<int>(n)];
    } else {
        ++coverage.types[static_cast<std::int32_t>(n)];
    }
}

bool Listed(const CommandRow& row) {
    return row.kind == RowKind::Item || row.kind == RowKind::Button || row.kind == RowKind::Hidden;
}

// Gives zero for a key that was never counted, so reports list unused commands and types too; it
// serves both count maps.
std::uint64_t CountOf(const auto& map, auto key) {
    const auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
}

// a + b, false when it would not fit.
bool Sum(std::uint64_t& a, std::uint64_t b) {
    // Tests against the headroom instead of adding first, e.g. a = max - 1 and b = 2 is refused,
    // since max - 2 < a.
    if (a > std::numeric_limits<std::uint64_t>::max() - b) return false;
    a += b;
    return true;
}

}  // namespace

// Unlike CoverageMerge::Add, this has no overflow check: counts are added as they are.
void Coverage::Add(const Coverage& other) {
    runs += other.runs;
    for (const auto& [id, n] : other.commands) commands[id] += n;
    for (const auto& [type, n] : other.types) types[type] += n;
}

Outcome CountJournal(const std::string& path, Coverage& coverage) {
    // O_NOFOLLOW refuses a symbolic link as the final component, and O_NONBLOCK keeps open from
    // waiting on a FIFO. The fstat test then turns away anything that is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A missing journal still counts as one run, with no entries.
        if (errno == ENOENT) {
            ++coverage.runs;
            return {};
        }
        return Outcome::Failed(path + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Outcome::Failed(path + ": not a regular file");
    }
    // Counts gather in a local Coverage and join the caller's only after the whole file is read,
    // so a read error adds nothing, not even the run.
    Coverage run;
    run.runs = 1;
    std::string line;
    bool tooLong = false;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Outcome failed = Outcome::Failed(path + ": " + std::strerror(errno));
            ::close(fd);
            return failed;
        }
        if (n == 0) break;
        // A line can span blocks, so pieces accumulate in line until a line feed ends it.
        for (std::string_view rest(buf, static_cast<std::size_t>(n)); !rest.empty();) {
            const std::size_t end = rest.find('\n');
            const std::string_view piece = rest.substr(0, end);
            // Once a line passes kMaxCountedLine it is dropped. tooLong stays set through further
            // blocks until that line's line feed, where it resets for the next line.
            if (!tooLong && line.size() + piece.size() <= kMaxCountedLine) {
                line += piece;
            } else {
                tooLong = true;
                line.clear();
            }
            // With no line feed in the rest of this block, the partial line is kept and more is
            // read.
            if (end == std::string_view::npos) break;
            if (!tooLong) CountLine(line, run);
            line.clear();
            tooLong = false;
            rest.remove_prefix(end + 1);
        }
    }
    ::close(fd);
    // A last line without its line feed was cut short by a kill: not an entry to count.
    coverage.Add(run);
    return {};
}

// Lists every listed catalogue command and every named notification type with its count, zeros
// included; ordered_json keeps the mark as the first key.
std::string CoverageReport(const Coverage& coverage) {
    const CommandRows rows = Catalogue();
    json commands = json::array(), types = json::array();
    for (const CommandRow& row : rows) {
        if (!Listed(row)) continue;
        commands.push_back(
            {{"id", row.id}, {"path", ToUtf8(hint::ScriptPlace(rows, row))}, {"count", CountOf(coverage.commands, row.id)}});
    }
    // Type order follows kNotifyTypeNames, and counts for types missing from that list are left
    // out of the report.
    for (const auto& [type, name] : link::kNotifyTypeNames) {
        const auto number = static_cast<std::int32_t>(type);
        types.push_back({{"type", number}, {"name", std::string(name)}, {"count", CountOf(coverage.types, number)}});
    }
    const json report = {{kMark, kVersion}, {"runs", coverage.runs}, {"commands", commands}, {"notification_types", types}};
    return report.dump(2) + "\n";
}

// The type denominator is the size of kNotifyTypeNames; the command denominator is the number of
// listed catalogue rows.
std::string CoverageSummary(const Coverage& coverage) {
    std::size_t commands = 0, usedCommands = 0, usedTypes = 0;
    for (const CommandRow& row : Catalogue()) {
        if (!Listed(row)) continue;
        ++commands;
        if (CountOf(coverage.commands, row.id) > 0) ++usedCommands;
    }
    for (const auto& [type, name] : link::kNotifyTypeNames) {
        if (CountOf(coverage.types, static_cast<std::int32_t>(type)) > 0) ++usedTypes;
    }
    return "commands " + std::to_string(usedCommands) + "/" + std::to_string(commands) + ", notification types " +
           std::to_string(usedTypes) + "/" + std::to_string(std::size(link::kNotifyTypeNames));
}

Outcome CoverageMerge::Add(std::string_view text) {
    // Parsed without exceptions, so text that is not JSON shows up as a discarded value.
    const json report = json::parse(text, nullptr, false);
    const auto no = [](const std::string& why) { return Outcome::Failed("not a coverage report: " + why); };
    if (report.is_discarded()) return no("no JSON");
    if (!report.is_object() || !report.contains(kMark)) return no(std::string("no \"") + kMark + "\" mark");
    // Only the exact version number is accepted.
    if (report[kMark] != kVersion) return no("of another version (" + report[kMark].dump() + ")");
    const auto count = [](const json& object, const char* key) {
        const auto it = object.find(key);
        // nlohmann stores non-negative integers as unsigned, so negative or fractional counts are
        // refused here.
        return it != object.end() && it->is_number_unsigned() ? std::optional<std::uint64_t>(it->get<std::uint64_t>())
                                                               : std::nullopt;
    };
    const std::optional<std::uint64_t> runs = count(report, "runs");
    if (!runs) return no("\"runs\" is no count");
    // Checked whole before anything is added.
    struct Row {
        std::int64_t key;
        std::string name;
        std::uint64_t count;
    };
    std::vector<Row> commands, types;
    // Validates one list into out. Any bad entry, duplicate key or excess length fails the whole
    // report before anything is merged.
    const auto rows = [&](const char* list, const char* key, const char* nameKey, std::vector<Row>& out) {
        const auto it = report.find(list);
        if (it == report.end() || !it->is_array()) {
            return Outcome::Failed(std::string("\"") + list + "\" is no list");
        }
        if (it->size() > kMaxReportRows) {
            return Outcome::Failed(std::string("\"") + list + "\" has more than " + std::to_string(kMaxReportRows) + " entries");
        }
        // Within one report each key may appear once; a duplicate would otherwise be summed twice.
        std::map<std::int64_t, bool> seen;
        for (const json& entry : *it) {
            const auto k = entry.is_object() ? entry.find(key) : entry.end();
            const auto name = entry.is_object() ? entry.find(nameKey) : entry.end();
            const std::optional<std::uint64_t> n = entry.is_object() ? count(entry, "count") : std::nullopt;
            if (k == entry.end() || !k->is_number_integer() || name == entry.end() || !name->is_string() || !n) {
                return Outcome::Failed(std::string("an entry of \"") + list + "\" is not {\"" + key + "\", \"" + nameKey + "\", \"count\"}");
            }
            if (seen[k->get<std::int64_t>()]) {
                return Outcome::Failed(std::string("\"") + list + "\" has " + key + " " + k->dump() + " twice");
            }
            seen[k->get<std::int64_t>()] = true;
            out.push_back({k->get<std::int64_t>(), name->get<std::string>(), *n});
        }
        return Outcome{};
    };
    Outcome listed = rows("commands", "id", "path", commands);
    if (listed) listed = rows("notification_types", "type", "name", types);
    if (!listed) return no(listed.Why());
    // Sums that would overflow refuse the whole report.
    std::uint64_t sumRuns = m_runs;
    // Overflow is tested on a copy of the sum; m_runs itself changes only after every check
    // passes.
    if (!Sum(sumRuns, *runs)) return no("counts too large to add");
    // Keys are unique within each list, so testing each row against the table alone covers every
    // sum this report would make.
    const auto fits = [](const Table& table, const std::vector<Row>& add) {
        for (const Row& r : add) {
            const auto at = table.index.find(r.key);
            std::uint64_t n = at == table.index.end() ? 0 : table.rows[at->second].second.count;
            if (!Sum(n, r.count)) return false;
        }
        return true;
    };
    if (!fits(m_commands, commands) || !fits(m_types, types)) return no("counts too large to add");
    // Also bounds the merged tables, counting every row of this report as new even when its key is
    // already there.
    if (m_commands.rows.size() + commands.size() > kMaxReportRows || m_types.rows.size() + types.size() > kMaxReportRows)
        return no("too many entries in all");
    const auto add = [](Table& table, const std::vector<Row>& rows) {
        for (const Row& r : rows) {
            // try_emplace records the index the row would get. For a key already present only the
            // count grows, and the first report's name stays.
            const auto [at, fresh] = table.index.try_emplace(r.key, table.rows.size());
            if (fresh) {
                table.rows.push_back({r.key, {r.name, r.count}});
            } else {
                table.rows[at->second].second.count += r.count;
            }
        }
    };
    // These are the only writes to the merge, reached only after every check above.
    m_runs = sumRuns;
    add(m_commands, commands);
    add(m_types, types);
    return {};
}

// Rows come out in the order their keys were first seen, in the layout CoverageReport writes with
// the mark first, so the result can be merged again.
std::string CoverageMerge::Report() const {
    json commands = json::array(), types = json::array();
    for (const auto& [id, c] : m_commands.rows) commands.push_back({{"id", id}, {"path", c.name}, {"count", c.count}});
    for (const auto& [type, c] : m_types.rows) types.push_back({{"type", type}, {"name", c.name}, {"count", c.count}});
    const json report = {{kMark, kVersion}, {"runs", m_runs}, {"commands", commands}, {"notification_types", types}};
    return report.dump(2) + "\n";
}

}  // namespace vantel::batch
