/*
 * Shows the console's journal in a virtual list that holds only the sequence numbers of the
 * entries passing the text and kind filter, and reads each entry back from the journal when a row
 * is drawn. The constructor subscribes to the journal, and each new entry only schedules a batched
 * refresh. FlushRefresh then runs AppendNew, which drops rows whose entries left the front of the
 * journal and appends newly passing ones, while keeping the selection, scroll position and
 * following of the newest row. Showing the window and changing the filter go through Rebuild
 * instead, which reads the whole journal again. A one-second timer, running only while shown,
 * updates the pending-jobs list, whose rows map to handles for the abort button.
 */
#include "platform/translate.h"
#include "dialog/journal_wnd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fmt/xchar.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataview.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog/accessible.h"
#include "dialog/journal_list.h"
#include "jobs/console.h"
#include "jobs/journal_format.h"
#include "platform/text.h"

namespace vantel {
namespace {

// The first placeholder is the number of rows shown and the second the journal's size, so a filter
// keeping 3 of 10 entries reads "3 von 10 Einträgen".
constexpr std::wstring_view kCountFormat = TrMark(L"{} von {} Einträgen");
// What assistive technology calls the window's parts, in one place for translating.
constexpr std::wstring_view kFilterName = TrMark(L"Filter");
constexpr std::wstring_view kKindName = TrMark(L"Art");
constexpr std::wstring_view kEntriesName = TrMark(L"Protokolleinträge");
constexpr std::wstring_view kDetailName = TrMark(L"Ausgewählter Eintrag");
constexpr std::wstring_view kJobsName = TrMark(L"Ausstehende Aufträge");

// The count label and the jobs box label are set on every refresh, so the text is compared first
// and only a real change is set.
void SetLabelIfChanged(wxWindow* w, const wxString& label) {
    if (w->GetLabel() != label) w->SetLabel(label);
}

}  // namespace


// Rows are drawn from the journal as they scroll into view; nothing is kept per row.
class CJournalWnd::EntryList : public wxListCtrl {
public:
    // With wxLC_VIRTUAL the control holds no items: SetItemCount tells it how many rows there are,
    // and it calls OnGetItemText for each cell it draws.
    EntryList(CJournalWnd& owner, wxWindow* parent)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL),
          m_owner(owner) {}

    // The row index goes through m_rows to a sequence number and then to the journal, so an entry
    // dropped since the last refresh draws as empty text; column is the position in the order
    // BuildControls appended the columns.
    wxString OnGetItemText(long item, long column) const override {
        const std::optional<JournalEntry> e = m_owner.EntryOfRow(item);
        return e ? wxString(CellText(*e, static_cast<int>(column))) : wxString();
    }

private:
    CJournalWnd& m_owner;
};

CJournalWnd::CJournalWnd(CConsole& console, CRegPair& appPair)
    : OwnWindow(Tr(L"Protokoll"), appPair, L"Journal", wxSize(960, 600), "journal window"),
      m_console(&console),
      m_jobsTimer(this) {
    BuildControls();
    Bind(wxEVT_TIMER, &CJournalWnd::OnJobsTimer, this, m_jobsTimer.GetId());
    // The callback ignores the entry it is given, because the refresh reads the journal again; the
    // token is kept so that Detach can unsubscribe.
    m_token = console.GetJournal().Subscribe([this](const JournalEntry&) { OnJournalEntry(); });
}

// Detach sets m_console to null, so a window already detached by its owner does not unsubscribe a
// second time here.
CJournalWnd::~CJournalWnd() { Detach(); }

