/*
 * Keeps a window of watched sources: one table row per entry of the console's Watch, and a
 * CWatchPlot of the chosen entries' series. Watch changes arrive through a subscription. Added and
 * Removed rebuild the rows and the plot at once. Other kinds, except bare samples, set m_dirty,
 * and FlushRefresh later updates the cells and asks the plot to repaint. The table selection picks
 * the plotted entries, and the buttons and keys act on the selection or, when nothing is selected,
 * on all entries. Detach must run before the console goes away; it unsubscribes and takes the
 * Watch's series and marks back from the plot.
 */
#include "platform/translate.h"
#include "dialog/watch_wnd.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/dataview.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/splitter.h>
#include <wx/stattext.h>

#include "dialog/accessible.h"
#include "dialog/watch_plot.h"
#include "jobs/console.h"
#include "platform/regular_file.h"
#include "platform/text.h"

namespace vantel {
namespace {

// What assistive technology calls the window's parts, in one place for translating.
constexpr std::wstring_view kNameName = TrMark(L"Name");
constexpr std::wstring_view kPeriodName = TrMark(L"Abfrage alle (ms)");
constexpr std::wstring_view kTableName = TrMark(L"Beobachtete Werte");
constexpr std::wstring_view kPlotName = TrMark(L"Verlauf");
constexpr std::wstring_view kStatusName = TrMark(L"Zustand der Beobachtung");

// Table columns in display order; each value doubles as the column index and drives the loops from
// kValue to kFeed.
enum Column { kName, kValue, kChanged, kChanges, kMin, kMax, kFeed };

// Local time with milliseconds, as the journal shows times.
std::wstring TimeText(std::int64_t ms) {
    // A time of zero or less gives an empty cell; for positive times, plain division and remainder
    // give the seconds and milliseconds.
    if (ms <= 0) return {};
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return fmt::format(L"{:02}:{:02}:{:02}.{:03}", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
}

// The shortest text that reads back as the same double; no number gives an empty cell.
std::wstring NumberText(std::optional<double> n) { return n ? fmt::format(L"{}", *n) : std::wstring(); }

// The smallest and largest number over all the series of a source.
std::pair<std::optional<double>, std::optional<double>> Range(const Watch::Entry& e) {
    // Entries with no numbers leave both ends empty, and min and max may come from different
    // series of the entry.
    std::optional<double> lo, hi;
    for (const Series& s : e.series) {
        if (const auto m = s.Min()) lo = lo ? std::min(*lo, *m) : *m;
        if (const auto m = s.Max()) hi = hi ? std::max(*hi, *m) : *m;
    }
    return {lo, hi};
}

std::wstring CellText(const Watch::Entry& e, int column) {
    switch (column) {
        case kName: return e.written;
        case kValue: return e.last;
        case kChanged: return TimeText(e.lastChangeMs);
        case kChanges: return std::to_wstring(e.changes);
        case kMin: return NumberText(Range(e).first);
        case kMax: return NumberText(Range(e).second);
        // Polled entries also show their polling period.
        case kFeed: return Tr(FeedName(e.feed)) + (e.feed == WatchFeed::Polled ? fmt::format(L" ({} ms)", e.periodMs) : L"");
    }
    return {};
}

// The stream names offered in the name box, after the fields' items.
constexpr const wchar_t* kStreams[] = {L"6D", L"KeySwitch", L"Progress", L"Keys", L"Messages"};

}  // namespace

// Controls are built before subscribing, so the callback and Rebuild find m_table and m_plot.
CWatchWnd::CWatchWnd(CConsole& console, CRegPair& appPair, std::function<std::wstring(int)> fieldText)
    : OwnWindow(Tr(L"Beobachten"), appPair, L"WatchWindow", wxSize(900, 560), "watch window"),
      m_console(&console),
      m_fieldText(std::move(fieldText)) {
    BuildControls();
    // The token is what Detach hands back to Unsubscribe.
    m_token = console.GetWatch().Subscribe([this](const WatchChange& c) { OnWatchChange(c); });
    Rebuild();
}

// Calling Detach again does no harm, since it stops early once m_console is null.
CWatchWnd::~CWatchWnd() { Detach(); }

void CWatchWnd::BuildControls() {
    auto* panel = new wxPanel(this);
    const int gap = FromDIP(6);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticText(panel, wxID_ANY, Tr(L"&Name:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    m_name = new wxComboBox(panel, wxID_ANY, wxString(), wxDefaultPosition, FromDIP(wxSize(220, -1)), 0, nullptr,
                            wxTE_PROCESS_ENTER);
    m_name->SetHint(L"$OV_PRO, 6D, KeySwitch ...");
    top->Add(m_name, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    auto* add = new wxButton(panel, wxID_ANY, Tr(L"&Hinzufügen"));
    top->Add(add, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    auto* fromField = new wxButton(panel, wxID_ANY, Tr(L"&Feld 1 beobachten"));
    top->Add(fromField, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(12));
    top->Add(new wxStaticText(panel, wxID_ANY, Tr(L"Abfrage alle")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    // Bounds and default come from the Watch's limits; the current value becomes the period of
    // each source added afterwards.
    m_period = new wxSpinCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, FromDIP(wxSize(150, -1)), wxSP_ARROW_KEYS,
                              Watch::kMinPeriodMs, Watch::kMaxPeriodMs, Watch::kDefaultPeriodMs);
    m_period->SetToolTip(Tr(L"wo der Controller kein Abo annimmt, wird der Wert so oft abgefragt"));
    top->Add(m_period, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    top->Add(new wxStaticText(panel, wxID_ANY, L"ms"), 0, wxALIGN_CENTER_VERTICAL);

    auto* split = new wxSplitterWindow(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3DSASH);
    // The toolkit's own list, so that assistive technology reads its rows.
    m_table = new wxDataViewListCtrl(split, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_MULTIPLE);
    // Wide enough for the bold titles the native list draws.
    const std::pair<std::wstring_view, int> columns[] = {
        {L"Name", 160},   {TrMark(L"Wert"), 200}, {TrMark(L"Letzte Änderung"), 135}, {TrMark(L"Änderungen"), 105},
        {L"Min", 80},     {L"Max", 80},           {TrMark(L"Bezug"), 120}};
    for (const auto& [title, width] : columns) m_table->AppendTextColumn(Tr(title), wxDATAVIEW_CELL_INERT, FromDIP(width));
    m_plot = new CWatchPlot(split);
    // The marks belong to the Watch; Detach takes them back from the plot.
    m_plot->SetMarks(&m_console->GetWatch().Marks());
    split->SetMinimumPaneSize(FromDIP(60));
    // A negative position counts from the bottom, so the plot starts 300 DIP tall; gravity 0.3
    // gives the table 30% of later size changes.
    split->SplitHorizontally(m_table, m_plot, -FromDIP(300));  // the plot gets the most room
    split->SetSashGravity(0.3);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    m_status = new wxStaticText(panel, wxID_ANY, wxString());
    bottom->Add(m_status, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(12));
    m_pause = new wxButton(panel, wxID_ANY, Tr(L"&Anhalten"));
    bottom->Add(m_pause, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    auto* remove = new wxButton(panel, wxID_ANY, Tr(L"&Entfernen"));
    bottom->Add(remove, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(12));
    auto* follow = new wxButton(panel, wxID_ANY, Tr(L"&Neueste zeigen"));
    bottom->Add(follow, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    auto* csv = new wxButton(panel, wxID_ANY, Tr(L"&CSV exportieren..."));
    bottom->Add(csv, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    auto* png = new wxButton(panel, wxID_ANY, Tr(L"&Bild speichern..."));
    bottom->Add(png, 0, wxALIGN_CENTER_VERTICAL);
    a11y::SetName(*m_name, Tr(kNameName));
    a11y::SetName(*m_period, Tr(kPeriodName));
    a11y::SetName(*m_table, Tr(kTableName));
    a11y::SetName(*m_plot, Tr(kPlotName));
    a11y::SetDescription(*m_status, Tr(kStatusName));

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 0, wxEXPAND | wxALL, gap);
    column->Add(split, 1, wxEXPAND | wxLEFT | wxRIGHT, gap);
    column->Add(bottom, 0, wxEXPAND | wxALL, gap);
    panel->SetSizer(column);
    SetMinSize(FromDIP(wxSize(640, 420)));

    // The typed text is cleared only when it was added, so a rejected name stays there to be
    // corrected.
    const auto addTyped = [this] {
        if (AddSource(m_name->GetValue().ToStdWstring())) m_name->SetValue(wxString());
    };
    add->Bind(wxEVT_BUTTON, [addTyped](wxCommandEvent&) { addTyped(); });
    m_name->Bind(wxEVT_TEXT_ENTER, [addTyped](wxCommandEvent&) { addTyped(); });
    m_name->Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent&) { FillSuggestions(); });
    // Without a field callback an empty name is passed, and AddSource reports it as missing.
    fromField->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddSource(m_fieldText ? m_fieldText(1) : std::wstring()); });
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveSelected(); });
    m_pause->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PauseSelected(); });
    follow->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_plot->Follow(); });
    csv->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExportCsv(); });
    png->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSavePng(); });
    m_table->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) { ChooseSeries(); });
    // Before the list's own keys: Delete and Ctrl+C are the window's.
    m_table->Bind(wxEVT_CHAR_HOOK, &CWatchWnd::OnTableKey, this);
    // Suggestions are filled here once and again each time the list drops down, so later field
    // changes show up.
    FillSuggestions();
}

