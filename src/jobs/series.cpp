/*
 * Stores a time series of samples, each either a number or a state text held as an index into a
 * table of distinct texts, in a deque bounded by m_bound that drops its oldest sample when full.
 * Alongside the samples it keeps two lists of summaries, coarse blocks of kBlock samples and fine
 * blocks of kFine samples, aligned to absolute sample numbers (m_first counts the dropped ones)
 * and updated on every push and drop. Decimate and the searches read those summaries to turn a
 * time range into per-column min/max and first/last state without visiting every sample. State
 * texts share a character budget; going over it drops unused texts and then the oldest samples,
 * renumbering what remains. Push keeps times non-decreasing, which every binary search here relies
 * on.
 */
#include "jobs/series.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>

namespace vantel {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The first value sets both bounds; any tells the first from the rest.
void AddNumber(double v, bool& any, double& min, double& max) {
    if (!any) {
        any = true;
        min = max = v;
    } else {
        min = std::min(min, v);
        max = std::max(max, v);
    }
}

// first is set once, by the first state; last follows every state.
void AddState(std::uint32_t index, bool& states, std::uint32_t& first, std::uint32_t& last) {
    if (!states) {
        states = true;
        first = index;
    }
    last = index;
}

// A state sample's value is its text's index; a Column marks numbers in its numbers flag, a Block
// in any.
template <class Summary>
void Add(const Sample& s, Summary& b) {
    if (s.state) {
        AddState(static_cast<std::uint32_t>(s.value), b.states, b.firstState, b.lastState);
    } else if constexpr (std::is_same_v<Summary, Column>) {
        AddNumber(s.value, b.numbers, b.min, b.max);
    } else {
        AddNumber(s.value, b.any, b.min, b.max);
    }
}

// A block's min and max are folded in as two numbers; its first state counts only if the column
// has none yet, and its last state replaces the column's, so blocks must be merged in time order.
template <class Block>
void Merge(const Block& k, Column& c) {
    if (k.any) {
        AddNumber(k.min, c.numbers, c.min, c.max);
        AddNumber(k.max, c.numbers, c.min, c.max);
    }
    if (k.states) {
        AddState(k.firstState, c.states, c.firstState, c.lastState);
        c.lastState = k.lastState;
    }
}

}  // namespace

// bound is raised to at least 1 and the state budget to at least 2 * kMaxStateChars.
Series::Series(std::wstring name, std::size_t bound, std::size_t stateBudget)
    : m_name(std::move(name)), m_bound(std::max<std::size_t>(bound, 1)), m_stateBudget(std::max(stateBudget, kMaxStateChars * 2)) {}

// Once m_first reaches a multiple of kBlock or kFine, every sample of the front block of that size
// has gone.
void Series::DropFront() {
    const Sample& front = m_samples.front();
    if (front.state) --m_stateUses[static_cast<std::size_t>(front.value)];
    m_samples.pop_front();
    ++m_first;
    ++m_dropped;
    // A front block goes once its last sample has; a partly dropped one stays, and is
    // never read whole again since every column starts at a kept sample.
    if (m_first % kBlock == 0) m_blocks.pop_front();
    if (m_first % kFine == 0) m_fine.pop_front();
}

// Texts with no uses left are dropped and the rest renumbered in their old order, e.g. texts {a,
// b, c} with uses {2, 0, 1} become {a, c}; samples and both block lists are rewritten to the new
// numbers.
void Series::CompactStates() {
    constexpr std::uint32_t kGone = 0;  // only a partly dropped front block can still name one
    std::vector<std::uint32_t> renumbered(m_states.size(), kGone);
    std::vector<std::wstring> states;
    std::vector<std::uint32_t> uses;
    m_stateIndex.clear();
    m_stateChars = 0;
    for (std::size_t i = 0; i < m_states.size(); ++i) {
        if (m_stateUses[i] == 0) continue;
        renumbered[i] = static_cast<std::uint32_t>(states.size());
        m_stateIndex.emplace(m_states[i], renumbered[i]);
        m_stateChars += m_states[i].size();
        states.push_back(std::move(m_states[i]));
        uses.push_back(m_stateUses[i]);
    }
    m_states = std::move(states);
    m_stateUses = std::move(uses);
    for (Sample& sample : m_samples) {
        if (sample.state) sample.value = renumbered[static_cast<std::size_t>(sample.value)];
    }
    for (auto* blocks : {&m_blocks, &m_fine}) {
        for (Block& b : *blocks) {
            if (!b.states) continue;
            b.firstState = renumbered[b.firstState];
            b.lastState = renumbered[b.lastState];
        }
    }
}

