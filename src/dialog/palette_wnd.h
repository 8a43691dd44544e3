// The command palette ("Befehl suchen...", Ctrl+K): a search field over every command and
// the commands it finds, with their places, hints and keys. It is modal to the main window,
// as the menu is usable only while no box is open; it only chooses, the dialog runs.
#pragma once
#include <vector>

#include <wx/listbase.h>

#include "commands/palette.h"
#include "dialog/modal_dialog.h"

class wxListView;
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
    wxListView* List() const { return m_list; }
    // The entry a row shows; null past the last row.
    const PaletteEntry* EntryOfRow(long row) const;

protected:
    bool OnKey(wxKeyEvent& e) override;

private:
    class HitList;

    void Search();
    void Select(long row);
    void RunRow(long row);

    const CommandPalette& m_palette;
    std::vector<const PaletteEntry*> m_hits;
    int m_chosen = 0;
    wxTextCtrl* m_query = nullptr;
    wxListView* m_list = nullptr;  // a HitList
    wxStaticText* m_count = nullptr;
    wxItemAttr m_hiddenAttr;
};

}  // namespace vantel
