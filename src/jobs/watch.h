// The watch: any number of sources the console follows over time, each a series of samples.
// A variable is fed by a subscription of the watch's own (or, where the controller refuses
// one, by polling); the streams the console receives anyway (6D mouse, key switch, progress,
// operator keys, messages) feed theirs as they come. The watch keeps the data and decides
// what to ask; its host (the console) makes the link calls and routes their notifications.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/series.h"
#include "platform/outcome.h"

namespace vantel {

// What can be watched, written the same way in the window, in scripts and in the store.
struct WatchSource {
    enum class Kind { Variable, DataPath, Mouse6D, KeySwitch, Progress, Keys, Messages };
    Kind kind = Kind::Variable;
    std::wstring path;  // DataPath: the program or data path before the last ':'
    std::wstring name;  // Variable, DataPath: the variable

    // "$OV_PRO", "R1/DEMO:CYCLES" (a data path), "6D", "KeySwitch", "Progress", "Keys",
    // "Messages"; nothing for an empty text or one with blanks or control characters.
    static std::optional<WatchSource> Parse(std::wstring_view text);
    std::wstring Text() const;
    bool IsVariable() const { return kind == Kind::Variable || kind == Kind::DataPath; }
    // The series it feeds: one named as the source, six for the 6D mouse ("6D.X" ... "6D.C");
    // keys and messages are states.
    std::vector<std::wstring> SeriesNames() const;
    bool operator==(const WatchSource&) const = default;
};

// How a watched source gets its values now.
enum class WatchFeed {
    Subscribed,  // a subscription of the watch's own
    Polled,      // the controller refused the subscription: ShowVar every period
    Stream,      // a stream the console receives anyway
    Waiting,     // to be subscribed again: the link was lost, or the user's Exit paused it
    Paused,      // the user paused it
};
std::wstring_view FeedName(WatchFeed feed);  // "Abo", "Abfrage", "Strom", "wartet", "angehalten"

// A change the watch publishes: a value, or a source's state.
struct WatchChange {
    // Sample: one sample of one series (source: the series' name), also one that changes nothing.
    enum class What { Value, Sample, Added, Removed, Feed };
    What what = What::Value;
    std::wstring source;  // as written when it was added; Sample: the series
    std::wstring value;   // Value: the text as the controller gave it (6D: "1, 2, 3, 4, 5, 6")
    std::int64_t timeMs = 0;
};

// What the watch asks of the console: link calls, each a journal entry like any other.
class WatchHost {
public:
    virtual ~WatchHost() = default;
    // A subscription (SetInfo, DPSetInfo) or one poll (ShowVar, DPShowVar); its handle, 0 when
    // the controller refused it.
    virtual std::int16_t Subscribe(const WatchSource& source) = 0;
    virtual std::int16_t Poll(const WatchSource& source) = 0;
    // The value a result of that job announced; false when there was none.
    virtual bool FetchValue(std::int16_t h, bool polled, const WatchSource& source, std::wstring& value) = 0;
    // The end of a job that ended with a message (type 1): fetched, so it leaves no trace.
    virtual void FetchEnd(std::int16_t h) = 0;
    virtual void Abort(std::int16_t h) = 0;
    // Wall clock, milliseconds since the Unix epoch; and a clock that only goes forward, for polls.
    virtual std::int64_t WallMs() = 0;
    virtual std::int64_t SteadyMs() = 0;
};

class Watch {
public:
    // Default polling period and its bounds.
    static constexpr int kDefaultPeriodMs = 500;
    static constexpr int kMinPeriodMs = 20;
    static constexpr int kMaxPeriodMs = 3'600'000;
    // Marks (messages, keys, the user's commands) kept for the plot.
    static constexpr std::size_t kMaxMarks = 100'000;

