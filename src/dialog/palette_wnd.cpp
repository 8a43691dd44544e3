/*
 * Searches a CommandPalette while the user types and lists the hits in a virtual data view. Each
 * text change reruns Find, keeps the hits as entry pointers, resets the model's row count and
 * selects the first hit. The model reads cells and colours back through CellText and EntryOfRow.
 * OnKey catches the arrow, page and Enter keys before the search field does. Enter or activating a
 * row records the entry's id and ends the dialog with OK, which Choose turns into its result.
 */
#include "platform/translate.h"
#include "dialog/palette_wnd.h"

#include <algorithm>

#include <fmt/xchar.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog/accessible.h"

namespace vantel {
namespace {

// What assistive technology calls the window's parts, in one place for translating.
constexpr std::wstring_view kQueryName = TrMark(L"Befehl suchen");
constexpr std::wstring_view kHitsName = TrMark(L"Gefundene Befehle");

}  // namespace

// These indexes must match the order of the AppendTextColumn calls and the cases in CellText.
enum { kPlaceColumn, kHintColumn, kKeyColumn };

// Rows are drawn from the hits as they scroll into view, by the toolkit's own list, so that
// assistive technology reads them.
class CPaletteWnd::HitModel : public wxDataViewVirtualListModel {
public:
    // The model starts with no rows; Search sets the count.
    explicit HitModel(const CPaletteWnd& owner) : wxDataViewVirtualListModel(0), m_owner(owner) {}

    unsigned GetColumnCount() const override { return 3; }
    wxString GetColumnType(unsigned) const override { return L"string"; }
    void GetValueByRow(wxVariant& value, unsigned row, unsigned column) const override {
        value = m_owner.CellText(row, column);
    }
    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }
    // Only hidden entries get the grey text colour; returning false leaves the default look.
    bool GetAttrByRow(unsigned row, unsigned, wxDataViewItemAttr& attr) const override {
        const PaletteEntry* e = m_owner.EntryOfRow(row);
        if (e == nullptr || !e->hidden) return false;
        attr.SetColour(m_owner.m_hiddenColour);
        return true;
    }

private:
    const CPaletteWnd& m_owner;
};

CPaletteWnd::CPaletteWnd(wxWindow* parent, const CommandPalette& palette)
    : CModalDialog(parent, Tr(L"Befehl suchen"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, wxID_CANCEL),
      m_palette(palette) {
    m_hiddenColour = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    m_query = new wxTextCtrl(this, wxID_ANY);
    m_query->SetHint(Tr(L"Menüpfad, Aufruf, Argument oder Nummer"));
    top->Add(m_query, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(12));
    m_count = new wxStaticText(this, wxID_ANY, wxString());
    top->Add(m_count, 0, wxALIGN_CENTER_VERTICAL);

    m_list = new wxDataViewCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE);
    m_model = new HitModel(*this);
    m_list->AssociateModel(m_model.get());
    m_list->AppendTextColumn(Tr(L"Befehl"), kPlaceColumn, wxDATAVIEW_CELL_INERT, FromDIP(420));
    m_list->AppendTextColumn(Tr(L"Hinweis"), kHintColumn, wxDATAVIEW_CELL_INERT, FromDIP(330));
    m_list->AppendTextColumn(Tr(L"Taste"), kKeyColumn, wxDATAVIEW_CELL_INERT, FromDIP(110));

    auto* column = new wxBoxSizer(wxVERTICAL);
    const int gap = FromDIP(6);
    column->Add(top, 0, wxEXPAND | wxALL, gap);
    column->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    SetSizer(column);
    SetClientSize(FromDIP(wxSize(890, 420)));
    a11y::SetName(*m_query, Tr(kQueryName));
    a11y::SetName(*m_list, Tr(kHitsName));

    m_query->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Search(); });
    m_list->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& e) {
        if (e.GetItem().IsOk()) RunRow(static_cast<long>(m_model->GetRow(e.GetItem())));
    });
    // The first search, with the field still empty, fills the list and the count before the dialog
    // is shown.
    Search();
}

CPaletteWnd::~CPaletteWnd() = default;

int CPaletteWnd::Choose() {
    // Reset, so closing the palette yields 0 even after an earlier choice.
    m_chosen = 0;
    m_query->SetFocus();
    return ShowModal() == wxID_OK ? m_chosen : 0;
}

const PaletteEntry* CPaletteWnd::EntryOfRow(long row) const {
    // The range check lets any row index be asked for without reading past m_hits.
    return row >= 0 && row < static_cast<long>(m_hits.size()) ? m_hits[static_cast<std::size_t>(row)] : nullptr;
}

void CPaletteWnd::Search() {
    m_hits = m_palette.Find(m_query->GetValue().ToStdWstring());
    // The virtual model draws rows on demand, so only the new count needs to be given.
    m_model->Reset(static_cast<unsigned>(m_hits.size()));
    m_count->SetLabel(fmt::format(fmt::runtime(Tr(L"{} von {} Befehlen")), m_hits.size(), m_palette.Entries().size()));
    // The count label's width changes with its text.
    Layout();
    Select(m_hits.empty() ? -1 : 0);
}

wxString CPaletteWnd::CellText(unsigned row, unsigned column) const {
    const PaletteEntry* e = EntryOfRow(static_cast<long>(row));
    if (e == nullptr) return wxString();
    switch (column) {
        case kPlaceColumn: return e->place;
        case kHintColumn: return e->hint;
        case kKeyColumn: return e->key;
        default: return wxString();
    }
}

long CPaletteWnd::SelectedRow() const {
    const wxDataViewItem item = m_list->GetSelection();
    return item.IsOk() ? static_cast<long>(m_model->GetRow(item)) : -1;
}

void CPaletteWnd::Select(long row) {
    if (row < 0) return m_list->UnselectAll();
    const wxDataViewItem item = m_model->GetItem(static_cast<unsigned>(row));
    m_list->Select(item);
    m_list->EnsureVisible(item);
}

void CPaletteWnd::RunRow(long row) {
    const PaletteEntry* e = EntryOfRow(row);
    if (e == nullptr) return;
    m_chosen = e->row->id;
    // With OK as the code, Choose returns m_chosen.
    Dismiss(wxID_OK);
}

// The keys that walk the list work from the search field, which keeps the typing.
bool CPaletteWnd::OnKey(wxKeyEvent& e) {
    // A key with any modifier goes on to the focused control.
    if (e.GetModifiers() != wxMOD_NONE) return false;
    const long count = static_cast<long>(m_hits.size());
    const long at = SelectedRow();
    // At least one row, so Page Up and Page Down still move in a short list.
    const long page = std::max(1, m_list->GetCountPerPage());
    long to = at;
    switch (e.GetKeyCode()) {
        case WXK_RETURN:
        // With no selection, at is -1: RunRow does nothing, but the key is still taken.
        case WXK_NUMPAD_ENTER: RunRow(at); return true;
        case WXK_DOWN: to = at + 1; break;
        case WXK_UP: to = at - 1; break;
        case WXK_PAGEDOWN: to = at + page; break;
        case WXK_PAGEUP: to = at - page; break;
        default: return false;
    }
    // With no selection, Down gives 0 and Up gives -2, which is clamped to 0; with 10 hits, at 8
    // and a page of 5, Page Down gives 13, which is clamped to 9.
    if (count > 0) Select(std::clamp(to, 0L, count - 1));
    return true;
}

}  // namespace vantel
