// What the console says about a controller of its own: once when it cannot be reached at
// start, and once after the link came back from a loss, with what the loss ended.
#include <ctime>

#include <fmt/xchar.h>

#include "jobs/console.h"
#include "jobs/console_context.h"

namespace vantel {
namespace {

std::wstring LocalClock(std::int64_t wallMs) {
    const std::time_t t = static_cast<std::time_t>(wallMs / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    wchar_t text[16] = {};
    std::wcsftime(text, std::size(text), L"%H:%M:%S", &tm);
    return text;
}

std::wstring Joined(const std::vector<std::wstring_view>& paths) {
    std::wstring text;
    for (const std::wstring_view p : paths) {
        if (!text.empty()) text += L", ";
        text += TrPath(p);
    }
    return text;
}

}  // namespace

void CConsole::LinkStarted(const LinkReport& report) {
    LinkChanged(report);
    if (report.connected) return;
    ShowMessage(fmt::format(fmt::runtime(Tr(L"Keine Verbindung zum Controller unter {}: {}. Vantel versucht es weiter; "
                                            "Befehle werden bis dahin nicht gestartet.")),
                            report.where, report.reason));
}

void CConsole::LinkChanged(const LinkReport& report) {
    const bool was = m_linkUp;
    m_linkUp = report.connected;
    LinkNote(report.journal, report.connected);
    if (was && !report.connected) {
        // The aborts of this loss may still wait behind open boxes when the link is back,
        // so the loss stays open until it is summed up.
        m_lossOpen = true;
        m_lossDue = false;
        if (m_journal.Size() > 0) m_lostAtMs = m_journal.At(m_journal.Size() - 1).timeMs;  // the note just made
        m_lostJobs.clear();
    }
    if (report.connected && m_lossOpen) {
        m_lossDue = true;
        SumUpLoss();
    }
}

void CConsole::NoteLostJob(std::int16_t h) {
    if (!m_lossOpen || h == 0) return;
    const int slotNumber = PendingHandle(h);
    if (slotNumber < 0) return;  // not a job of the user's
    const Origin& o = OriginOf(h);
    LostJob job{o.known ? o.id : 0, o.known ? o.path : std::wstring_view(), false, {}};
    if (slotNumber < kSlotCount && m_slotUse[slotNumber] == SlotUse::Keep && job.id != 0) {
        job.standing = true;
        job.params = m_keepParams[slotNumber];
    }
    m_lostJobs.push_back(std::move(job));
}

void CConsole::SumUpLoss() {
    // One box, once the loss's own boxes are closed and its aborts handled.
    if (!m_linkUp || m_openBoxes > 0 || !m_queue.empty()) return;
    m_lossDue = false;
    m_lossOpen = false;
    std::vector<LostJob> lost;
    lost.swap(m_lostJobs);
    if (lost.empty() || m_closing) return;

    std::vector<std::wstring_view> ended, standing;
    for (const LostJob& job : lost) {
        ended.push_back(job.path.empty() ? std::wstring_view(L"?") : job.path);
        if (job.standing) standing.push_back(job.path);
    }
    const auto count = static_cast<std::uint32_t>(lost.size());
    const std::wstring summary =
        fmt::format(fmt::runtime(count == 1 ? Tr(L"Verbindung um {} verloren, {} Auftrag beendet: {}.")
                                            : Tr(L"Verbindung um {} verloren, {} Aufträge beendet: {}.")),
                    LocalClock(m_lostAtMs), count, Joined(ended));
    // Left to the journal, the summary restarts nothing by itself.
    if (standing.empty() || BoxesSuppressed()) return ShowMessage(summary);

    const int code = AskQuestion(summary + Tr(L" Neu starten?"), {Tr(L"Neu starten"), Tr(L"Nein"), L""});
    JournalEntry note = Entry(JournalKind::Link);
    if (code != kAnswerLeft) {
        note.text = Tr(L"Nicht neu gestartet: ") + Joined(standing);
        Record(std::move(note));
        return;
    }
    note.text = Tr(L"Neu gestartet: ") + Joined(standing);
    Record(std::move(note));
    for (const LostJob& job : lost) {
        if (job.standing) Command(job.id, job.params);
    }
}

}  // namespace vantel
