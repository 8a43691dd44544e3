// The watch window ("Beobachten"): the sources the console follows, their latest values and
// a plot of them over time. Like the journal window it is a top-level window of its own,
// usable while a box holds the main window; it only shows and edits the console's watch.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialog/own_window.h"
#include "jobs/watch.h"
#include "platform/outcome.h"

class wxButton;
class wxComboBox;
class wxDataViewListCtrl;
class wxSpinCtrl;
class wxStaticText;
class CRegPair;

namespace vantel {

class CConsole;
class CWatchPlot;

class CWatchWnd : public OwnWindow {
public:
    // appPair: the application pair; the window keeps its place in its child pair "WatchWindow".
    // fieldText(n): what parameter field n holds now.
    CWatchWnd(CConsole& console, CRegPair& appPair, std::function<std::wstring(int)> fieldText);
    ~CWatchWnd() override;

    // Stops observing the console and keeps the place; call before destroying.
    void Detach();

    // Adds what the name box (or field 1) says, as its buttons do; false, with the reason in
    // the window's status text, when it is no source or is watched already.
    bool AddSource(const std::wstring& text);
    // The samples of the selected sources (all when none is selected) as CSV.
    Outcome ExportCsv(const std::string& path) const;
    // The table's selected rows (all when none) as tab-separated lines.
    std::wstring TableText() const;
    // Applies what the watch reported since the last refresh.
    void FlushRefresh() override;

    wxDataViewListCtrl* Table() const { return m_table; }
    wxComboBox* NameBox() const { return m_name; }
    CWatchPlot* Plot() const { return m_plot; }
    wxStaticText* StatusText() const { return m_status; }

private:
    void BuildControls();
    void OnWatchChange(const WatchChange& change);
    void OnShown() override;
    void OnTableKey(wxKeyEvent& e);
    void FillSuggestions();
    void Rebuild();
    void UpdateRows();
    void ChooseSeries();
    std::vector<std::wstring> SelectedSources() const;
    void RemoveSelected();
    void PauseSelected();
    void OnExportCsv();
    void OnSavePng();
    void Say(const std::wstring& text);

    CConsole* m_console;
    std::function<std::wstring(int)> m_fieldText;
    int m_token = 0;
    bool m_dirty = false;

    wxComboBox* m_name = nullptr;
    wxSpinCtrl* m_period = nullptr;
    wxDataViewListCtrl* m_table = nullptr;
    CWatchPlot* m_plot = nullptr;
    wxButton* m_pause = nullptr;
    wxStaticText* m_status = nullptr;
};

}  // namespace vantel