    struct Entry {
        WatchSource source;
        std::wstring written;  // the text the user wrote
        std::vector<Series> series;
        WatchFeed feed = WatchFeed::Waiting;
        int periodMs = kDefaultPeriodMs;
        std::int16_t job = 0;        // the subscription or the poll on its way
        std::int64_t nextPollMs = 0;  // steady milliseconds
        bool valued = false;          // its first value has come
        std::wstring last;            // the latest value
        std::int64_t lastChangeMs = 0;
        std::uint64_t changes = 0;
    };

    explicit Watch(WatchHost& host);

    // Adds a source (written as WatchSource::Parse reads it) and starts feeding it; refuses
    // a text that is no source or one watched already.
    Outcome Add(std::wstring_view written, int periodMs);
    // Ends it: its job is aborted; a late notification of it is taken quietly.
    bool Remove(std::wstring_view written);
    void Pause(std::wstring_view written, bool paused);
    const std::vector<Entry>& Entries() const { return m_entries; }
    const Entry* Find(std::wstring_view written) const;
    const std::deque<Mark>& Marks() const { return m_marks; }
    bool Empty() const { return m_entries.empty(); }

    // Whether h is one of the watch's jobs; they stay routed to it until they end.
    bool Owns(std::int16_t h) const;
    // A notification of one of its jobs (types 0, 1 and 2).
    void OnNotification(std::int16_t h, std::int32_t type);
    // Jobs whose first value is still due, for a script's wait.
    std::vector<std::int16_t> Awaited() const;
    bool AnyAwaited() const;

    // The streams, as the console receives them.
    void On6D(const std::int16_t (&values)[6]);
    void OnKeySwitch(std::int16_t position);
    void OnProgress(std::int16_t percent, const std::wstring& text);
    void OnKey(std::uint64_t key);
    void OnMessage(const std::wstring& text);
    bool Watches(WatchSource::Kind kind) const;
    // A command the user ran, a mark on the time axis.
    void OnCommand(std::wstring_view path);

    // Polls that are due. Returns when the next one is due (on the host's SteadyMs), or
    // nothing when none waits.
    std::optional<std::int64_t> Tick();
    // The link came back: every source waiting is subscribed again.
    void Resubscribe();
    // The user's Init has ended every job: every source is subscribed afresh.
    void Restart();
    // The user's Exit: every subscription is waiting until the next Init.
    void Suspend();

    int Subscribe(std::function<void(const WatchChange&)> observer);
    void Unsubscribe(int token);

private:
    // Its job's first value is still due.
    static bool Awaits(const Entry& e);
    Entry* FindEntry(std::wstring_view written);
    Entry* EntryOfJob(std::int16_t h);
    void Start(Entry& e);
    void Take(Entry& e, const std::wstring& value, bool polled);
    void Tell(const WatchChange& change);
    void SetFeed(Entry& e, WatchFeed feed);
    void AddMark(std::wstring text);
    // Appends to a series and tells of it.
    void Record(Series& s, std::int64_t timeMs, double number);
    void Record(Series& s, std::int64_t timeMs, std::wstring_view text, bool state);

    WatchHost& m_host;
    std::vector<Entry> m_entries;
    // Jobs of sources no longer watched (or paused), until their end comes.
    struct Ended {
        std::int16_t job;
        bool polled;
        WatchSource source;
    };
    std::vector<Ended> m_ended;
    void EndJob(Entry& e);
    std::deque<Mark> m_marks;
    std::vector<std::pair<int, std::function<void(const WatchChange&)>>> m_observers;
    int m_nextToken = 1;
};

// The samples of the chosen sources (all when empty) as CSV: "time,source,value", a row a
// sample in time order, times in UTC with milliseconds ("2026-12-13T09:58:01.123Z").
std::string WatchCsv(const Watch& watch, const std::vector<std::wstring>& sources = {});
std::string CsvTime(std::int64_t timeMs);
// One CSV row (with its line feed).
std::string CsvRow(std::int64_t timeMs, std::wstring_view source, std::wstring_view value);

}  // namespace vantel
