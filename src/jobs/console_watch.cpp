// The console's side of the watch: the link calls it asks for, as journal entries with the
// path "Beobachten", its notifications routed to it ahead of everything else, the streams fed
// to it, and a stream's boxes that the user sent to it.
#include <algorithm>
#include <chrono>

#include "jobs/console.h"
#include "jobs/console_context.h"
#include "jobs/convert.h"

namespace vantel {

// Adapts the console to the watch's host interface. WatchLink turns each request of the watch into
// a link call made under a ContextScope whose context carries kWatchPath and the handle, so every
// journal entry those calls produce is filed under the watch and shares one clock reading.
// MakeWatch builds the link, then the watch on top of it, and subscribes to the watch's changes.
// HandleWatch journals a notification and hands it straight to the watch. WatchInstead adds a
// source to the watch and marks it watch-only, so ShowStream records that source's streams without
// a box until the watch removes the source again.
class CConsole::WatchLink final : public WatchHost {
public:
    explicit WatchLink(CConsole& console) : m_c(console) {}

    std::int16_t Subscribe(const WatchSource& s) override {
        ContextScope scope(m_c, Own(JournalKind::Request));
        // A data-path source is subscribed with its path and name, any other kind with its name
        // alone; the returned handle is what the watch later passes to FetchValue, FetchEnd and
        // Abort.
        return s.kind == WatchSource::Kind::DataPath ? m_c.m_link.DPSetInfo(s.path, s.name, L"") : m_c.m_link.SetInfo(s.name, L"");
    }
    std::int16_t Poll(const WatchSource& s) override {
        ContextScope scope(m_c, Own(JournalKind::Request));
        return s.kind == WatchSource::Kind::DataPath ? m_c.m_link.DPShowVar(s.path, s.name, L"") : m_c.m_link.ShowVar(s.name, L"");
    }
    bool FetchValue(std::int16_t h, bool polled, const WatchSource& s, std::wstring& value) override {
        ContextScope scope(m_c, Own(JournalKind::Fetch, h));
        const bool dataPath = s.kind == WatchSource::Kind::DataPath;
        // Polled sources are read with the ShowVar result calls, subscribed ones with the SetInfo
        // result calls; only a return of 1 counts as a value read.
        if (polled) return (dataPath ? m_c.m_link.DPShowVarResult(h, value) : m_c.m_link.ShowVarResult(h, value)) == 1;
        return (dataPath ? m_c.m_link.DPSetInfoResult(h, value) : m_c.m_link.SetInfoResult(h, value)) == 1;
    }
    void FetchEnd(std::int16_t h) override {
        ContextScope scope(m_c, Own(JournalKind::Fetch, h));
        link::CFileTime time;
        std::uint32_t handle = 0, number = 0;
        link::EMessageType type{};
        std::wstring text1, text2, text3;
        link::StringArray params;
        link::BoolArray flags;
        // The message is fetched only to take it off the link; every out-value is dropped when
        // this method returns.
        m_c.m_link.GetSyncAddMessage(h, time, handle, type, number, text1, text2, text3, params, flags);
    }
    void Abort(std::int16_t h) override {
        ContextScope scope(m_c, Own(JournalKind::Direct, h));
        m_c.m_link.CmdAbort(h);
    }
    std::int64_t SteadyMs() override { return m_c.NowMs(); }
    std::int64_t WallMs() override {
        // A wall clock set on the journal, as tests do, also rules the watch's wall time, so the
        // two agree.
        if (m_c.m_journal.clock) return m_c.m_journal.clock();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    }

    // Static, so HandleWatch can build the same context without a WatchLink at hand.
    static Context Own(JournalKind kind, std::optional<std::int16_t> h = std::nullopt) {
        Context c(kind);
        c.path = kWatchPath;
        c.handle = h;
        return c;
    }

private:
    CConsole& m_c;
};

CConsole::~CConsole() = default;

void CConsole::MakeWatch() {
    m_watchLink = std::make_unique<WatchLink>(*this);
    // The watch is built from the link, so the link must exist first; the destructor's member
    // order must keep the link alive while the watch is destroyed.
    m_watch = std::make_unique<Watch>(*m_watchLink);
    m_watch->Subscribe([this](const WatchChange& change) { OnWatchChange(change); });
}

void CConsole::OnWatchChange(const WatchChange& change) {
    // A source no longer watched shows its boxes again.
    if (change.what == WatchChange::What::Removed) m_watchOnly.erase(change.source);
}

// Ahead of the queue and of the slot search: the watch's jobs never reach the dispatcher.
void CConsole::HandleWatch(std::int16_t h, LPARAM type) {
    ContextScope scope(*this, WatchLink::Own(JournalKind::Fetch, h));
    JournalEntry e = Entry(JournalKind::Notification);
    e.type = static_cast<std::int32_t>(type);
    e.wParam = static_cast<std::uint16_t>(h);
    Record(std::move(e));
    // The notification is recorded before the watch sees it, so it comes ahead of any entries that
    // the watch's own calls make in response.
    m_watch->OnNotification(h, static_cast<std::int32_t>(type));
}

std::optional<std::int64_t> CConsole::TickWatch() {
    // An empty watch is not ticked and yields no value; otherwise the result is whatever Tick
    // returns.
    if (m_watch->Empty()) return std::nullopt;
    return m_watch->Tick();
}

bool CConsole::CanWatchInstead(const std::wstring& source) const {
    const auto parsed = WatchSource::Parse(source);
    using K = WatchSource::Kind;
    // Only variables, the 6D mouse and the key switch can be watched; a source that does not parse
    // never can.
    if (!parsed || !(parsed->IsVariable() || parsed->kind == K::Mouse6D || parsed->kind == K::KeySwitch)) return false;
    // A command's path would read as a variable's name.
    return std::none_of(m_rows.begin(), m_rows.end(),
                        [&](const CommandRow& row) { return row.use == SlotUse::Keep && PlainPath(row.path) == source; });
}

bool CConsole::WatchInstead(const std::wstring& source) {
    if (!CanWatchInstead(source)) return false;
    // A source that is already watched is only marked; a new one is added with the default period,
    // and a failed add marks nothing.
    if (m_watch->Find(source) == nullptr && !m_watch->Add(source, Watch::kDefaultPeriodMs)) return false;
    m_watchOnly.insert(source);
    return true;
}

void CConsole::ShowStream(const std::wstring& source, const std::wstring& text) {
    // A box needs boxes not suppressed and a source that is not watch-only; the entry records the
    // text either way, with shown telling whether the surface showed it.
    const bool boxed = !BoxesSuppressed() && m_watchOnly.count(source) == 0;
    const bool shown = boxed && m_surface.ShowStream(source, text);
    JournalEntry e = Entry(JournalKind::Box);
    e.text = text;
    e.shown = shown;
    Record(std::move(e));
}

}  // namespace vantel
