#include "dialog/control_panel.h"

#include <algorithm>
#include <map>
#include <string>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/statbox.h>

#include "commands/catalogue.h"
#include "commands/hints.h"
#include "dialog/accessible.h"
#include "dialog/layout.h"
#include "dialog/my_combo.h"
#include "platform/translate.h"

namespace vantel {
namespace {

// A panel button by its group and caption ("$OV_PRO 50"), as its row's place gives them. A
// caption its group has twice is read with the caption left of it, as the eye pairs them:
// "Programm Start Off", "Programm Stop Off".
std::map<int, std::wstring> PanelButtonNames() {
    std::map<int, std::wstring> names;
    std::map<std::wstring_view, int> uses;
    for (const ControlRow& c : MainDialogControls()) {
        if (const CommandRow* row = FindCommand(c.id); c.kind == ControlKind::Button && row != nullptr) ++uses[row->path];
    }
    std::wstring_view leftGroup, left;
    for (const ControlRow& c : MainDialogControls()) {
        const CommandRow* row = FindCommand(c.id);
        if (c.kind != ControlKind::Button || row == nullptr) continue;
        const std::size_t cut = row->path.rfind(L'/');
        const std::wstring_view group = cut == std::wstring_view::npos ? std::wstring_view() : row->path.substr(0, cut);
        const std::wstring_view caption = row->path.substr(cut == std::wstring_view::npos ? 0 : cut + 1);
        std::wstring name = Tr(group);
        if (uses[row->path] > 1 && group == leftGroup) name += L" " + std::wstring(left);
        name += (name.empty() ? L"" : L" ") + std::wstring(caption);
        names[c.id] = name;
        leftGroup = group;
        left = caption;
    }
    return names;
}

}  // namespace

ControlPanel::ControlPanel(wxFrame& frame, CConsole& console) : m_frame(frame), m_fields(console) {
    m_panel = new wxPanel(&frame, wxID_ANY);
    const auto rows = MainDialogControls();
    const auto found = std::find_if(rows.begin(), rows.end(), [](const ControlRow& c) { return c.kind == ControlKind::Combo; });
    const ControlRow* first = found != rows.end() ? &*found : nullptr;
    MeasureUnits(first);

    // Group boxes before the other controls, so that those they frame are drawn above them;
    // the first field, made to measure, lies clear of its box's border and label.
    std::vector<Frame> boxes;
    for (const ControlRow& c : MainDialogControls()) {
        if (c.kind != ControlKind::GroupBox) continue;
        boxes.push_back({new wxStaticBox(m_panel, wxID_ANY, Tr(c.text), DuToPixels({c.rect.x, c.rect.y}),
                                         DuToPixels(c.rect.w, c.rect.h)),
                         std::nullopt});
        m_groupBoxes.emplace_back(boxes.back().box, c.text);
    }
    const std::map<int, std::wstring> buttonNames = PanelButtonNames();
    for (const ControlRow& c : rows) {
        if (c.kind == ControlKind::Combo && &c != first) {
            m_fields.Add(*m_panel, c.id, DuToPixels({c.rect.x, c.rect.y}), DuToPixels(c.rect.w, 0).x, m_fieldHeight);
        } else if (c.kind == ControlKind::Button) {
            const auto name = buttonNames.find(c.id);
            AddButton(c, boxes, name != buttonNames.end() ? &name->second : nullptr);
        }
    }
    m_fields.AddMarks(*m_panel);
}

// Dialog units from the dialog font; taller if the toolkit's fields need more room. The
// first field is made here and says how tall the toolkit makes one; the others take that
// height as given (asking again costs a tenth of a millisecond each).
void ControlPanel::MeasureUnits(const ControlRow* firstField) {
    const wxSize extent = m_panel->GetTextExtent(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_duX = extent.x / 52.0 / 4.0;
    m_duY = m_panel->GetCharHeight() / 8.0;
    if (firstField == nullptr) return;
    wxWindow& field = m_fields.Add(*m_panel, firstField->id, wxDefaultPosition, DuToPixels(firstField->rect.w, 0).x);
    m_fieldHeight = field.GetSize().y;
    m_duY = std::max(m_duY, m_fieldHeight / 15.0);
    field.Move(DuToPixels({firstField->rect.x, firstField->rect.y}));
}

// A button inside a box is the box's child: as the box's sibling on top of it, the toolkit
// never showed its tooltip.
void ControlPanel::AddButton(const ControlRow& c, std::vector<Frame>& boxes, const std::wstring* name) {
    const wxPoint pos = DuToPixels({c.rect.x, c.rect.y});
    const wxSize size = DuToPixels(c.rect.w, c.rect.h);
    wxStaticBox* box = nullptr;
    wxPoint at = pos;
    for (Frame& f : boxes) {
        if (!f.box->GetRect().Contains(wxRect(pos, size))) continue;
        box = f.box;
        // Inside the box's frame, below its label; the toolkit says the frame's exact border
        // only once the box is on the screen, so it is placed again then.
        if (!f.border) {
            int top = 0, other = 0;
            box->GetBordersForSizer(&top, &other);
            f.border = wxPoint(other, top);
        }
        at = pos - box->GetPosition() - *f.border;
        break;
    }
    auto* button = new wxButton(box != nullptr ? static_cast<wxWindow*>(box) : m_panel, c.id,
                                wxString(c.text.data(), c.text.size()), at, size, wxBU_EXACTFIT);
    if (box != nullptr) {
        box->Bind(wxEVT_SIZE, [frame = &m_frame, panel = m_panel, button, pos](wxSizeEvent& e) {
            e.Skip();
            frame->CallAfter([panel, button, pos] {
                if (!button->IsShownOnScreen()) return;
                const wxPoint off = panel->ClientToScreen(pos) - button->GetScreenPosition();
                if (off != wxPoint()) button->Move(button->GetPosition() + off);
            });
        });
    }
    if (name != nullptr) a11y::SetName(*button, *name);
    const CommandRow* row = FindCommand(c.id);
    if (row == nullptr) return;
    button->SetToolTip(hint::Full(*row, hint::WindowLang()));
    m_commandButtons.emplace_back(button, row);
    button->Bind(wxEVT_ENTER_WINDOW, [this, row](wxMouseEvent& e) {
        e.Skip();
        m_fields.MarkFor(row);
    });
    button->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        e.Skip();
        m_fields.MarkFor(nullptr);
    });
}

wxSize ControlPanel::DuToPixels(int w, int h) const {
    return wxSize(static_cast<int>(w * m_duX + 0.5), static_cast<int>(h * m_duY + 0.5));
}

wxPoint ControlPanel::DuToPixels(wxPoint p) const {
    return wxPoint(static_cast<int>(p.x * m_duX + 0.5), static_cast<int>(p.y * m_duY + 0.5));
}

void ControlPanel::Relabel() {
    for (const auto& [box, german] : m_groupBoxes) box->SetLabel(Tr(german));
    for (const auto& [button, row] : m_commandButtons) button->SetToolTip(hint::Full(*row, hint::WindowLang()));
    for (const auto& [id, name] : PanelButtonNames()) {
        if (wxWindow* button = m_panel->FindWindow(id)) a11y::SetName(*button, name);
    }
}

}  // namespace vantel
