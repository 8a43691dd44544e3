// A watched source's samples over time, bounded, and what a plot needs of them: the smallest
// and largest value in each pixel column, found without reading every sample.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantel {

// One sample: a number, or a state (a value that is no number, "#T1", "TRUE").
struct Sample {
    std::int64_t timeMs = 0;  // wall clock, milliseconds since the Unix epoch
    double value = 0;         // the number; for a state, the index of its text (StateText)
    bool state = false;
};

// The smallest and largest value of the samples in one pixel column; empty when none fell
// there. A column that holds states has them in firstState..lastState (indices), in order.
// min and max are of the numbers only: numbers says there were any.
struct Column {
    bool any = false;
    bool numbers = false;
    double min = 0, max = 0;
    bool states = false;
    std::uint32_t firstState = 0, lastState = 0;
};

class Series {
public:
    // Samples kept at the most; past it the oldest go.
    static constexpr std::size_t kDefaultBound = 1'000'000;
    // Characters of one state text kept (a longer one is cut, and ends in "…"), and of all
    // state texts of the kept samples: a text that changes with every sample (a clock)
    // would otherwise keep every text it ever had. Past the budget, the texts of dropped
    // samples go, and then the oldest samples until half of it is left.
    static constexpr std::size_t kMaxStateChars = 1024;
    static constexpr std::size_t kDefaultStateBudget = 8u << 20;

    explicit Series(std::wstring name, std::size_t bound = kDefaultBound, std::size_t stateBudget = kDefaultStateBudget);

    const std::wstring& Name() const { return m_name; }

    // Times must not go back; a sample older than the last is taken at the last one's time.
    void Append(std::int64_t timeMs, double value);
    // A value that is no number: kept as a state, its text once.
    void AppendState(std::int64_t timeMs, std::wstring_view text);
    // The text as a number ("12", "-3.5", " 7 "), or nothing ("#T1", "TRUE", "1.5.2", "").
    static std::optional<double> Number(std::wstring_view text);
    // Number() when it is one, else a state.
    void AppendText(std::int64_t timeMs, std::wstring_view text);

    std::size_t Size() const;
    const Sample& At(std::size_t i) const;  // 0 is the oldest kept
    std::uint64_t Dropped() const { return m_dropped; }
    std::size_t Bound() const { return m_bound; }
    const std::wstring& StateText(std::uint32_t index) const;
    // Distinct state texts held: those of the kept samples, and of some dropped since.
    std::size_t StateCount() const { return m_states.size(); }
    // Characters of the state texts held.
    std::size_t StateChars() const { return m_stateChars; }
    // The text a sample shows: the number as the controller wrote it, or the state.
    std::wstring Text(const Sample& s) const;

    // Numbers seen, for the table (nothing while the series holds none).
    std::optional<double> Min() const;
    std::optional<double> Max() const;
    // Values appended in all (also those dropped since).
    std::uint64_t Count() const { return m_count; }

    // columns equal slices of [fromMs, toMs): min and max of each. Reads O(columns + blocks),
    // not every sample, so a million samples redraw in a few milliseconds.
    std::vector<Column> Decimate(std::int64_t fromMs, std::int64_t toMs, std::size_t columns) const;
    // The sample nearest to timeMs (for the hover), or nothing when the series is empty.
    std::optional<Sample> Nearest(std::int64_t timeMs) const;
    // The last sample earlier than timeMs: the value that still holds at timeMs.
    std::optional<Sample> Before(std::int64_t timeMs) const;

private:
    // Min and max of kBlock consecutive numbers, and the first and last state among them, so
    // a wide column reads blocks, not samples. Fine blocks of kFine do the same for a
    // column's ragged ends.
    struct Block {
        bool any = false;
        double min = 0, max = 0;
        bool states = false;
        std::uint32_t firstState = 0, lastState = 0;
        std::int64_t lastTimeMs = 0;  // so a search by time reads blocks before samples
    };
    static constexpr std::size_t kBlock = 256;
    static constexpr std::size_t kFine = 16;

    void Push(const Sample& s);
    void DropFront();
    // The state texts no kept sample shows go, the others are numbered anew in their order.
    void CompactStates();
    void Summarize(std::size_t from, std::size_t to, Column& c) const;  // by position in m_samples
    void SummarizeFine(std::uint64_t from, std::uint64_t to, Column& c) const;  // absolute, whole fine blocks
    std::size_t LowerBound(std::size_t from, std::int64_t timeMs) const;
    std::size_t Forward(std::size_t from, std::int64_t timeMs) const;  // LowerBound, reading in order

    std::wstring m_name;
    std::size_t m_bound;
    std::deque<Sample> m_samples;
    std::deque<Block> m_blocks;      // of m_samples, by absolute index / kBlock
    std::deque<Block> m_fine;        // likewise by absolute index / kFine
    std::uint64_t m_first = 0;       // absolute index of m_samples.front()
    std::uint64_t m_dropped = 0;
    std::uint64_t m_count = 0;
    std::vector<std::wstring> m_states;
    std::vector<std::uint32_t> m_stateUses;  // kept samples that show each state
    std::unordered_map<std::wstring, std::uint32_t> m_stateIndex;
    std::size_t m_stateBudget;
    std::size_t m_stateChars = 0;
    std::optional<double> m_min, m_max;
};

// An event on the time axis: a command the user ran, a message, an operator key.
struct Mark {
    std::int64_t timeMs = 0;
    std::wstring text;  // what the hover names
};

}  // namespace vantel