void CJournalWnd::BuildControls() {
    auto* panel = new wxPanel(this);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticText(panel, wxID_ANY, Tr(L"&Filter:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    m_filter = new wxTextCtrl(panel, wxID_ANY);
    m_filter->SetHint(Tr(L"Befehl, Text oder Aufruf"));
    top->Add(m_filter, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(12));
    top->Add(new wxStaticText(panel, wxID_ANY, Tr(L"&Art:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    m_kind = new wxChoice(panel, wxID_ANY);
    m_kind->Append(Tr(L"alle"));
    // Choice entry 0 is "alle", so entry k+1 stands for kind k; OnFilterChanged subtracts 1 to get
    // the kind index.
    for (std::wstring_view title : kJournalKindTitles) m_kind->Append(Tr(title));
    m_kind->SetSelection(0);
    top->Add(m_kind, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(12));
    // Zero of zero until the first Rebuild calls UpdateCount.
    m_count = new wxStaticText(panel, wxID_ANY, fmt::format(fmt::runtime(Tr(kCountFormat)), 0, 0));
    top->Add(m_count, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(12));
    top->AddStretchSpacer();
    m_exportFiltered = new wxCheckBox(panel, wxID_ANY, Tr(L"nur &gefilterte"));
    top->Add(m_exportFiltered, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    auto* exportButton = new wxButton(panel, wxID_ANY, Tr(L"&Exportieren..."));
    top->Add(exportButton, 0, wxALIGN_CENTER_VERTICAL);

    m_list = new EntryList(*this, panel);
    struct ColumnSpec {
        std::wstring_view title;
        int width;
        wxListColumnFormat align;
    };
    // The widths are device-independent and go through FromDIP; the order here is the column index
    // that CellText receives through OnGetItemText.
    const ColumnSpec columns[] = {
        {TrMark(L"Nr."), 60, wxLIST_FORMAT_RIGHT},    {TrMark(L"Zeit"), 95, wxLIST_FORMAT_LEFT},
        {TrMark(L"Art"), 135, wxLIST_FORMAT_LEFT},    {TrMark(L"Befehl"), 170, wxLIST_FORMAT_LEFT},
        {L"Handle", 60, wxLIST_FORMAT_RIGHT},         {L"Text", 360, wxLIST_FORMAT_LEFT},
        {TrMark(L"Latenz"), 70, wxLIST_FORMAT_RIGHT},
    };
    for (const ColumnSpec& c : columns) m_list->AppendColumn(Tr(c.title), c.align, FromDIP(c.width));

    m_detail = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    // A fixed-width font at the window's own point size.
    m_detail->SetFont(wxFont(wxFontInfo(GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE)));

    auto* jobsBox = new wxStaticBoxSizer(wxHORIZONTAL, panel, Tr(L"Ausstehende Aufträge"));
    // The toolkit's own list, so that assistive technology reads its rows.
    m_jobs = new wxDataViewListCtrl(jobsBox->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxSize(-1, FromDIP(96)),
                                    wxDV_SINGLE);
    m_jobs->AppendTextColumn(Tr(L"Befehl"), wxDATAVIEW_CELL_INERT, FromDIP(260));
    m_jobs->AppendTextColumn(L"Handle", wxDATAVIEW_CELL_INERT, FromDIP(70), wxALIGN_RIGHT);
    m_jobs->AppendTextColumn(L"Slot", wxDATAVIEW_CELL_INERT, FromDIP(120));
    // Left empty here; UpdateJobs fills this column with each job's age on every pass.
    m_jobs->AppendTextColumn(Tr(L"Wartet seit"), wxDATAVIEW_CELL_INERT, FromDIP(100), wxALIGN_RIGHT);
    jobsBox->Add(m_jobs, 1, wxEXPAND | wxRIGHT, FromDIP(8));
    m_abort = new wxButton(jobsBox->GetStaticBox(), wxID_ANY, Tr(L"A&bbrechen"));
    // Stays disabled until a job row is selected, since the abort acts on the selected row's
    // handle.
    m_abort->Disable();
    jobsBox->Add(m_abort, 0, wxALIGN_TOP);
    a11y::SetName(*m_filter, Tr(kFilterName));
    a11y::SetName(*m_kind, Tr(kKindName));
    a11y::NameTable(*m_list, Tr(kEntriesName));
    a11y::SetName(*m_detail, Tr(kDetailName));
    a11y::SetName(*m_jobs, Tr(kJobsName));

    auto* column = new wxBoxSizer(wxVERTICAL);
    const int gap = FromDIP(6);
    column->Add(top, 0, wxEXPAND | wxALL, gap);
    // The list and the detail view share the spare height 3 to 2; the filter row and the jobs box
    // keep their minimum height.
    column->Add(m_list, 3, wxEXPAND | wxLEFT | wxRIGHT, gap);
    column->Add(m_detail, 2, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
    column->Add(jobsBox, 0, wxEXPAND | wxALL, gap);
    panel->SetSizer(column);

    m_filter->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnFilterChanged(); });
    m_kind->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnFilterChanged(); });
    exportButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExportButton(); });
    m_abort->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAbortButton(); });
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { OnSelected(); });
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { OnSelected(); });
    // Selecting, deselecting and moving the focus can each change the entry the detail view should
    // show.
    m_list->Bind(wxEVT_LIST_ITEM_FOCUSED, [this](wxListEvent&) { OnSelected(); });
    m_list->Bind(wxEVT_KEY_DOWN, &CJournalWnd::OnListKey, this);
    m_jobs->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) {
        // The abort also needs the console, because Detach leaves the controls alive with no
        // console to send it to.
        m_abort->Enable(m_jobs->GetSelectedRow() != wxNOT_FOUND && m_console != nullptr);
    });
    SetMinSize(FromDIP(wxSize(480, 320)));
}