// Brings the table and plot up to date with the Watch whenever the window is shown.
void CWatchWnd::OnShown() { Rebuild(); }

void CWatchWnd::Detach() {
    // Pending refreshes are stopped even on a second call; the rest runs only once, since
    // m_console is cleared at the end.
    StopRefresh();
    if (m_console == nullptr) return;
    // The window's place is kept only while it is shown.
    if (IsShown()) KeepPlace();
    m_console->GetWatch().Unsubscribe(m_token);
    // The plot must not keep pointers into the Watch once this window stops following it.
    m_plot->SetSeries({});
    m_plot->SetMarks(nullptr);
    m_console = nullptr;
}

void CWatchWnd::OnWatchChange(const WatchChange& c) {
    // The plot holds the series themselves: once the list changes they move.
    if (c.what == WatchChange::What::Added || c.what == WatchChange::What::Removed) {
        Rebuild();
        return;
    }
    if (c.what == WatchChange::What::Sample) return;  // a change says it as well
    // m_dirty lets FlushRefresh skip the work when no such change came in.
    m_dirty = true;
    RefreshSoon();
}

void CWatchWnd::FlushRefresh() {
    StopRefresh();
    if (m_console == nullptr || !m_dirty) return;
    // Rows and plot are updated once per flush, however many changes came in.
    m_dirty = false;
    UpdateRows();
    m_plot->DataChanged();
}