// Times are raised to the last kept sample's time, so they never go back and the partition_point
// searches stay valid.
void Series::Push(const Sample& in) {
    Sample s = in;
    if (!m_samples.empty()) s.timeMs = std::max(s.timeMs, m_samples.back().timeMs);
    if (m_samples.size() == m_bound) DropFront();
    if (s.state) ++m_stateUses[static_cast<std::size_t>(s.value)];
    // The absolute number of the new sample; a new block starts whenever it is a multiple of the
    // block size, so blocks line up across drops.
    const std::uint64_t index = m_first + m_samples.size();
    m_samples.push_back(s);
    if (index % kBlock == 0) m_blocks.emplace_back();
    if (index % kFine == 0) m_fine.emplace_back();
    Add(s, m_blocks.back());
    Add(s, m_fine.back());
    m_blocks.back().lastTimeMs = m_fine.back().lastTimeMs = s.timeMs;
    if (!s.state) {
        // m_min and m_max are never lowered on a drop, so they cover every number pushed, dropped
        // ones included.
        m_min = m_min ? std::min(*m_min, s.value) : s.value;
        m_max = m_max ? std::max(*m_max, s.value) : s.value;
    }
    ++m_count;
}

void Series::Append(std::int64_t timeMs, double value) {
    // No scale fits an infinity or a NaN: it is shown as what it is, a text.
    if (!std::isfinite(value)) {
        AppendState(timeMs, std::isnan(value) ? L"nan" : value > 0 ? L"inf" : L"-inf");
        return;
    }
    Push(Sample{timeMs, value, false});
}

void Series::AppendState(std::int64_t timeMs, std::wstring_view text) {
    // Texts longer than kMaxStateChars are cut and marked with an ellipsis, so different long
    // texts with the same start share one entry.
    std::wstring key(text.substr(0, kMaxStateChars));
    if (key.size() < text.size()) key += L'\u2026';
    auto it = m_stateIndex.find(key);
    if (it == m_stateIndex.end()) {
        if (m_stateChars + key.size() > m_stateBudget) {
            CompactStates();
            // Then the oldest samples, until half the budget is left: counted first, so
            // the texts are numbered anew only once.
            for (std::size_t chars = m_stateChars; chars + key.size() > m_stateBudget / 2 && !m_samples.empty();) {
                // Copied, since DropFront pops the front sample a reference would point to.
                const Sample front = m_samples.front();
                DropFront();
                const auto index = static_cast<std::size_t>(front.value);
                // The count falls only when a text's last use goes; the second CompactStates then
                // removes those texts.
                if (front.state && m_stateUses[index] == 0) chars -= m_states[index].size();
            }
            CompactStates();
        }
        // The new text's uses start at 0; the Push below raises them to 1.
        it = m_stateIndex.emplace(key, static_cast<std::uint32_t>(m_states.size())).first;
        m_stateChars += key.size();
        m_states.push_back(std::move(key));
        m_stateUses.push_back(0);
    }
    Push(Sample{timeMs, static_cast<double>(it->second), true});
}

// Blanks are trimmed, then sign, digits, an optional fraction and an optional exponent are
// checked; " -1.5e3 " gives -1500, ".5" and "5." are numbers, "1e" and "0x1" are not.
std::optional<double> Series::Number(std::wstring_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    text = text.substr(b, e - b);
    // Checked by hand first: from_chars alone would take "inf", "nan" and hex digits.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    const std::size_t start = i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == L'.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        ++i;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
        const std::size_t expStart = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        if (i == expStart) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;

    // The sign is left out because from_chars takes no leading plus; every remaining character is
    // an ASCII digit, point, e or sign, so narrowing each keeps it.
    const std::string narrow(text.begin() + static_cast<std::ptrdiff_t>(start), text.end());
    double v = 0;
    const auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
    // An out-of-range text such as "1e999" fails here, so it is stored as a state text.
    if (ec != std::errc() || end != narrow.data() + narrow.size()) return std::nullopt;
    return negative ? -v : v;
}