// While hidden no refresh is scheduled, so m_rows may be stale and is rebuilt in full before the
// timer starts at 1000 ms.
void CJournalWnd::OnShown() {
    Rebuild();
    UpdateJobs();
    m_jobsTimer.Start(1000);
}

void CJournalWnd::Detach() {
    StopRefresh();
    m_jobsTimer.Stop();
    if (m_console == nullptr) return;
    // The place is kept only while shown, so that a hidden window's place is not overwritten.
    if (IsShown()) KeepPlace();
    m_console->GetJournal().Unsubscribe(m_token);
    m_console = nullptr;
    m_rows.clear();
    // After m_rows is cleared the virtual list must be told it has no rows, or it would ask for
    // rows that no longer exist.
    m_list->SetItemCount(0);
}

// Entries that arrive while hidden are picked up by the Rebuild in OnShown.
void CJournalWnd::OnHiding() {
    StopRefresh();
    m_jobsTimer.Stop();
}

// A flood of entries repaints once per batch, not once per entry.
void CJournalWnd::OnJournalEntry() {
    if (IsShown()) RefreshSoon();
}

void CJournalWnd::OnJobsTimer(wxTimerEvent&) { UpdateJobs(); }

void CJournalWnd::FlushRefresh() {
    StopRefresh();
    // Clearing a pending refresh first means a refresh requested before Detach or hiding does
    // nothing afterwards.
    if (m_console == nullptr || !IsShown()) return;
    AppendNew();
    UpdateJobs();
}

std::optional<JournalEntry> CJournalWnd::EntryOfRow(long row) const {
    // Rows beyond m_rows, a negative row such as -1 for "no selection", and a detached window all
    // give no entry.
    if (m_console == nullptr || row < 0 || static_cast<std::size_t>(row) >= m_rows.size()) return std::nullopt;
    return m_console->GetJournal().Find(m_rows[static_cast<std::size_t>(row)]);
}

bool CJournalWnd::Passes(const JournalEntry& e) const {
    return PassesFilter(e, m_kindIndex, m_needle);
}

void CJournalWnd::OnFilterChanged() {
    m_needle = FoldFilter(m_filter->GetValue().ToStdWstring());
    // Selection 0 gives -1, every kind; selection 3 gives kind 2.
    m_kindIndex = m_kind->GetSelection() - 1;
    // When detached or hidden only the filter is stored; OnShown's Rebuild applies it later.
    if (m_console != nullptr && IsShown()) Rebuild();
}

std::vector<std::uint64_t> CJournalWnd::SelectedSeqs() const {
    std::vector<std::uint64_t> seqs;
    // The selected rows come in ascending order, and m_rows is ascending, so the sequence numbers
    // returned are ascending too.
    for (long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = m_list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        if (static_cast<std::size_t>(row) < m_rows.size()) seqs.push_back(m_rows[static_cast<std::size_t>(row)]);
    }
    return seqs;
}

