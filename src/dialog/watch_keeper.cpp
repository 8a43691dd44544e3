/*
 * Loads the watch list from the user store into the console's watch, writes it back after every
 * addition or removal, and wakes the watch's polls with a one-shot timer. Start subscribes to
 * watch changes first, then adds the stored sources with m_loading set, so those additions are not
 * saved straight back. Kick runs the console's due polls and rearms the timer for the next due
 * time. A failed save is said once, on standard error and in the status line.
 */
#include "dialog/watch_keeper.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dialog/reasons.h"
#include "dialog/status_report.h"
#include "jobs/console.h"
#include "link/script_value.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/translate.h"

namespace vantel {

WatchKeeper::WatchKeeper(wxEvtHandler& owner, CConsole& console, CRegPair& appPair, StatusReport& status)
    : m_console(console), m_appPair(appPair), m_status(status) {
    m_timer.SetOwner(&owner);
    // Bound by the timer's id, so only this timer's events reach Kick.
    owner.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Kick(); }, m_timer.GetId());
}

WatchKeeper::~WatchKeeper() {
    m_timer.Stop();
    m_console.GetWatch().Unsubscribe(m_token);
}

void WatchKeeper::Start() {
    m_token = m_console.GetWatch().Subscribe([this](const WatchChange& c) { OnChange(c); });
    m_loading = true;
    for (const std::wstring& source : LoadWatchList(m_appPair)) {
        // A source that cannot be added is reported and skipped; the rest of the list still loads.
        if (const Outcome added = m_console.GetWatch().Add(source, Watch::kDefaultPeriodMs); !added) {
            std::fprintf(stderr, "vantel: watch list: %s\n", link::EscapeBytes(added.Why(), link::Escape::Controls).c_str());
        }
    }
    m_loading = false;
    // The first Kick after loading starts the polls for the sources just added.
    Kick();
}

void WatchKeeper::OnChange(const WatchChange& c) {
    // New feed data can move the next due time, so the timer is rearmed.
    if (c.what == WatchChange::What::Feed) Kick();
    if (m_loading || (c.what != WatchChange::What::Added && c.what != WatchChange::What::Removed)) return;
    std::vector<std::wstring> sources;
    for (const Watch::Entry& e : m_console.GetWatch().Entries()) sources.push_back(e.written);
    if (const Outcome saved = SaveWatchList(m_appPair, sources); !saved && !m_saveSaid) {
        // Said once: the watch goes on, only its list will not come back.
        m_saveSaid = true;
        std::fprintf(stderr, "vantel: the watch list could not be saved: %s\n", saved.Why().c_str());
        m_status.SetOutcome(Tr(L"Beobachtungsliste nicht gespeichert: ") + StoreFailure(saved));
        m_status.Update();
    }
}

void WatchKeeper::Kick() {
    const auto next = m_console.TickWatch();
    if (!next) return m_timer.Stop();
    // The wait is at least 5 ms, even for a poll already overdue, and at most kMaxPeriodMs; a poll
    // due 2 ms from now waits 5 ms.
    const auto wait = std::clamp<std::int64_t>(*next - m_console.NowMs(), 5, Watch::kMaxPeriodMs);
    m_timer.StartOnce(static_cast<int>(wait));
}

}  // namespace vantel
