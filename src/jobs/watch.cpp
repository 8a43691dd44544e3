/*
 * Keeps the watched sources, controller variables and named streams, and feeds each one's readings
 * into its Series. A variable is subscribed through the host first; when that is refused, or the
 * subscription gives no value, it is polled every period by Tick. Notifications are routed by job
 * handle: an entry's job delivers values, while a job that EndJob ended is remembered in m_ended
 * until its end arrives, so its result is fetched and dropped. Changes reach observers through
 * Tell, and WatchCsv flattens all kept samples, sorted by time, into CSV.
 */
#include "jobs/watch.h"

#include <algorithm>
#include <ctime>
#include <cwctype>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "platform/text.h"
#include "platform/translate.h"

namespace vantel {
namespace {

// The stream names Parse recognizes case-blind and Text writes back; any other text is read as a
// variable name or as path:name.
constexpr std::pair<WatchSource::Kind, std::wstring_view> kStreams[] = {
    {WatchSource::Kind::Mouse6D, L"6D"},         {WatchSource::Kind::KeySwitch, L"KeySwitch"},
    {WatchSource::Kind::Progress, L"Progress"},  {WatchSource::Kind::Keys, L"Keys"},
    {WatchSource::Kind::Messages, L"Messages"},
};

// Space, every control character below it, DEL and the C1 controls count as blank; Parse refuses a
// text holding any of them.
bool Blank(wchar_t c) { return c <= L' ' || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

// The controller's names are case-blind.
bool SameName(std::wstring_view a, std::wstring_view b) {
    // Equal length is checked first, then each character pair after towupper, so "keyswitch"
    // matches "KeySwitch".
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(x) == std::towupper(y);
           });
}

}  // namespace

std::optional<WatchSource> WatchSource::Parse(std::wstring_view text) {
    // Stream names are tried before the colon split, so "6D" is always the stream and never a
    // variable of that name.
    if (text.empty() || text.size() > 512 || std::any_of(text.begin(), text.end(), Blank)) return std::nullopt;
    for (const auto& [kind, name] : kStreams) {
        if (SameName(text, name)) return WatchSource{kind, {}, {}};
    }
    WatchSource s;
    // The last colon splits, so "a:b:c" gives path "a:b" and name "c"; a text without a colon is a
    // name alone.
    const auto colon = text.rfind(L':');
    if (colon == std::wstring_view::npos) {
        s.name = std::wstring(text);
        return s;
    }
    // A colon at either end would leave path or name empty: ":x" and "x:" are refused.
    if (colon == 0 || colon + 1 == text.size()) return std::nullopt;
    s.kind = Kind::DataPath;
    s.path = std::wstring(text.substr(0, colon));
    s.name = std::wstring(text.substr(colon + 1));
    return s;
}

// A stream kind gives its spelling from kStreams whatever case was written, so "keys" comes back
// as "Keys".
std::wstring WatchSource::Text() const {
    for (const auto& [k, name] : kStreams) {
        if (k == kind) return std::wstring(name);
    }
    return kind == Kind::DataPath ? path + L":" + name : name;
}

std::vector<std::wstring> WatchSource::SeriesNames() const {
    switch (kind) {
        // One series per axis, in the order On6D fills them by index.
        case Kind::Mouse6D: return {L"6D.X", L"6D.Y", L"6D.Z", L"6D.A", L"6D.B", L"6D.C"};
        default: return {Text()};
    }
}

// The label sent with a Feed change; a value outside the switch gives an empty text.
std::wstring_view FeedName(WatchFeed feed) {
    switch (feed) {
        case WatchFeed::Subscribed: return TrMark(L"Abo");
        case WatchFeed::Polled: return TrMark(L"Abfrage");
        case WatchFeed::Stream: return TrMark(L"Strom");
        case WatchFeed::Waiting: return TrMark(L"wartet");
        case WatchFeed::Paused: return TrMark(L"angehalten");
    }
    return L"";
}

// ---------------------------------------------------------------------------------------

Watch::Watch(WatchHost& host) : m_host(host) {}