void CJournalWnd::Rebuild() {
    const Journal& journal = m_console->GetJournal();
    // Saved as sequence numbers before m_rows is cleared, since row indices change with the
    // filter.
    const std::vector<std::uint64_t> selected = SelectedSeqs();
    m_rows.clear();
    journal.ForEach([this](const JournalEntry& e) {
        if (Passes(e)) m_rows.push_back(e.seq);
    });
    m_seenSeq = journal.LastSeq();
    m_list->SetItemCount(static_cast<long>(m_rows.size()));
    // Item -1 applies the state change to every row.
    m_list->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    long lastSelected = -1;
    for (const std::uint64_t seq : selected) {
        // The binary search relies on m_rows being ascending. For example, saved seqs 12 and 15
        // with new rows 10, 12, 14 reselect row 1 only.
        const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), seq);
        if (it == m_rows.end() || *it != seq) continue;
        lastSelected = static_cast<long>(it - m_rows.begin());
        m_list->SetItemState(lastSelected, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // The view goes to the last restored selection, or else to the newest row.
    if (lastSelected >= 0) {
        m_list->EnsureVisible(lastSelected);
    } else if (!m_rows.empty()) {
        m_list->EnsureVisible(static_cast<long>(m_rows.size()) - 1);
    }
    // Following the newest row resumes only when no selected entry survived the rebuild.
    m_follow = lastSelected < 0;
    // Recorded so that AppendNew can tell a scroll by the user from the position this method left.
    m_lastTop = m_list->GetTopItem();
    m_list->Refresh();
    UpdateCount();
    OnSelected();
}

void CJournalWnd::AppendNew() {
    const Journal& journal = m_console->GetJournal();
    // Dropping is true when the first row shown is older than the journal's oldest entry, so those
    // rows must go even when no entry was added.
    const bool dropping = !m_rows.empty() && m_rows.front() < journal.FirstSeq();
    if (!dropping && m_seenSeq == journal.LastSeq()) return;

    const long oldCount = static_cast<long>(m_rows.size());
    // Only the user moves the top row between refreshes: a scroll away from the newest row
    // ends following, one back to it resumes it; a resize alone changes nothing.
    const long shownTop = m_list->GetTopItem();
    // For example, with 100 rows and 20 per page, a top row of 80 reaches the end (80 + 20 >= 100)
    // and resumes following; 79 falls short and ends it.
    if (shownTop != m_lastTop) m_follow = oldCount == 0 || shownTop + m_list->GetCountPerPage() >= oldCount;
    // A selection holds the view still for this batch without clearing m_follow, so following
    // resumes once nothing is selected.
    const bool follow = m_follow && m_list->GetSelectedItemCount() == 0;
    std::vector<std::uint64_t> selected;
    std::uint64_t topSeq = 0;
    // Only dropping shifts indices, so only then are the selection and the top row saved as
    // sequence numbers.
    if (dropping) {
        selected = SelectedSeqs();
        const long top = m_list->GetTopItem();
        if (top >= 0 && top < oldCount) topSeq = m_rows[static_cast<std::size_t>(top)];
    }

    std::size_t dropped = 0;
    while (!m_rows.empty() && m_rows.front() < journal.FirstSeq()) {
        m_rows.pop_front();
        ++dropped;
    }
    // Starting at the journal's first entry skips entries that came and went between refreshes;
    // with m_seenSeq 50 and the journal holding 60 to 70, entries 60 through 70 are checked.
    for (std::uint64_t seq = std::max(m_seenSeq + 1, journal.FirstSeq()); seq <= journal.LastSeq(); ++seq) {
        // Find can fail for an entry no longer held, and such a sequence number is skipped.
        if (const std::optional<JournalEntry> e = journal.Find(seq); e && Passes(*e)) m_rows.push_back(seq);
    }
    m_seenSeq = journal.LastSeq();
    const long count = static_cast<long>(m_rows.size());
    m_list->SetItemCount(count);

    if (dropped > 0) {
        // Rows are indices: entries dropped at the front move every row up, so the
        // selection and the scroll position are put back onto the same entries.
        m_list->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
        for (const std::uint64_t seq : selected) {
            const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), seq);
            if (it != m_rows.end() && *it == seq) {
                m_list->SetItemState(static_cast<long>(it - m_rows.begin()), wxLIST_STATE_SELECTED,
                                     wxLIST_STATE_SELECTED);
            }
        }
        // topSeq 0 means no top row was saved; if the top entry was itself dropped, lower_bound
        // gives the first remaining row after it.
        if (!follow && topSeq != 0 && count > 0) {
            const long top =
                static_cast<long>(std::lower_bound(m_rows.begin(), m_rows.end(), topSeq) - m_rows.begin());
            // Going to the end first makes the next call scroll upward to the former top entry.
            m_list->EnsureVisible(count - 1);
            m_list->EnsureVisible(std::min(top, count - 1));
        }
    }
    if (follow && count > 0) m_list->EnsureVisible(count - 1);
    m_lastTop = m_list->GetTopItem();
    m_list->Refresh();
    UpdateCount();
    // Only dropping can change which entry the selected rows show; OnSelected compares sequence
    // numbers, so the same entry leaves the detail view as it is.
    if (dropped > 0) OnSelected();
}