void Series::AppendText(std::int64_t timeMs, std::wstring_view text) {
    if (const std::optional<double> v = Number(text)) {
        Append(timeMs, *v);
    } else {
        AppendState(timeMs, text);
    }
}

std::size_t Series::Size() const { return m_samples.size(); }

const Sample& Series::At(std::size_t i) const { return m_samples[i]; }

// An index past the table gives an empty text.
const std::wstring& Series::StateText(std::uint32_t index) const {
    static const std::wstring kNone;
    return index < m_states.size() ? m_states[index] : kNone;
}

std::wstring Series::Text(const Sample& s) const {
    if (s.state) return StateText(static_cast<std::uint32_t>(s.value));
    char buf[32];
    // to_chars gives the shortest text that reads back as the same double; a failure gives an
    // empty text.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, s.value);
    return ec == std::errc() ? std::wstring(buf, end) : std::wstring();
}

std::optional<double> Series::Min() const { return m_min; }

std::optional<double> Series::Max() const { return m_max; }

// The block first, then within it: a search through all samples would miss the cache at
// nearly every step.
std::size_t Series::LowerBound(std::size_t from, std::int64_t timeMs) const {
    if (from >= m_samples.size()) return m_samples.size();
    const std::uint64_t front = m_first / kBlock;
    const auto block = std::partition_point(m_blocks.begin() + static_cast<std::ptrdiff_t>((m_first + from) / kBlock - front),
                                            m_blocks.end(), [timeMs](const Block& b) { return b.lastTimeMs < timeMs; });
    if (block == m_blocks.end()) return m_samples.size();
    const std::uint64_t start = (front + static_cast<std::uint64_t>(block - m_blocks.begin())) * kBlock;
    // The range inside the block is clamped to kept samples and to from, since a partly dropped
    // front block reaches before m_first.
    const std::size_t lo = std::max<std::size_t>(from, static_cast<std::size_t>(std::max(start, m_first) - m_first));
    const std::size_t hi = std::min<std::size_t>(m_samples.size(), static_cast<std::size_t>(start + kBlock - m_first));
    const auto it = std::partition_point(m_samples.begin() + static_cast<std::ptrdiff_t>(lo),
                                         m_samples.begin() + static_cast<std::ptrdiff_t>(hi),
                                         [timeMs](const Sample& s) { return s.timeMs < timeMs; });
    return static_cast<std::size_t>(it - m_samples.begin());
}

// from and to are absolute sample numbers, multiples of kFine; fine block number minus the front
// one gives its position in m_fine.
void Series::SummarizeFine(std::uint64_t from, std::uint64_t to, Column& c) const {
    const std::uint64_t front = m_first / kFine;
    for (std::uint64_t b = from / kFine; b < to / kFine; ++b) Merge(m_fine[static_cast<std::size_t>(b - front)], c);
}

