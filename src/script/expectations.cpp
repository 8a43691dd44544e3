/*
 * Keeps a bounded window of the boxes, questions and notifications taken from the journal, and
 * judges expect and capture lines against it. Take appends events and ties a notification to the
 * box that later shows for the same handle. It also holds back the fetch calls of a notification
 * without a box until Flush files them under that notification's absolute index. Texts live in a
 * chunk arena that is released from the front as old events are dropped. Begin starts a line, Look
 * scans from the cursor and moves it past what it judged, Expired reports a bound that ran out,
 * and Capture reads from the last matched text; events are addressed both by deque position and by
 * absolute index, m_popped apart.
 */
#include "script/expectations.h"

#include <algorithm>

#include "link/plexa_types.h"
#include "link/script_value.h"
#include "platform/text.h"

namespace vantel::script {
namespace {

// Box and "no box" lines both look at box events, so every kind not named here maps to Box.
JournalKind KindOf(ExpectWhat what) {
    switch (what) {
        case ExpectWhat::Question: return JournalKind::Question;
        case ExpectWhat::Notification: return JournalKind::Notification;
        default: return JournalKind::Box;
    }
}

// A busy box is a box the user sees as much as a result's.
bool IsBox(JournalKind k) { return k == JournalKind::Box || k == JournalKind::Busy; }

}  // namespace

// Only notifications, boxes, busy boxes, questions and fetches that carry a call are kept; any
// other kind returns before the trimming below.
void Expectations::Take(const JournalEntry& e) {
    // Counted from the first event ever taken; m_popped + size when there is none.
    const auto latestNotification = [&]() -> std::size_t {
        // Walks back from the newest event and stops at the first box, so only a notification of
        // the same handle since the last box counts. For example, with events [notification h=3,
        // box], a later fetch for h=3 finds nothing.
        for (std::size_t i = m_events.size(); i > 0 && !IsBox(m_events[i - 1].kind); --i) {
            const Event& n = m_events[i - 1];
            if (n.kind == JournalKind::Notification && n.handle == e.handle) return m_popped + i - 1;
        }
        return m_popped + m_events.size();
    };
    // Turns an absolute index back into a deque slot. The "none" value m_popped + size and any
    // already dropped index both give null, the latter through unsigned wrap-around.
    const auto eventAt = [&](std::size_t at) { return at - m_popped < m_events.size() ? &m_events[at - m_popped] : nullptr; };
    if (e.kind == JournalKind::Notification) {
        Event& n = m_events.emplace_back();
        n.kind = e.kind;
        // A notification without a type gets -1, which a line naming a type of 0 or more never
        // matches.
        n.type = e.type.value_or(-1);
        n.handle = e.handle;
    } else if (e.kind == JournalKind::Fetch && !e.call.empty()) {
        // A notification that shows no box is known by the calls that fetched it.
        if (const std::size_t at = latestNotification(); eventAt(at) != nullptr && !eventAt(at)->boxed) {
            // A call for a different notification ends the held run: the earlier run is filed
            // under its own notification first.
            if (m_pending && m_pendingFor != at) Flush();
            if (!m_pending) {
                m_pending = true;
                m_pendingFor = at;
                m_pendingCalls.clear();
            } else {
                // Successive calls for the same notification are kept one per line.
                m_pendingCalls += '\n';
            }
            m_pendingCalls += e.call;
        }
        return;
    } else if (IsBox(e.kind) || e.kind == JournalKind::Question) {
        const std::size_t at = latestNotification();
        const std::size_t index = m_popped + m_events.size();  // the box's own event, added below
        // Only a box, not a question, claims the notification. Its held and filed fetch calls are
        // dropped because the box's text now stands for it, and boxAt points to the event appended
        // below.
        if (Event* n = eventAt(at); n != nullptr && IsBox(e.kind) && !n->boxed) {
            if (m_pending && m_pendingFor == at) m_pending = false;
            m_fetched.erase(at);
            n->boxed = true;
            n->boxAt = index;
        }
        Event& b = m_events.emplace_back();
        // A busy box is stored as a plain Box, so an expect box line matches it as well.
        b.kind = IsBox(e.kind) ? JournalKind::Box : e.kind;
        b.handle = e.handle;
        KeepText(b, index, e.text);
    } else {
        return;
    }
    // Dropping from the front keeps the window at kMaxEvents. The dropped event's filed calls go
    // with it, and the cursor and the line's start shift so they keep naming the same events.
    while (m_events.size() > kMaxEvents) {
        if (!m_fetched.empty()) m_fetched.erase(m_popped);
        m_events.pop_front();
        ++m_popped;
        if (m_cursor > 0) --m_cursor;
        if (m_from > 0) --m_from;
    }
    // A chunk goes once no event left reads it; the newest stays for the next texts.
    while (m_textChunks.size() > 1 && m_textChunks.front().second < m_popped) m_textChunks.pop_front();
    // Arena memory before the oldest chunk still read is given back.
    if (!m_textChunks.empty()) m_texts.ReleaseBefore(m_textChunks.front().first);
    // Held calls whose notification was just dropped have nowhere left to go.
    if (m_pending && m_pendingFor < m_popped) m_pending = false;
}

void Expectations::KeepText(Event& e, std::size_t index, std::wstring_view text) {
    // Empty text reserves nothing, so textSize stays 0 and TextOf falls back to the filed calls.
    if (text.empty()) return;
    const auto size = static_cast<std::uint32_t>(text.size());
    const auto [chunk, at] = m_texts.Reserve(size);
    std::copy(text.begin(), text.end(), m_texts.Data(chunk, at));
    e.textChunk = chunk;
    e.textAt = at;
    e.textSize = size;
    // Each chunk records the last event whose text lies in it; Take drops the chunk once that
    // event is gone.
    if (m_textChunks.empty() || m_textChunks.back().first != chunk) {
        m_textChunks.emplace_back(chunk, index);
    } else {
        m_textChunks.back().second = index;
    }
}

void Expectations::Flush() {
    if (!m_pending) return;
    m_pending = false;
    // The notification was dropped before its calls were filed, so the calls are discarded.
    if (m_pendingFor < m_popped) return;
    std::string& calls = m_fetched[m_pendingFor].calls;
    // Calls filed earlier for the same notification stay, separated by a newline.
    if (!calls.empty()) calls += '\n';
    calls += m_pendingCalls;
}

void Expectations::Begin(const ScriptLine& line, std::int64_t boundMs) {
    m_line = line;
    // The pattern is compiled once per line and reused by every Look.
    m_pattern = std::wregex(line.pattern, std::regex::ECMAScript);
    m_boundMs = boundMs;
    // Expired reports from here, the point where the previously matched line left the cursor.
    m_from = m_cursor;
}

std::wstring_view Expectations::TextOf(std::size_t i) const {
    const Event* e = &m_events[i];
    // A box comes after its notification, so it is dropped only after it.
    if (e->boxed) e = &m_events[e->boxAt - m_popped];
    // A box's own text wins; otherwise a notification's text is its filed fetch calls, keyed by
    // absolute index.
    if (e->textSize != 0) return {m_texts.Data(e->textChunk, e->textAt), e->textSize};
    const auto found = m_fetched.find(m_popped + i);
    if (found == m_fetched.end()) return {};
    Fetched& f = found->second;
    // Calls filed since the last look are converted from UTF-8 once and appended to the text, so
    // later looks reuse the converted form.
    if (!f.calls.empty()) {
        if (!f.text.empty()) f.text += L'\n';
        f.text += FromUtf8(f.calls);
        f.calls.clear();
    }
    return f.text;
}

bool Expectations::Fits(std::size_t i) const {
    const Event& e = m_events[i];
    // The kind must match, and the type counts only when the line names one (0 or more). The
    // pattern then only has to be found somewhere in the text.
    if (e.kind != KindOf(m_line.expect) || (m_line.type >= 0 && e.type != m_line.type)) return false;
    const std::wstring_view text = TextOf(i);
    return std::regex_search(text.begin(), text.end(), m_pattern);
}

std::optional<Outcome> Expectations::Look() {
    // Held fetch calls are filed first, or a notification without a box would be judged without
    // its text.
    Flush();
    for (std::size_t i = m_cursor; i < m_events.size(); ++i) {
        if (!Fits(i)) continue;
        // For "no box", any fitting event is the failure. The message shows just that event, and
        // the cursor moves past everything seen.
        if (m_line.expect == ExpectWhat::NoBox) {
            m_cursor = m_events.size();
            return Outcome::Failed(Said(i, i + 1));
        }
        // The next expect starts after this event, and Capture reads this text.
        m_cursor = i + 1;
        m_matched = std::wstring(TextOf(i));
        return Outcome();
    }
    // What "no box" has looked at needs no second look.
    if (m_line.expect == ExpectWhat::NoBox) m_cursor = m_events.size();
    return std::nullopt;
}

Outcome Expectations::Expired() {
    Flush();
    // The bound ran out without a fitting box, so the "no box" line held.
    if (m_line.expect == ExpectWhat::NoBox) return {};
    // The message covers every event since the line began; Said shows only the last three of them.
    return Outcome::Failed(Said(m_from, m_events.size()));
}

std::string Expectations::Said(std::size_t from, std::size_t to) const {
    std::string what;
    switch (m_line.expect) {
        case ExpectWhat::Box: what = "box"; break;
        case ExpectWhat::Question: what = "question"; break;
        case ExpectWhat::Notification: what = "notification " + std::to_string(m_line.type); break;
        case ExpectWhat::NoBox: what = "no box"; break;
    }
    // Box and question lines always show their pattern, even an empty one; notification and "no
    // box" lines show one only if they were given one.
    if (!m_line.pattern.empty() || m_line.expect == ExpectWhat::Box || m_line.expect == ExpectWhat::Question) {
        what += " /" + ToUtf8(m_line.pattern) + "/";
    }
    const bool german = wording == Wording::German;
    what += (german ? " binnen " : " within ") + std::to_string(m_boundMs) + " ms";
    std::string saw;
    // At most the last three events of the range are shown: from 0 to 10 shows events 7, 8 and 9.
    const std::size_t first = to > from + 3 ? to - 3 : from;
    for (std::size_t i = first; i < to; ++i) {
        const Event& e = m_events[i];
        std::string one = e.kind == JournalKind::Box ? "box" : e.kind == JournalKind::Question ? "question" : "notification";
        if (e.kind == JournalKind::Notification) {
            one += " " + std::to_string(e.type);
            if (const auto name = link::NotifyTypeName(e.type); !name.empty()) one += " " + std::string(name);
        }
        const std::wstring_view full = TextOf(i);
        // Each text is cut to 80 characters, with "..." added after a cut.
        std::wstring text(full.substr(0, 80));
        if (text.size() < full.size()) text += L"...";
        if (!text.empty()) one += " \"" + link::EscapeText(text) + "\"";
        saw += (saw.empty() ? "" : ", ") + one;
    }
    if (german) return "erwartet: " + what + "; gekommen: " + (saw.empty() ? "nichts" : saw);
    return "expected " + what + "; saw: " + (saw.empty() ? "nothing" : saw);
}

Outcome Expectations::Capture(const ScriptLine& line, std::map<std::string, std::wstring>& vars) {
    if (!m_matched) {
        return Outcome::Failed("capture " + line.name +
                (wording == Wording::German ? ": noch hat keine expect-Zeile gepasst" : ": no expect line has matched yet"));
    }
    std::wsmatch match;
    if (!std::regex_search(*m_matched, match, std::wregex(line.pattern, std::regex::ECMAScript))) {
        return Outcome::Failed("capture " + line.name + ": /" + ToUtf8(line.pattern) +
                (wording == Wording::German ? "/ passt nicht auf \"" : "/ does not match \"") +
                link::EscapeText(*m_matched) + "\"");
    }
    // Group 1 is taken if the pattern has one and it took part, else the whole match: /id (\d+)/
    // on "id 42" stores "42".
    vars[line.name] = match.size() > 1 && match[1].matched ? match[1].str() : match[0].str();
    return {};
}

}  // namespace vantel::script
