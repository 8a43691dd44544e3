// The journal: every event the console sees, in order, as one entry each. The console
// publishes entries; observers (the journal window, the session's file, the status line)
// decide where they go. The console neither formats for a window nor knows about files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/chunk_arena.h"
#include "platform/translate.h"

namespace vantel {

// The fixed list of kinds. The names are what the journal file and its readers use, and stay
// as documented; the titles are what the windows show. Init and Exit are the link's calls.
#define VANTEL_JOURNAL_KINDS(X)                              \
    X(Start, "start", L"Start")                                 \
    X(Init, "init", L"Init")                                    \
    X(Exit, "exit", L"Exit")                                    \
    X(Command, "command", TrMark(L"Befehl"))                    \
    X(Request, "request", TrMark(L"Auftrag"))                   \
    X(Busy, "busy", TrMark(L"belegt"))                          \
    X(NotStarted, "not-started", TrMark(L"nicht gestartet"))    \
    X(Notification, "notification", TrMark(L"Meldung"))         \
    X(Fetch, "fetch", TrMark(L"Abruf"))                         \
    X(Box, "box", TrMark(L"Meldungsfenster"))                   \
    X(Question, "question", TrMark(L"Frage"))                   \
    X(Answer, "answer", TrMark(L"Antwort"))                     \
    X(Direct, "direct", TrMark(L"direkt"))                      \
    X(Key, "key", TrMark(L"Taste"))                             \
    X(SlotFreed, "slot-freed", TrMark(L"Slot frei"))            \
    X(Diverted, "diverted", TrMark(L"umgeleitet"))              \
    X(Close, "close", TrMark(L"Ende"))                          \
    X(Script, "script", TrMark(L"Skript"))                      \
    X(Link, "link", TrMark(L"Verbindung"))                      \
    X(Field, "field", TrMark(L"Feld"))

enum class JournalKind : std::uint8_t {
#define VANTEL_KIND_ENUM(name, text, title) name,
    VANTEL_JOURNAL_KINDS(VANTEL_KIND_ENUM)
#undef VANTEL_KIND_ENUM
};

inline constexpr std::string_view kJournalKindNames[] = {
#define VANTEL_KIND_NAME(name, text, title) text,
    VANTEL_JOURNAL_KINDS(VANTEL_KIND_NAME)
#undef VANTEL_KIND_NAME
};
inline constexpr std::size_t kJournalKindCount = std::size(kJournalKindNames);
inline constexpr std::wstring_view kJournalKindTitles[] = {
#define VANTEL_KIND_TITLE(name, text, title) title,
    VANTEL_JOURNAL_KINDS(VANTEL_KIND_TITLE)
#undef VANTEL_KIND_TITLE
};

inline std::string_view KindName(JournalKind k) { return kJournalKindNames[static_cast<std::size_t>(k)]; }
inline std::wstring_view KindTitle(JournalKind k) { return kJournalKindTitles[static_cast<std::size_t>(k)]; }
// The kinds that put something in front of the user (or would have, see JournalEntry::shown).
inline bool ShowsSomething(JournalKind k) {
    return k == JournalKind::Box || k == JournalKind::Question || k == JournalKind::Busy ||
           k == JournalKind::Diverted;
}

// Slot numbers of the Show-variable table in an entry: kShowTableSlotBase + index.
inline constexpr int kShowTableSlotBase = 1000;

struct JournalEntry {
    std::uint64_t seq = 0;     // 1, 2, 3 ... in the order the console saw the events
    std::int64_t timeMs = 0;   // wall clock, milliseconds since the Unix epoch
    JournalKind kind = JournalKind::Command;