// The ragged ends sample by sample, then fine blocks up to whole blocks, whole blocks between.
void Series::Summarize(std::size_t from, std::size_t to, Column& c) const {
    if (from >= to) return;
    // any marks a column that holds at least one sample; numbers and states tell which kinds.
    c.any = true;
    const auto scan = [&](std::uint64_t a, std::uint64_t b) {
        for (std::uint64_t i = a; i < b; ++i) Add(m_samples[static_cast<std::size_t>(i - m_first)], c);
    };
    const auto roundUp = [](std::uint64_t i, std::uint64_t n) { return (i + n - 1) / n * n; };
    const std::uint64_t a = m_first + from, b = m_first + to;
    // With kFine 4 and kBlock 16, say, and absolute range 3 to 37: samples 3, fine blocks 4 to 16,
    // block 16 to 32, fine blocks 32 to 36, samples 36.
    const std::uint64_t fineA = roundUp(a, kFine), fineB = b / kFine * kFine;
    if (fineA >= fineB) {
        scan(a, b);
        return;
    }
    scan(a, fineA);
    const std::uint64_t blockA = roundUp(fineA, kBlock), blockB = fineB / kBlock * kBlock;
    if (blockA >= blockB) {
        SummarizeFine(fineA, fineB, c);
    } else {
        SummarizeFine(fineA, blockA, c);
        const std::uint64_t front = m_first / kBlock;
        for (std::uint64_t k = blockA / kBlock; k < blockB / kBlock; ++k) Merge(m_blocks[static_cast<std::size_t>(k - front)], c);
        SummarizeFine(blockB, fineB, c);
    }
    scan(fineB, b);
}

// Walks blocks, then the fine blocks of one, then the samples of one, each in order: the next
// column's start is near, and reading on is cheaper than jumping about a million samples.
std::size_t Series::Forward(std::size_t from, std::int64_t timeMs) const {
    // Gives the same index as LowerBound, but walks forward from from, which costs little when the
    // answer is close.
    if (from >= m_samples.size() || m_samples[from].timeMs >= timeMs) return from;
    std::uint64_t a = m_first + from;
    const std::uint64_t frontBlock = m_first / kBlock, frontFine = m_first / kFine;
    std::uint64_t k = a / kBlock;
    while (k - frontBlock < m_blocks.size() && m_blocks[static_cast<std::size_t>(k - frontBlock)].lastTimeMs < timeMs) ++k;
    if (k - frontBlock == m_blocks.size()) return m_samples.size();
    a = std::max(a, k * kBlock);
    std::uint64_t q = a / kFine;
    while (m_fine[static_cast<std::size_t>(q - frontFine)].lastTimeMs < timeMs) ++q;
    a = std::max(a, q * kFine);
    while (m_samples[static_cast<std::size_t>(a - m_first)].timeMs < timeMs) ++a;
    return static_cast<std::size_t>(a - m_first);
}

std::vector<Column> Series::Decimate(std::int64_t fromMs, std::int64_t toMs, std::size_t columns) const {
    std::vector<Column> out(columns);
    if (columns == 0 || toMs <= fromMs || m_samples.empty()) return out;
    // 128 bits keep span times the column number from overflowing for any int64 range.
    const __int128 span = toMs - fromMs;
    // Column c holds the times t with floor((t - fromMs) * columns / span) == c.
    std::size_t i = LowerBound(0, fromMs);
    for (std::size_t c = 0; c < columns && i < m_samples.size(); ++c) {
        const __int128 num = span * static_cast<__int128>(c + 1);
        // The first time of column c + 1, ceil(span * (c + 1) / columns): for 0 to 10 ms in 4
        // columns, column 0 ends before 3, since 2 * 4 / 10 floors to 0 and 3 * 4 / 10 to 1.
        const auto next = fromMs + static_cast<std::int64_t>((num + columns - 1) / columns);
        const std::size_t j = Forward(i, next);
        // Columns past the last sample, and samples at or after toMs, are left out; they stay
        // default-constructed.
        Summarize(i, j, out[c]);
        i = j;
    }
    return out;
}

std::optional<Sample> Series::Nearest(std::int64_t timeMs) const {
    if (m_samples.empty()) return std::nullopt;
    const std::size_t i = LowerBound(0, timeMs);
    if (i == m_samples.size()) return m_samples.back();
    if (i == 0) return m_samples.front();
    const Sample& before = m_samples[i - 1];
    const Sample& after = m_samples[i];
    // A tie goes to the earlier sample.
    return timeMs - before.timeMs <= after.timeMs - timeMs ? before : after;
}

std::optional<Sample> Series::Before(std::int64_t timeMs) const {
    // The last sample strictly before timeMs; none when the series is empty or starts at or after
    // it.
    const std::size_t i = LowerBound(0, timeMs);
    if (i == 0) return std::nullopt;
    return m_samples[i - 1];
}

}  // namespace vantel