void CWatchWnd::FillSuggestions() {
    if (m_console == nullptr) return;
    std::vector<std::wstring> names;
    // Items of every field that parse as a source, each only once and in field order, followed by
    // the stream names.
    for (int n = 1; n <= kFieldCount; ++n) {
        for (const std::wstring& item : m_console->Field(n).items) {
            if (WatchSource::Parse(item) && std::find(names.begin(), names.end(), item) == names.end()) names.push_back(item);
        }
    }
    for (const wchar_t* stream : kStreams) names.emplace_back(stream);
    const wxString typed = m_name->GetValue();
    m_name->Clear();
    for (const std::wstring& name : names) m_name->Append(name);
    // ChangeValue restores what was typed after Clear without sending a text event.
    m_name->ChangeValue(typed);
}

// Returns true only when the Watch took the source; every outcome, including the Watch's own
// reason for refusing, goes to the status line.
bool CWatchWnd::AddSource(const std::wstring& text) {
    if (m_console == nullptr) return false;
    Watch& watch = m_console->GetWatch();
    if (!WatchSource::Parse(text)) {
        Say(text.empty() ? Tr(L"Kein Name angegeben.")
                         : L"\u201E" + text + Tr(L"\u201C ist weder eine Variable noch ein Strom (6D, KeySwitch, Progress, Keys, Messages)."));
        return false;
    }
    if (watch.Find(text) != nullptr) {
        Say(L"\u201E" + text + Tr(L"\u201C wird schon beobachtet."));
        return false;
    }
    // New sources get the period currently set in the spin control.
    if (const Outcome added = watch.Add(text, m_period->GetValue()); !added) {
        Say(added.WideWhy());
        return false;
    }
    Say(L"\u201E" + text + Tr(L"\u201C wird beobachtet."));
    return true;
}