    int id = 0;                // the command the event belongs to; 0 when none
    // Its menu path without "&" ("Variablen/Show"), a panel button's group and caption; the
    // text lives as long as the process (InternPath), so entries share it.
    std::wstring_view path;
    std::optional<std::int16_t> handle;
    std::optional<int> slot;   // job slot 0-132, or kShowTableSlotBase + table index
    std::string call;          // a link call as "Name(arg, arg) -> ret", out-values as the call left them
    std::optional<std::int32_t> ret;
    std::optional<std::int64_t> latencyMs;  // since the request that started the job
    std::optional<std::int32_t> type;       // notification type (lParam of WM_PLEXA)
    std::optional<std::uint64_t> wParam;    // of a notification or operator key
    std::wstring text;         // what a box or question shows, or a note
    // A failure box's job: why it failed, as the link tells (FailureReason); empty when it cannot.
    std::wstring reason;
    std::vector<std::wstring> params;   // a command's parameter strings, up to the last non-empty one
    std::vector<std::wstring> buttons;  // a question's three captions ("" where none)
    std::optional<int> answer;          // the answer a question sent (0-2)
    bool shown = true;         // box, question, busy: false when it went to the journal only

    // Every field back to its default; the texts keep their storage for the next entry.
    void Clear();

    // The first line of text (or of the call when there is no text).
    std::wstring Summary() const;
    // Summary(), passing over lines that are only a time stamp ("13:44:07'057"), as a
    // controller's message begins: what a one-line outcome should say.
    std::wstring Headline() const;
    // What the status line says of it: "Variablen/Set → Fehler: <reason>, 20 ms", else the
    // Headline() in place of the failure; without a path, only that.
    std::wstring StatusOutcome() const;
};

class Journal {
public:
    using Observer = std::function<void(const JournalEntry&)>;

    struct Limits {
        std::size_t maxEntries = 100'000;
        std::size_t maxBytes = 64u << 20;
    };

    Journal() = default;
    explicit Journal(Limits limits) : m_limits(limits) {}
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Gives the entry its sequence number and time, keeps it, and passes it to every
    // observer. Past a bound the oldest entries are dropped from memory (observers have seen them).
    void Add(JournalEntry&& entry) { AddInPlace(entry); }
    void Add(const JournalEntry& entry) {
        JournalEntry copy(entry);
        AddInPlace(copy);
    }
    // Add without a copy: the entry gets its number and time, and stays the caller's to
    // clear and fill again, so that its texts' storage is reused.
    void AddInPlace(JournalEntry& entry);

    // While a hold lasts, the entries added share one clock reading, taken at the first of
    // them: one reading for each event the console handles instead of one per entry. Holds
    // nest; each takes its own reading.
    class TimeHold {
    public:
        explicit TimeHold(Journal& journal)
            : m_journal(journal), m_saved(journal.m_held), m_savedSteady(journal.m_heldSteady), m_savedHolding(journal.m_holding) {
            journal.m_held.reset();
            journal.m_heldSteady.reset();
            journal.m_holding = true;
        }
        ~TimeHold() {
            m_journal.m_held = m_saved;
            m_journal.m_heldSteady = m_savedSteady;
            m_journal.m_holding = m_savedHolding;
        }
        TimeHold(const TimeHold&) = delete;
        TimeHold& operator=(const TimeHold&) = delete;

    private:
        Journal& m_journal;
        std::optional<std::int64_t> m_saved;
        std::optional<std::int64_t> m_savedSteady;
        bool m_savedHolding;
    };
    // After a wait for the user (a box, a question): the next entry reads the clock anew.
    void TimeMoved() {
        m_held.reset();
        m_heldSteady.reset();
    }
    // The monotonic clock in ms, the reading held for the event while a hold lasts: the
    // console's latencies and the entries' times come from one reading.
    std::int64_t SteadyMs() const;

    // Off, the journal keeps and passes on nothing, and the console formats no calls for it:
    // what the journal costs is measured against that (vantel_sim_jobs --journal-off).
    void SetRecording(bool on) { m_recording = on; }
    bool Recording() const { return m_recording; }

