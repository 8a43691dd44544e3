// What "expect" and "capture" lines look at: the boxes, questions and notifications of a
// run, in the order the console showed them. Fed from the journal, so vantel-batch and the
// dialog's script player judge alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "jobs/chunk_arena.h"
#include "jobs/journal.h"
#include "script/script.h"

namespace vantel::script {

class Expectations {
public:
    void Take(const JournalEntry& e);

    // The language of the messages: English for vantel-batch, German in the window.
    Wording wording = Wording::English;

    // An expect line begins: what it is checked against, and from which event on.
    void Begin(const ScriptLine& line, std::int64_t boundMs);
    // Looks at what came since: nothing while waiting for a fit (or, for "no box", until the
    // bound ran out without one), else whether the line held, failed with the message for the
    // script's error line.
    std::optional<Outcome> Look();
    // The bound of the line begun ran out: held for "no box", failed otherwise.
    Outcome Expired();

    // group 1 of the line's pattern (or its whole match) in the text the last expect
    // matched, into vars.
    Outcome Capture(const ScriptLine& line, std::map<std::string, std::wstring>& vars);
    bool Matched() const { return m_matched.has_value(); }

    // Events an expect line may still look at, at the most.
    static constexpr std::size_t kMaxEvents = 100'000;

private:
    // No storage of its own, so that dropping the oldest, long out of the cache, never reads it.
    struct Event {
        JournalKind kind;
        bool boxed = false;  // a notification whose box showed: the box's text is its text
        std::optional<std::int16_t> handle;
        std::int32_t type = -1;
        std::size_t boxAt = 0;  // that box's event, counted from the first ever taken
        // A box's or question's text, in m_texts.
        std::uint64_t textChunk = 0;
        std::uint32_t textAt = 0;
        std::uint32_t textSize = 0;
    };
    // A notification without a box is known by the calls that fetched it: kept as the journal
    // gave them until a line looks, then as text.
    struct Fetched {
        std::wstring text;
        std::string calls;
    };
    std::wstring_view TextOf(std::size_t index) const;
    bool Fits(std::size_t index) const;
    void KeepText(Event& e, std::size_t index, std::wstring_view text);
    // The fetch calls held back go to their notification: before anything reads the events.
    void Flush();
    // "expected box /RE/ within MS ms; saw: ..." with the last few events of [from, to).
    std::string Said(std::size_t from, std::size_t to) const;

    std::deque<Event> m_events;
    // The texts of the events, let go from the front with them.
    ChunkArena<wchar_t> m_texts{16 * 1024};
    // Each chunk of texts still read: its number and the last event whose text is in it.
    std::deque<std::pair<std::uint64_t, std::size_t>> m_textChunks;
    mutable std::unordered_map<std::size_t, Fetched> m_fetched;  // by event, counted from the first
    std::size_t m_popped = 0;  // events dropped from the front
    std::size_t m_cursor = 0;  // the next expect looks from here on
    std::size_t m_from = 0;    // where the line begun looked from
    ScriptLine m_line;
    std::wregex m_pattern;
    std::int64_t m_boundMs = 0;
    std::optional<std::wstring> m_matched;
    // The calls fetching the latest notification without a box yet, held back: a box, which
    // usually follows, makes them moot, so most are never copied into an event.
    std::string m_pendingCalls;
    std::size_t m_pendingFor = 0;  // that notification's event, counted from the first ever taken
    bool m_pending = false;
};

}  // namespace vantel::script
