#include "dialog/palette_wnd.h"

#include <algorithm>

#include <fmt/xchar.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog/accessible.h"

namespace vantel {
namespace {

// What assistive technology calls the window's parts, in one place for translating.
constexpr std::wstring_view kQueryName = L"Befehl suchen";
constexpr std::wstring_view kHitsName = L"Gefundene Befehle";

}  // namespace

enum { kPlaceColumn, kHintColumn, kKeyColumn };

// Rows are drawn from the hits as they scroll into view.
class CPaletteWnd::HitList : public wxListView {
public:
    HitList(CPaletteWnd& owner, wxWindow* parent)
        : wxListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL),
          m_owner(owner) {}

    wxString OnGetItemText(long item, long column) const override {
        const PaletteEntry* e = m_owner.EntryOfRow(item);
        if (e == nullptr) return wxString();
        switch (column) {
            case kPlaceColumn: return e->place;
            case kHintColumn: return e->hint;
            case kKeyColumn: return e->key;
            default: return wxString();
        }
    }

    wxItemAttr* OnGetItemAttr(long item) const override {
        const PaletteEntry* e = m_owner.EntryOfRow(item);
        return e != nullptr && e->hidden ? &m_owner.m_hiddenAttr : nullptr;
    }

private:
    CPaletteWnd& m_owner;
};

CPaletteWnd::CPaletteWnd(wxWindow* parent, const CommandPalette& palette)
    : CModalDialog(parent, L"Befehl suchen", wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, wxID_CANCEL),
      m_palette(palette) {
    m_hiddenAttr.SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    m_query = new wxTextCtrl(this, wxID_ANY);
    m_query->SetHint(L"Menüpfad, Aufruf, Argument oder Nummer");
    top->Add(m_query, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(12));
    m_count = new wxStaticText(this, wxID_ANY, wxString());
    top->Add(m_count, 0, wxALIGN_CENTER_VERTICAL);

    m_list = new HitList(*this, this);
    m_list->AppendColumn(L"Befehl", wxLIST_FORMAT_LEFT, FromDIP(420));
    m_list->AppendColumn(L"Hinweis", wxLIST_FORMAT_LEFT, FromDIP(330));
    m_list->AppendColumn(L"Taste", wxLIST_FORMAT_LEFT, FromDIP(110));

    auto* column = new wxBoxSizer(wxVERTICAL);
    const int gap = FromDIP(6);
    column->Add(top, 0, wxEXPAND | wxALL, gap);
    column->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    SetSizer(column);
    SetClientSize(FromDIP(wxSize(890, 420)));
    a11y::SetName(*m_query, kQueryName);
    a11y::NameTable(*m_list, kHitsName);

    m_query->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Search(); });
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { RunRow(e.GetIndex()); });
    Search();
}

CPaletteWnd::~CPaletteWnd() = default;

int CPaletteWnd::Choose() {
    m_chosen = 0;
    m_query->SetFocus();
    return ShowModal() == wxID_OK ? m_chosen : 0;
}

const PaletteEntry* CPaletteWnd::EntryOfRow(long row) const {
    return row >= 0 && row < static_cast<long>(m_hits.size()) ? m_hits[static_cast<std::size_t>(row)] : nullptr;
}

void CPaletteWnd::Search() {
    m_hits = m_palette.Find(m_query->GetValue().ToStdWstring());
    m_list->SetItemCount(static_cast<long>(m_hits.size()));
    m_list->Refresh();
    m_count->SetLabel(fmt::format(L"{} von {} Befehlen", m_hits.size(), m_palette.Entries().size()));
    Layout();
    Select(m_hits.empty() ? -1 : 0);
}

void CPaletteWnd::Select(long row) {
    const long selected = m_list->GetFirstSelected();
    if (selected >= 0 && selected != row) m_list->Select(selected, false);
    if (row < 0) return;
    m_list->Select(row);
    m_list->Focus(row);
    m_list->EnsureVisible(row);
}

void CPaletteWnd::RunRow(long row) {
    const PaletteEntry* e = EntryOfRow(row);
    if (e == nullptr) return;
    m_chosen = e->row->id;
    Dismiss(wxID_OK);
}

// The keys that walk the list work from the search field, which keeps the typing.
bool CPaletteWnd::OnKey(wxKeyEvent& e) {
    if (e.GetModifiers() != wxMOD_NONE) return false;
    const long count = static_cast<long>(m_hits.size());
    const long at = m_list->GetFirstSelected();
    const long page = std::max(1, m_list->GetCountPerPage());
    long to = at;
    switch (e.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: RunRow(at); return true;
        case WXK_DOWN: to = at + 1; break;
        case WXK_UP: to = at - 1; break;
        case WXK_PAGEDOWN: to = at + page; break;
        case WXK_PAGEUP: to = at - page; break;
        default: return false;
    }
    if (count > 0) Select(std::clamp(to, 0L, count - 1));
    return true;
}

}  // namespace vantel
