// The command palette ("Befehl suchen...", Ctrl+K): a search field over every command and
// the commands it finds, with their places, hints and keys. It is modal to the main window,
// as the menu is usable only while no box is open; it only chooses, the dialog runs.
#pragma once
#include <vector>

#include <wx/dataview.h>

#include "commands/palette.h"
#include "dialog/modal_dialog.h"

class wxStaticText;
class wxTextCtrl;

namespace vantel {

class CPaletteWnd : public CModalDialog {
public:
    CPaletteWnd(wxWindow* parent, const CommandPalette& palette);
    ~CPaletteWnd() override;

    // Runs until a command is chosen (its id) or the palette is closed (0).
    int Choose();

    wxTextCtrl* QueryField() const { return m_query; }
    wxDataViewCtrl* List() const { return m_list; }
    // The rows the list shows now, and the text of one of its cells.
    unsigned Rows() const { return static_cast<unsigned>(m_hits.size()); }
    wxString CellText(unsigned row, unsigned column) const;
    // The entry a row shows; null past the last row.
    const PaletteEntry* EntryOfRow(long row) const;

protected:
    bool OnKey(wxKeyEvent& e) override;

private:
    class HitModel;
    // The selected row, -1 for none.
    long SelectedRow() const;

    void Search();
    void Select(long row);
    void RunRow(long row);

    const CommandPalette& m_palette;
    std::vector<const PaletteEntry*> m_hits;
    int m_chosen = 0;
    wxTextCtrl* m_query = nullptr;
    wxDataViewCtrl* m_list = nullptr;
    wxObjectDataPtr<HitModel> m_model;
    wxStaticText* m_count = nullptr;
    wxColour m_hiddenColour;
};

}  // namespace vantel