void CJournalWnd::UpdateCount() {
    const Journal& journal = m_console->GetJournal();
    std::wstring text = fmt::format(fmt::runtime(Tr(kCountFormat)), Grouped(m_rows.size()), Grouped(journal.Size()));
    // The suffix counts entries the journal discarded at its front, not rows hidden by the filter.
    if (journal.Dropped() > 0) text += fmt::format(fmt::runtime(Tr(L" ({} ältere verworfen)")), Grouped(journal.Dropped()));
    SetLabelIfChanged(m_count, text);
    // The label's width follows its text, so the top row is laid out again.
    m_count->GetParent()->Layout();
}

void CJournalWnd::OnSelected() {
    long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    // The focused row is used only when it is also selected; otherwise the first selected row is
    // used, and with none the detail view is emptied.
    if (row < 0 || m_list->GetItemState(row, wxLIST_STATE_SELECTED) == 0) {
        row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    }
    const std::optional<JournalEntry> e = EntryOfRow(row);
    const std::uint64_t seq = e ? e->seq : 0;
    // ChangeValue replaces the whole text, so it is skipped while the same entry stays shown.
    if (seq == m_detailSeq) return;
    m_detailSeq = seq;
    m_detail->ChangeValue(e ? wxString(DetailText(*e)) : wxString());
}

std::string CJournalWnd::SelectedLines() const {
    std::string text;
    for (const std::uint64_t seq : SelectedSeqs()) {
        // A detached window yields an empty string.
        if (m_console == nullptr) break;
        if (const std::optional<JournalEntry> e = m_console->GetJournal().Find(seq)) text += ToTextLine(*e) + "\n";
    }
    return text;
}

void CJournalWnd::CopySelection() {
    const std::string text = SelectedLines();
    // With nothing selected the clipboard keeps its contents.
    if (text.empty()) return;
    wxClipboardLocker clipboard;
    if (!clipboard) return;
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
}

void CJournalWnd::OnListKey(wxKeyEvent& e) {
    // The modifiers must be exactly Ctrl, so Ctrl+Shift+C is passed on to the list.
    if (e.GetModifiers() == wxMOD_CONTROL && e.GetKeyCode() == 'C') {
        CopySelection();
    } else if (e.GetModifiers() == wxMOD_CONTROL && e.GetKeyCode() == 'A') {
        m_list->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    } else {
        // Other keys go on to the list's own handling, such as arrow navigation.
        e.Skip();
    }
}

Outcome CJournalWnd::Export(const std::string& path, ExportFormat format, bool filteredOnly) {
    if (m_console == nullptr) return Outcome::Failed("die Konsole ist beendet");
    // Brings m_rows up to the latest entries before it is exported.
    FlushRefresh();
    const Journal& journal = m_console->GetJournal();
    std::vector<JournalEntry> kept;
    // While hidden m_rows may be stale, so the filter is applied to the journal directly instead.
    if (filteredOnly && IsShown()) {
        for (const std::uint64_t seq : m_rows) {
            if (std::optional<JournalEntry> e = journal.Find(seq)) kept.push_back(std::move(*e));
        }
    } else {
        journal.ForEach([&](const JournalEntry& e) {
            if (!filteredOnly || Passes(e)) kept.push_back(e);
        });
    }
    std::vector<const JournalEntry*> entries;
    entries.reserve(kept.size());
    // The pointers point into kept, which is not changed again before WriteJournalEntries returns.
    for (const JournalEntry& e : kept) entries.push_back(&e);
    return WriteJournalEntries(path, format, entries);
}