void CWatchWnd::Rebuild() {
    if (m_console == nullptr) return;
    const auto& entries = m_console->GetWatch().Entries();
    // The selection is kept by source name across the rebuild, as row positions may have changed.
    const std::vector<std::wstring> selected = SelectedSources();
    m_table->DeleteAllItems();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        wxVector<wxVariant> row;
        row.push_back(wxVariant(wxString(entries[i].written)));
        // Only the name is filled here; UpdateRows fills the other cells right after.
        for (int c = kValue; c <= kFeed; ++c) row.push_back(wxVariant(wxString()));
        m_table->AppendItem(row);
        if (std::find(selected.begin(), selected.end(), entries[i].written) != selected.end()) {
            m_table->SelectRow(static_cast<unsigned>(i));
        }
    }
    UpdateRows();
    ChooseSeries();
}

void CWatchWnd::UpdateRows() {
    const auto& entries = m_console->GetWatch().Entries();
    // A row count that does not match the entries means rows came or went, so rebuild; Rebuild
    // calls back here with matching counts.
    if (static_cast<std::size_t>(m_table->GetItemCount()) != entries.size()) return Rebuild();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto row = static_cast<unsigned>(i);
        for (int c = kValue; c <= kFeed; ++c) {
            const wxString text = CellText(entries[i], c);
            // Only cells whose text differs are set, so unchanged rows are left alone.
            if (m_table->GetTextValue(row, static_cast<unsigned>(c)) != text) m_table->SetTextValue(text, row, static_cast<unsigned>(c));
        }
    }
    const auto anyPaused = std::any_of(entries.begin(), entries.end(), [](const Watch::Entry& e) { return e.feed == WatchFeed::Paused; });
    // The first label shows only when nothing is selected and at least one entry is paused.
    m_pause->SetLabel(anyPaused && SelectedSources().empty() ? Tr(L"&Fortsetzen") : Tr(L"&Anhalten"));
}

// Names are read back from the name column, which holds each entry's written text.
std::vector<std::wstring> CWatchWnd::SelectedSources() const {
    std::vector<std::wstring> sources;
    for (unsigned row = 0; row < static_cast<unsigned>(m_table->GetItemCount()); ++row) {
        if (m_table->IsRowSelected(row)) sources.push_back(m_table->GetTextValue(row, kName).ToStdWstring());
    }
    return sources;
}

// The plot shows the selected sources, or all while none is selected.
void CWatchWnd::ChooseSeries() {
    if (m_console == nullptr) return;
    const std::vector<std::wstring> selected = SelectedSources();
    std::vector<const Series*> series;
    // Every series of each chosen entry goes to the plot in entry order, so colours follow that
    // order.
    for (const Watch::Entry& e : m_console->GetWatch().Entries()) {
        if (!selected.empty() && std::find(selected.begin(), selected.end(), e.written) == selected.end()) continue;
        for (const Series& s : e.series) series.push_back(&s);
    }
    m_plot->SetSeries(std::move(series));
}

void CWatchWnd::RemoveSelected() {
    const std::vector<std::wstring> selected = SelectedSources();
    // With nothing selected, only a hint goes to the status line.
    if (selected.empty()) return Say(Tr(L"Erst eine Zeile wählen."));
    for (const std::wstring& source : selected) m_console->GetWatch().Remove(source);
}