// Matches the parsed source, not the written text, so "KEYSWITCH" finds the entry added as
// "KeySwitch"; an unparsable text finds nothing.
Watch::Entry* Watch::FindEntry(std::wstring_view written) {
    const auto source = WatchSource::Parse(written);
    if (!source) return nullptr;
    for (Entry& e : m_entries) {
        if (e.source.kind == source->kind && SameName(e.source.path, source->path) && SameName(e.source.name, source->name)) {
            return &e;
        }
    }
    return nullptr;
}

const Watch::Entry* Watch::Find(std::wstring_view written) const { return const_cast<Watch*>(this)->FindEntry(written); }

// Handle 0 means no job, so it must not match an entry that has none.
Watch::Entry* Watch::EntryOfJob(std::int16_t h) {
    if (h == 0) return nullptr;
    for (Entry& e : m_entries) {
        if (e.job == h) return &e;
    }
    return nullptr;
}

Outcome Watch::Add(std::wstring_view written, int periodMs) {
    const auto source = WatchSource::Parse(written);
    if (!source)
        return Outcome::Failed(L"\"" + std::wstring(written) +
                               L"\" is no variable and no stream (6D, KeySwitch, Progress, Keys, Messages)");
    // The duplicate test is the same case-blind match, so "x" and "X" cannot both be watched.
    if (FindEntry(written) != nullptr) return Outcome::Failed(L"\"" + std::wstring(written) + L"\" is watched already");
    Entry& e = m_entries.emplace_back();
    e.source = *source;
    e.written = std::wstring(written);
    // A period outside kMinPeriodMs..kMaxPeriodMs is moved to the nearer end.
    e.periodMs = std::clamp(periodMs, kMinPeriodMs, kMaxPeriodMs);
    for (const std::wstring& name : source->SeriesNames()) e.series.emplace_back(name);
    // Added is told before Start or SetFeed, so observers learn of the entry before its first Feed
    // change.
    Tell({WatchChange::What::Added, e.written, {}, m_host.WallMs()});
    if (source->IsVariable()) {
        Start(e);
    } else {
        SetFeed(e, WatchFeed::Stream);
    }
    return {};
}

bool Watch::Remove(std::wstring_view written) {
    Entry* e = FindEntry(written);
    if (e == nullptr) return false;
    // The job ends before the entry goes, so its handle sits in m_ended and later notifications
    // are swallowed; the name is copied because erase invalidates e.
    EndJob(*e);
    const std::wstring name = e->written;
    m_entries.erase(m_entries.begin() + (e - m_entries.data()));
    Tell({WatchChange::What::Removed, name, {}, m_host.WallMs()});
    return true;
}

void Watch::Pause(std::wstring_view written, bool paused) {
    Entry* e = FindEntry(written);
    // An unknown source or one already in the asked state is left alone.
    if (e == nullptr || paused == (e->feed == WatchFeed::Paused)) return;
    // Resuming a variable subscribes anew (or falls back to polling); a stream just returns to
    // Stream.
    if (!paused) {
        if (e->source.IsVariable()) {
            Start(*e);
        } else {
            SetFeed(*e, WatchFeed::Stream);
        }
        return;
    }
    EndJob(*e);
    SetFeed(*e, WatchFeed::Paused);
}

// Its end still comes, and is taken quietly.
void Watch::EndJob(Entry& e) {
    if (e.job == 0) return;
    // Whether it was a poll and its source are kept with the handle, because the entry may be gone
    // or restarted when the end comes.
    m_ended.push_back({e.job, e.feed == WatchFeed::Polled, e.source});
    m_host.Abort(e.job);
    e.job = 0;
}

void Watch::Start(Entry& e) {
    // A returned handle of 0 means the subscription was refused.
    e.job = m_host.Subscribe(e.source);
    if (e.job != 0) {
        SetFeed(e, WatchFeed::Subscribed);
        return;
    }
    // Refused: the value is asked for instead, now and every period.
    SetFeed(e, WatchFeed::Polled);
    const std::int64_t now = m_host.SteadyMs();
    // The first poll goes now; Tick sends the next once the steady clock passes now + periodMs and
    // the job is free.
    e.job = m_host.Poll(e.source);
    e.nextPollMs = now + e.periodMs;
}

void Watch::SetFeed(Entry& e, WatchFeed feed) {
    // Only a real change is told, so repeated calls send nothing.
    if (e.feed == feed) return;
    e.feed = feed;
    Tell({WatchChange::What::Feed, e.written, std::wstring(FeedName(feed)), m_host.WallMs()});
}