void CJournalWnd::OnExportButton() {
    // The file dialog and the error box are this window's own (see the constructor).
    struct OwnDialogs {
        wxWindow& w;
        explicit OwnDialogs(wxWindow& window) : w(window) { w.SetExtraStyle(w.GetExtraStyle() & ~wxWS_EX_TRANSIENT); }
        // The destructor restores the style on every way out of the method, including the early
        // return after a cancelled dialog.
        ~OwnDialogs() { w.SetExtraStyle(w.GetExtraStyle() | wxWS_EX_TRANSIENT); }
    } own(*this);
    // Index k matches the k-th filter of the dialog's wildcard, in the same order.
    static const wchar_t* const kExtensions[] = {L"jsonl", L"csv", L"txt"};
    wxFileDialog dialog(this, Tr(L"Protokoll exportieren"), wxEmptyString, Tr(L"protokoll.jsonl"),
                        L"JSON Lines (*.jsonl)|*.jsonl|CSV (*.csv)|*.csv|Text (*.txt)|*.txt",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    const int index = std::clamp(dialog.GetFilterIndex(), 0, 2);
    wxString path = dialog.GetPath();
    // The extension of the chosen filter is added only when the name has none; "log" with the CSV
    // filter becomes "log.csv".
    if (wxFileName(path).GetExt().empty()) path += wxString(L".") + kExtensions[index];
    // "exp.csv" written as JSON Lines because the filter stayed at its first entry helps nobody.
    const std::string file(path.utf8_str());
    if (const Outcome exported = Export(file, FormatForPath(file, static_cast<ExportFormat>(index)), m_exportFiltered->GetValue());
        !exported) {
        SayError(Tr(L"Das Protokoll konnte nicht exportiert werden:\n") + wxString::FromUTF8(exported.Why()));
    }
}

void CJournalWnd::SayError(const wxString& text) {
    // Parented here, the box joins this window's group and holds this window, not the console.
    wxMessageDialog box(this, text, Tr(L"Protokoll"), wxOK | wxICON_ERROR);
    box.ShowModal();
}

void CJournalWnd::UpdateJobs() {
    if (m_console == nullptr) return;
    const std::vector<PendingJob> jobs = m_console->PendingJobs();
    bool same = jobs.size() == m_jobHandles.size();
    // The list is rebuilt only when the sequence of handles changed; otherwise only the ages are
    // updated, which keeps the selection and the scroll position.
    for (std::size_t i = 0; same && i < jobs.size(); ++i) same = jobs[i].handle == m_jobHandles[i];
    if (!same) {
        const int row = m_jobs->GetSelectedRow();
        // The selection is remembered by handle, with 0 for none. For example, handles 3, 5, 7
        // with row 1 selected remember 5, and new handles 5, 7 select row 0.
        const std::int16_t selected =
            row >= 0 && static_cast<std::size_t>(row) < m_jobHandles.size() ? m_jobHandles[row] : 0;
        m_jobs->DeleteAllItems();
        m_jobHandles.clear();
        for (const PendingJob& job : jobs) {
            wxVector<wxVariant> cells;
            cells.push_back(wxVariant(wxString(CommandText(job.path, job.id))));
            cells.push_back(wxVariant(wxString::Format("%d", job.handle)));
            cells.push_back(wxVariant(wxString(SlotText(job.slot))));
            cells.push_back(wxVariant(wxString()));
            m_jobs->AppendItem(cells);
            // Before push_back, m_jobHandles.size() is the index of the row just appended.
            if (job.handle == selected && selected != 0) m_jobs->SelectRow(static_cast<unsigned>(m_jobHandles.size()));
            m_jobHandles.push_back(job.handle);
        }
        // m_jobs was created with the box as its parent, so this cast finds the box.
        auto* box = static_cast<wxStaticBox*>(m_jobs->GetParent());
        SetLabelIfChanged(box, jobs.empty() ? wxString(Tr(L"Ausstehende Aufträge"))
                                            : fmt::format(fmt::runtime(Tr(L"Ausstehende Aufträge ({})")), jobs.size()));
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const wxString age = AgeText(jobs[i].ageMs);
        // The age is set only when its text changed.
        if (m_jobs->GetTextValue(static_cast<unsigned>(i), 3) != age) m_jobs->SetTextValue(age, static_cast<unsigned>(i), 3);
    }
    // m_console is not null here, because of the early return at the top.
    m_abort->Enable(m_jobs->GetSelectedRow() != wxNOT_FOUND);
}

void CJournalWnd::OnAbortButton() {
    const int row = m_jobs->GetSelectedRow();
    if (m_console == nullptr || row < 0 || static_cast<std::size_t>(row) >= m_jobHandles.size()) return;
    m_console->AbortJob(m_jobHandles[static_cast<std::size_t>(row)]);
    // The list is updated at once rather than at the next timer tick.
    UpdateJobs();
}

}  // namespace vantel