    // Observers are called in the order they subscribed, on the thread that adds.
    int Subscribe(Observer observer);
    void Unsubscribe(int token);

    // The entries still in memory, oldest first; seq runs without gaps from FirstSeq(). They
    // are kept packed, so each read makes a copy.
    std::size_t Size() const { return m_count; }
    JournalEntry At(std::size_t i) const;
    std::uint64_t FirstSeq() const { return m_count == 0 ? m_nextSeq : m_ring[m_head].seq; }
    std::uint64_t LastSeq() const { return m_nextSeq - 1; }
    // The entry with this sequence number, or none when it was dropped or never was.
    std::optional<JournalEntry> Find(std::uint64_t seq) const;
    // Every entry in memory, oldest first, read into one entry that f may look at until it
    // returns: a walk over all of them allocates next to nothing.
    template <class F>
    void ForEach(F f) const {
        JournalEntry e;
        for (std::size_t i = 0; i < m_count; ++i) {
            UnpackInto(m_ring[Index(i)], m_arena, e);
            f(e);
        }
    }
    std::uint64_t Dropped() const { return m_dropped; }
    std::size_t Bytes() const { return m_bytes; }
    const Limits& GetLimits() const { return m_limits; }

    // The wall clock and the monotonic one in ms; tests set their own.
    std::function<std::int64_t()> clock;
    std::function<std::int64_t()> steadyClock;

private:
    std::int64_t Now();
    void DropOldest();

    // An entry as the ring keeps it: the numbers in place, the texts in the arena. A few
    // dozen bytes instead of a few hundred and no allocation of its own, so the ring stays
    // small and adding costs about what a log line does.
    struct Packed {
        std::uint64_t seq;
        std::int64_t timeMs;
        std::int64_t latencyMs;
        std::uint64_t wParam;
        const wchar_t* pathData;
        std::uint64_t chunk;       // the arena chunk that holds the texts (or was newest, without)
        std::uint32_t pathSize;
        std::int32_t id;
        std::int32_t ret;
        std::int32_t type;
        std::int32_t slot;
        std::int32_t answer;
        std::uint32_t textsSize;   // bytes in the arena
        std::uint32_t textsAt;     // their offset in the chunk
        std::int16_t handle;
        std::uint16_t has;         // which optionals hold a value, which texts are there, shown
        JournalKind kind;
    };
    // Every field of e from p; e's storage is reused.
    static void UnpackInto(const Packed& p, const ChunkArena<char>& arena, JournalEntry& e);
    std::size_t Index(std::size_t i) const {
        const std::size_t at = m_head + i;
        return at < m_ring.size() ? at : at - m_ring.size();
    }
    void Pack(const JournalEntry& e, Packed& p);

    Limits m_limits;
    std::vector<Packed> m_ring;
    // The texts of the entries, released from the front as the oldest entries go.
    ChunkArena<char> m_arena{64u << 10};
    std::size_t m_head = 0;   // the oldest entry's slot
    std::size_t m_count = 0;
    std::size_t m_bytes = 0;
    std::optional<std::int64_t> m_held;
    mutable std::optional<std::int64_t> m_heldSteady;
    bool m_holding = false;
    // The wall clock follows the monotonic one from the last time it was read.
    std::int64_t m_wallOffset = 0;
    std::optional<std::int64_t> m_wallReadAt;
    bool m_recording = true;
    std::uint64_t m_nextSeq = 1;
    std::uint64_t m_dropped = 0;
    // A deque, so that an observer that subscribes another is not moved while it runs.
    std::deque<std::pair<int, Observer>> m_observers;
    int m_nextToken = 1;
};

// The menu path of a catalogue row as the journal shows it: the "&" marks removed ("&&" keeps one).
std::wstring PlainPath(std::wstring_view path);
// One copy of text for the whole process: the same text gives the same view, valid to the end.
std::wstring_view InternPath(std::wstring_view text);

}  // namespace vantel