// Live jobs and ended ones still awaiting their end both count, so every notification that
// OnNotification can take is claimed.
bool Watch::Owns(std::int16_t h) const {
    if (h == 0) return false;
    return std::any_of(m_ended.begin(), m_ended.end(), [h](const Ended& e) { return e.job == h; }) ||
           std::any_of(m_entries.begin(), m_entries.end(), [h](const Entry& e) { return e.job == h; });
}

void Watch::OnNotification(std::int16_t h, std::int32_t type) {
    constexpr std::int32_t kResult = 0, kEndedWithMessage = 1, kAborted = 2;
    Entry* e = EntryOfJob(h);
    if (e == nullptr) {
        // A job of a source no longer watched: what it says is taken, and nothing shows.
        const auto ended = std::find_if(m_ended.begin(), m_ended.end(), [h](const Ended& x) { return x.job == h; });
        if (ended == m_ended.end()) return;
        if (type == kEndedWithMessage) m_host.FetchEnd(h);
        if (type == kResult) {
            std::wstring ignored;
            m_host.FetchValue(h, ended->polled, ended->source, ignored);
        }
        if (type != kResult || ended->polled) m_ended.erase(ended);
        return;
    }
    // Read before Take or SetFeed can change the feed.
    const bool polled = e->feed == WatchFeed::Polled;
    if (type == kResult) {
        std::wstring value;
        if (m_host.FetchValue(h, polled, e->source, value)) {
            Take(*e, value, polled);
        } else if (!polled && !e->valued) {
            // A subscription that gives no value is as good as refused.
            EndJob(*e);
            // Next poll is due at once: nextPollMs set to now makes the next Tick send it.
            SetFeed(*e, WatchFeed::Polled);
            e->nextPollMs = m_host.SteadyMs();
            return;
        }
        // A poll's result finishes the job, freeing the handle for Tick; a subscription keeps its
        // job for further results.
        if (polled) e->job = 0;
        return;
    }
    if (type == kEndedWithMessage) m_host.FetchEnd(h);
    e->job = 0;
    if (polled) return;  // the next poll asks again
    // Ending with a message before any value counts as a refusal and turns to polling; any other
    // end (aborted, or after values) waits in Waiting for Resubscribe.
    if (type == kEndedWithMessage && !e->valued) {
        SetFeed(*e, WatchFeed::Polled);
        e->nextPollMs = m_host.SteadyMs();
    } else {
        SetFeed(*e, WatchFeed::Waiting);  // the link was lost, or the controller ended it
    }
}

void Watch::Take(Entry& e, const std::wstring& value, bool polled) {
    const std::int64_t now = m_host.WallMs();
    // Every reading becomes a sample, an unchanged poll too; AppendText stores it as a number or a
    // state.
    if (!e.series.empty()) Record(e.series.front(), now, value, false);
    // A poll that reads what the last one read is a sample, not a change.
    if (polled && e.valued && value == e.last) return;
    e.valued = true;
    e.last = value;
    e.lastChangeMs = now;
    ++e.changes;
    Tell({WatchChange::What::Value, e.written, value, now});
}

// A job running with no value yet, such as a subscription still waiting for its first reading.
bool Watch::Awaits(const Entry& e) { return e.job != 0 && !e.valued; }

std::vector<std::int16_t> Watch::Awaited() const {
    std::vector<std::int16_t> jobs;
    for (const Entry& e : m_entries) {
        if (Awaits(e)) jobs.push_back(e.job);
    }
    return jobs;
}

bool Watch::AnyAwaited() const { return std::any_of(m_entries.begin(), m_entries.end(), Awaits); }

// A paused stream does not count.
bool Watch::Watches(WatchSource::Kind kind) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [kind](const Entry& e) { return e.source.kind == kind && e.feed == WatchFeed::Stream; });
}