void CWatchWnd::PauseSelected() {
    std::vector<std::wstring> selected = SelectedSources();
    Watch& watch = m_console->GetWatch();
    if (selected.empty()) {
        // With nothing selected, every entry counts as selected.
        for (const Watch::Entry& e : watch.Entries()) selected.push_back(e.written);
    }
    // All paused: they go on; otherwise all stop.
    const bool allPaused = std::all_of(selected.begin(), selected.end(), [&](const std::wstring& s) {
        const Watch::Entry* e = watch.Find(s);
        return e != nullptr && e->feed == WatchFeed::Paused;
    });
    // Pauses all of them, unless all are paused already, in which case all resume; a name the
    // Watch does not find counts as not paused.
    for (const std::wstring& source : selected) watch.Pause(source, !allPaused);
    m_dirty = true;
    // Flushed at once, so the table and the button label show the new state without waiting.
    FlushRefresh();
}

std::wstring CWatchWnd::TableText() const {
    std::wstring text;
    const std::vector<std::wstring> selected = SelectedSources();
    for (const Watch::Entry& e : m_console->GetWatch().Entries()) {
        if (!selected.empty() && std::find(selected.begin(), selected.end(), e.written) == selected.end()) continue;
        // Tab-separated cells, one line per entry: the selected entries, or all of them when none
        // is selected.
        for (int c = kName; c <= kFeed; ++c) text += (c == kName ? L"" : L"\t") + CellText(e, c);
        text += L"\n";
    }
    return text;
}

void CWatchWnd::OnTableKey(wxKeyEvent& e) {
    // Ctrl+A selects all rows and chooses the plotted series again directly; Ctrl+C copies
    // TableText; Delete removes the selection; any other key is passed on to the list.
    if (e.GetModifiers() == wxMOD_CONTROL && (e.GetKeyCode() == 'C' || e.GetKeyCode() == 'A')) {
        if (e.GetKeyCode() == 'A') {
            m_table->SelectAll();
            ChooseSeries();
            return;
        }
        wxClipboardLocker clipboard;
        // Nothing is copied when the clipboard cannot be opened.
        if (!!clipboard) wxTheClipboard->SetData(new wxTextDataObject(TableText()));
        return;
    }
    if (e.GetKeyCode() == WXK_DELETE) return RemoveSelected();
    e.Skip();
}

Outcome CWatchWnd::ExportCsv(const std::string& path) const {
    // With nothing selected, WatchCsv gets an empty list of sources.
    const std::string csv = WatchCsv(m_console->GetWatch(), SelectedSources());
    Outcome written = ReplaceRegularFile(path, csv);
    if (written) return written;
    // On failure, the path is put in front of the reason.
    return Outcome::Failed(path + ": " + written.Why());
}

void CWatchWnd::OnExportCsv() {
    wxFileDialog dlg(this, Tr(L"Werte exportieren"), wxString(), Tr(L"beobachtet.csv"), Tr(L"CSV (*.csv)|*.csv|Alle Dateien (*)|*"),
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK) return;
    // The chosen path is handed on as UTF-8; success or the reason for failure goes to the status
    // line.
    if (const Outcome exported = ExportCsv(dlg.GetPath().utf8_string())) {
        Say(Tr(L"Exportiert: ") + dlg.GetPath().ToStdWstring());
    } else {
        Say(Tr(L"Nicht exportiert: ") + exported.WideWhy());
    }
}

void CWatchWnd::OnSavePng() {
    wxFileDialog dlg(this, Tr(L"Bild speichern"), wxString(), Tr(L"beobachtet.png"), Tr(L"PNG (*.png)|*.png|Alle Dateien (*)|*"),
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK) return;
    // As with the export, success or the reason for failure goes to the status line.
    if (const Outcome saved = m_plot->SavePng(dlg.GetPath().utf8_string())) {
        Say(Tr(L"Gespeichert: ") + dlg.GetPath().ToStdWstring());
    } else {
        Say(Tr(L"Nicht gespeichert: ") + saved.WideWhy());
    }
}

// Every message of the window goes to this one status line and replaces the previous one.
void CWatchWnd::Say(const std::wstring& text) { m_status->SetLabel(text); }

}  // namespace vantel
