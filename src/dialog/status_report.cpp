/*
 * Keeps the main window's status line in step with the console. MakeLine builds the line as a
 * StatusLine, and the constructor then follows the console's journal. Certain journal entries set
 * the outcome or the field note and start a one-shot timer, so a burst of entries ends in a single
 * Update. SetLink sets the colour and the field widths. HelpShown gives the whole line to the
 * outcome field while a menu hint shows, and HelpGone puts the widths back. The destructor
 * unsubscribes with the token the constructor got.
 */
#include "dialog/status_report.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <fmt/xchar.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

#include "dialog/status_line.h"
#include "jobs/console.h"
#include "platform/translate.h"
#include "sim/embedded.h"

namespace vantel {
namespace {

// The fields' order on the line; kJournalFileField exists only after ShowFileFailure raises the
// count to four.
enum { kLinkField, kPendingField, kOutcomeField, kJournalFileField };
// Entries arriving within this many milliseconds of the one that started the timer share one
// Update.
constexpr int kStatusDelayMs = 100;
constexpr std::wstring_view kPendingFormat = TrMark(L"{} ausstehend");
// The status line's room for it, whatever the latency.
constexpr std::wstring_view kSimulatedLink = TrMark(L"Simulierter Controller, {} ms");

// What assistive technology calls the line's parts, in one place for translating.
constexpr std::wstring_view kStatusLineName = TrMark(L"Statuszeile");
constexpr std::wstring_view kStatusFieldNames[] = {TrMark(L"Verbindung"), TrMark(L"Ausstehende Aufträge"),
                                                   TrMark(L"Letztes Ergebnis"), TrMark(L"Protokolldatei")};

}  // namespace

wxStatusBar* StatusReport::MakeLine(wxFrame& frame, int number, long style, int id) {
    auto* line = new StatusLine(&frame, id, style, kStatusLineName, kStatusFieldNames);
    line->SetFieldsCount(number);
    return line;
}

StatusReport::StatusReport(wxFrame& frame, CConsole& console) : m_frame(frame), m_console(console) {
    m_timer.SetOwner(&frame);
    frame.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Update(); }, m_timer.GetId());
    // Three fields (link, pending, outcome); the journal file's field comes only from
    // ShowFileFailure.
    frame.CreateStatusBar(3);
    // The highlighted menu item's hint replaces the last outcome while its menu is open.
    frame.SetStatusBarPane(kOutcomeField);
    // Sizes the fields before any link is known, with the empty text and the connected colour.
    SetLink(m_linkText, m_linkUp);
    Update();
    m_journalToken = console.GetJournal().Subscribe([this](const JournalEntry& e) { Observe(e); });
}

StatusReport::~StatusReport() { m_console.GetJournal().Unsubscribe(m_journalToken); }

wxStatusBar& StatusReport::Line() const { return *m_frame.GetStatusBar(); }

void StatusReport::Observe(const JournalEntry& e) {
    if (e.kind == JournalKind::Field) m_fieldNote = e.text;
    // An entry for a command that never started names the command's translated path before its
    // text.
    if (e.kind == JournalKind::NotStarted) m_outcome = TrPath(e.path) + L" " + e.text;
    if (e.kind == JournalKind::Box || e.kind == JournalKind::Busy || e.kind == JournalKind::Diverted) {
        m_outcome = e.StatusOutcome();
    }
    UpdateSoon();
}

void StatusReport::UpdateSoon() {
    if (!m_timer.IsRunning()) m_timer.StartOnce(kStatusDelayMs);
}

void StatusReport::SetLink(const std::wstring& text, bool connected) {
    m_linkText = text;
    m_linkUp = connected;
    wxStatusBar* bar = m_frame.GetStatusBar();
    if (bar == nullptr) return;
    // Without its controller the whole line is red: every command fails until it is back.
    bar->SetForegroundColour(connected ? wxNullColour : wxColour(0xC0, 0, 0));
    bar->Refresh();
    const int pad = bar->FromDIP(16);
    // The link field is as wide as the wider of its text and the simulated text at 20 ms, so it
    // need not resize as the latency changes.
    const int linkWidth =
        std::max(bar->GetTextExtent(text).x, bar->GetTextExtent(fmt::format(fmt::runtime(Tr(kSimulatedLink)), 20)).x);
    // With four fields, -1 and -3 split what is left 1:3: out of 400 px, the outcome gets 100 and
    // the file 300.
    const int widths[] = {linkWidth + pad, bar->GetTextExtent(fmt::format(fmt::runtime(Tr(kPendingFormat)), 0)).x + pad, -1, -3};
    // With three fields, the fourth width is ignored.
    bar->SetStatusWidths(bar->GetFieldsCount(), widths);
    bar->SetStatusText(text, kLinkField);
}

void StatusReport::SetSimulatedLink() {
    m_simulated = true;
    SetLink(fmt::format(fmt::runtime(Tr(kSimulatedLink)), link::DefaultLatencyMs()));
}

void StatusReport::ShowFileFailure(const std::wstring& text) {
    // Changing the count resets the widths, so SetLink lays them out again.
    Line().SetFieldsCount(4);
    SetLink(m_linkText, m_linkUp);
    Line().SetStatusText(text, kJournalFileField);
}

void StatusReport::Update() {
    wxStatusBar& bar = Line();
    const wxString pending = fmt::format(fmt::runtime(Tr(kPendingFormat)), m_console.PendingJobs().size());
    if (bar.GetStatusText(kPendingField) != pending) bar.SetStatusText(pending, kPendingField);
    std::wstring outcome = m_outcome;
    // Said before the outcome, which it may explain ("No line '50'").
    if (!m_fieldNote.empty()) outcome = m_fieldNote + (outcome.empty() ? L"" : L" \u2014 " + outcome);
    // The order comes out as script status, field note, outcome, with dashes between them.
    if (!m_scriptStatus.empty()) outcome = m_scriptStatus + (outcome.empty() ? L"" : L" \u2014 " + outcome);
    // While a menu is open, its item's hint holds the field.
    if (!m_showingHelp && bar.GetStatusText(kOutcomeField) != outcome) bar.SetStatusText(outcome, kOutcomeField);
}

void StatusReport::Relabel() {
    if (auto* line = dynamic_cast<StatusLine*>(m_frame.GetStatusBar())) line->Rename();
    // The simulated text is formatted from a translation, so it is rebuilt in the new language.
    if (m_simulated) SetSimulatedLink();
}

wxString StatusReport::HelpShown(const wxString& text) {
    wxStatusBar& bar = Line();
    if (!m_showingHelp) {
        m_showingHelp = true;
        // Only on the first hint: every field shrinks to 0 except the outcome, which takes the
        // whole line.
        std::vector<int> widths(static_cast<std::size_t>(bar.GetFieldsCount()), 0);
        widths[kOutcomeField] = -1;
        bar.SetStatusWidths(static_cast<int>(widths.size()), widths.data());
    }
    wxRect pane;
    bar.GetFieldRect(kOutcomeField, pane);
    wxClientDC dc(&bar);
    dc.SetFont(bar.GetFont());
    const int room = pane.width - bar.FromDIP(8);
    // The room is the pane less 8 DIP; when there is none, the text is returned uncut.
    return room > 0 ? wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, room) : text;
}

void StatusReport::HelpGone() {
    m_showingHelp = false;
    // Reapplies the normal widths, then Update writes the outcome held back while the hint showed.
    SetLink(m_linkText, m_linkUp);
    Update();
}

}  // namespace vantel