void Watch::On6D(const std::int16_t (&values)[6]) {
    for (Entry& e : m_entries) {
        if (e.source.kind != WatchSource::Kind::Mouse6D || e.feed != WatchFeed::Stream) continue;
        const std::int64_t now = m_host.WallMs();
        // The six int16 values go to the six axis series by index, each stored as a number.
        for (std::size_t i = 0; i < 6 && i < e.series.size(); ++i) Record(e.series[i], now, values[i]);
        // All six axes in one text, for example "1, -2, 0, 0, 0, 5"; unlike Take, every reading
        // counts as a change.
        const std::wstring text =
            fmt::format(L"{}, {}, {}, {}, {}, {}", values[0], values[1], values[2], values[3], values[4], values[5]);
        e.valued = true;
        e.last = text;
        e.lastChangeMs = now;
        ++e.changes;
        Tell({WatchChange::What::Value, e.written, text, now});
    }
}

void Watch::OnKeySwitch(std::int16_t position) {
    for (Entry& e : m_entries) {
        if (e.source.kind == WatchSource::Kind::KeySwitch && e.feed == WatchFeed::Stream) Take(e, std::to_wstring(position), false);
    }
}

void Watch::OnProgress(std::int16_t percent, const std::wstring& text) {
    for (Entry& e : m_entries) {
        if (e.source.kind != WatchSource::Kind::Progress || e.feed != WatchFeed::Stream) continue;
        const std::int64_t now = m_host.WallMs();
        // Only the percent is plotted; the text is kept in last, as in "42 % copying".
        Record(e.series.front(), now, percent);
        e.valued = true;
        e.last = fmt::format(L"{} % {}", percent, text);
        e.lastChangeMs = now;
        ++e.changes;
        Tell({WatchChange::What::Value, e.written, e.last, now});
    }
}

void Watch::OnKey(std::uint64_t key) {
    for (Entry& e : m_entries) {
        if (e.source.kind != WatchSource::Kind::Keys || e.feed != WatchFeed::Stream) continue;
        e.valued = true;
        // At least four lowercase hex digits (0x1b gives "001b"), recorded as a state so Number is
        // never tried on it.
        e.last = fmt::format(L"{:04x}", key);
        e.lastChangeMs = m_host.WallMs();
        ++e.changes;
        Record(e.series.front(), e.lastChangeMs, e.last, true);
        AddMark(Tr(L"Taste ") + e.last);
        Tell({WatchChange::What::Value, e.written, e.last, e.lastChangeMs});
    }
}

void Watch::OnMessage(const std::wstring& text) {
    for (Entry& e : m_entries) {
        if (e.source.kind != WatchSource::Kind::Messages || e.feed != WatchFeed::Stream) continue;
        e.valued = true;
        e.last = text;
        e.lastChangeMs = m_host.WallMs();
        ++e.changes;
        // Each message is a state in the series and a mark on the time axis.
        Record(e.series.front(), e.lastChangeMs, text, true);
        AddMark(text);
        Tell({WatchChange::What::Value, e.written, text, e.lastChangeMs});
    }
}

void Watch::OnCommand(std::wstring_view path) {
    // Commands are marked only while something is watched.
    if (!m_entries.empty()) AddMark(std::wstring(path));
}

void Watch::Record(Series& s, std::int64_t timeMs, double number) {
    s.Append(timeMs, number);
    // The sample's text is built only when someone listens, and comes from Series::Text, so
    // observers see the number as the series shows it.
    if (!m_observers.empty()) Tell({WatchChange::What::Sample, s.Name(), s.Text(s.At(s.Size() - 1)), timeMs});
}

void Watch::Record(Series& s, std::int64_t timeMs, std::wstring_view text, bool state) {
    if (state) {
        s.AppendState(timeMs, text);
    } else {
        s.AppendText(timeMs, text);
    }
    // The text sent is as written, not the series' copy, which cuts a long state.
    if (!m_observers.empty()) Tell({WatchChange::What::Sample, s.Name(), std::wstring(text), timeMs});
}

void Watch::AddMark(std::wstring text) {
    m_marks.push_back({m_host.WallMs(), std::move(text)});
    // Past kMaxMarks the oldest mark goes.
    if (m_marks.size() > kMaxMarks) m_marks.pop_front();
}

// Sends the polls that are due and returns the earliest due time on the steady clock, or nothing
// when no entry is polled. A poll whose job still runs is not repeated, yet its past due time
// still counts, so the caller ticks again soon. Example: periods 1000 and 250, both polled at 0,
// return 250.
std::optional<std::int64_t> Watch::Tick() {
    const std::int64_t steadyMs = m_host.SteadyMs();
    std::optional<std::int64_t> next;
    for (Entry& e : m_entries) {
        if (e.feed != WatchFeed::Polled) continue;
        if (e.job == 0 && e.nextPollMs <= steadyMs) {
            e.job = m_host.Poll(e.source);
            e.nextPollMs = steadyMs + e.periodMs;
        }
        if (!next || e.nextPollMs < *next) next = e.nextPollMs;
    }
    return next;
}

// Only idle variables in Waiting or Polled are started, so a polled one tries a subscription
// again; paused entries stay paused.
void Watch::Resubscribe() {
    for (Entry& e : m_entries) {
        if (e.source.IsVariable() && e.job == 0 && (e.feed == WatchFeed::Waiting || e.feed == WatchFeed::Polled)) Start(e);
    }
}

// Old handles are forgotten, not aborted: m_ended is cleared and every job set to 0 before
// unpaused variables start anew; streams keep their feed.
void Watch::Restart() {
    m_ended.clear();
    for (Entry& e : m_entries) {
        e.job = 0;
        if (e.source.IsVariable() && e.feed != WatchFeed::Paused) Start(e);
    }
}

void Watch::Suspend() {
    // Exit has ended every job without a word.
    m_ended.clear();
    for (Entry& e : m_entries) {
        e.job = 0;
        // Streams keep their feed; variables wait for Restart or Resubscribe.
        if (e.source.IsVariable() && e.feed != WatchFeed::Paused) SetFeed(e, WatchFeed::Waiting);
    }
}

// Tokens count up from m_nextToken, so each observer gets its own; Unsubscribe with an unknown
// token removes nothing.
int Watch::Subscribe(std::function<void(const WatchChange&)> observer) {
    m_observers.emplace_back(m_nextToken, std::move(observer));
    return m_nextToken++;
}

void Watch::Unsubscribe(int token) {
    std::erase_if(m_observers, [token](const auto& o) { return o.first == token; });
}

void Watch::Tell(const WatchChange& change) {
    // An observer may add or remove sources: it sees a copy of the list it was called from.
    const auto observers = m_observers;
    for (const auto& [token, observer] : observers) observer(change);
}

// ---------------------------------------------------------------------------------------

std::string CsvTime(std::int64_t timeMs) {
    // Floors toward the past so earlier times work: -1 gives seconds -1 and ms 999,
    // "1969-12-31T23:59:59.999Z"; -1000 gives seconds -1 and ms 0.
    const std::time_t seconds = static_cast<std::time_t>(timeMs >= 0 ? timeMs / 1000 : (timeMs - 999) / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    const auto ms = static_cast<int>(timeMs - static_cast<std::int64_t>(seconds) * 1000);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec, ms);
}

namespace {

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(std::wstring_view text) {
    std::string utf8 = ToUtf8(text);
    // A field without comma, quote or line break goes as it is; otherwise each quote is doubled
    // and the whole quoted, so a"b,c becomes "a""b,c".
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string CsvRow(std::int64_t timeMs, std::wstring_view source, std::wstring_view value) {
    return CsvTime(timeMs) + "," + CsvField(source) + "," + CsvField(value) + "\n";
}

// An empty sources list takes every entry.
std::string WatchCsv(const Watch& watch, const std::vector<std::wstring>& sources) {
    struct Row {
        std::int64_t timeMs;
        const std::wstring* source;
        std::wstring value;
    };
    std::vector<Row> rows;
    for (const Watch::Entry& e : watch.Entries()) {
        // Exact comparison with the written text, unlike FindEntry's case-blind match.
        if (!sources.empty() && std::find(sources.begin(), sources.end(), e.written) == sources.end()) continue;
        for (const Series& s : e.series) {
            for (std::size_t i = 0; i < s.Size(); ++i) rows.push_back({s.At(i).timeMs, &s.Name(), s.Text(s.At(i))});
        }
    }
    // stable_sort keeps equal times in entry and series order, so 6D.X precedes 6D.Y for one
    // reading.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.timeMs < b.timeMs; });
    std::string csv = "time,source,value\n";
    for (const Row& r : rows) csv += CsvRow(r.timeMs, *r.source, r.value);
    return csv;
}

}  // namespace vantel
