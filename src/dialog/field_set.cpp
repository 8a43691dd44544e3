#include "dialog/field_set.h"

#include <algorithm>
#include <string>

#include <wx/stattext.h>

#include "commands/hints.h"
#include "dialog/accessible.h"
#include "dialog/my_combo.h"
#include "jobs/console.h"

namespace vantel {
namespace {

// The look of the fields a highlighted command reads, and of those it leaves alone.
const wxColour kMarkedField(255, 243, 196);
const wxColour kMarkText(122, 80, 0);
const wxColour kDimmedField(236, 236, 234);
const wxColour kDimmedText(160, 160, 160);

// What assistive technology calls a field, in one place for translating.
std::wstring FieldName(int n) { return L"Parameter " + std::to_wstring(n); }

}  // namespace

CMyComboBox& FieldSet::Add(wxWindow& parent, int id, const wxPoint& pos, int width, int height) {
    auto* combo = new CMyComboBox(&parent, id, pos, wxSize(width, height));
    combo->onLeave = [this](CMyComboBox& f) { OnLeft(f); };
    m_fields.at(m_made++) = combo;
    a11y::SetName(*combo, FieldName(m_made));
    return *combo;
}

const std::array<wxStaticText*, kFieldCount>& FieldSet::Marks() {
    if (m_marks[0] != nullptr || m_markParent == nullptr) return m_marks;
    for (auto& mark : m_marks) {
        mark = new wxStaticText(m_markParent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
        mark->SetForegroundColour(kMarkText);
        mark->SetBackgroundColour(kMarkedField);
        mark->Hide();
    }
    return m_marks;
}

FieldTexts FieldSet::Texts() const {
    FieldTexts texts;
    for (int n = 1; n <= kFieldCount; ++n) texts[n - 1] = Control(n).GetValue().ToStdWstring();
    return texts;
}

void FieldSet::ShowHistories() {
    for (int n = 1; n <= kFieldCount; ++n) {
        Control(n).ShowHistory(m_console.Field(n));
    }
}

void FieldSet::OnLeft(CMyComboBox& field) {
    const auto it = std::find(m_fields.begin(), m_fields.end(), &field);
    if (it == m_fields.end()) return;
    FieldHistory& h = m_console.Field(static_cast<int>(it - m_fields.begin()) + 1);
    h.selection = field.HistorySelection();
    // The list may have been changed by nobody but us; keep the control's entries.
    h.LeaveField(field.GetValue().ToStdWstring());
    field.ShowHistory(h);
}

void FieldSet::ShowUses(const CommandRow& row) {
    const std::wstring title = hint::Title(row, hint::WindowLang());
    for (int n = 1; n <= kFieldCount; ++n) {
        const std::wstring use = hint::FieldUse(row, n, hint::WindowLang());
        if (!use.empty() && m_fields[n - 1] != nullptr) m_fields[n - 1]->SetToolTip(title + L": " + use);
    }
}

// A command's fields are easily forgotten while choosing it: the ones it reads are tinted and
// named in their free end, left of the arrow; the others are dimmed but stay usable.
void FieldSet::MarkFor(const CommandRow* row) {
    if (row == m_marked) return;
    m_marked = row;
    std::array<std::wstring, kFieldCount> names;
    if (row != nullptr) {
        for (const FieldRead& read : FieldsRead(*row)) names[read.field - 1] = std::to_wstring(read.field) + L" " + read.name;
    }
    for (int n = 0; n < kFieldCount; ++n) {
        CMyComboBox* field = m_fields[n];
        const bool read = !names[n].empty();
        wxStaticText* mark = read ? Marks()[n] : m_marks[n];
        if (field == nullptr) continue;
        field->SetBackgroundColour(row == nullptr ? wxNullColour : read ? kMarkedField : kDimmedField);
        field->SetForegroundColour(row == nullptr || read ? wxNullColour : kDimmedText);
        field->Refresh();
        if (!read || mark == nullptr) {
            if (mark != nullptr) mark->Hide();
            continue;
        }
        mark->SetLabel(names[n]);
        const wxRect r = field->GetRect();
        const wxSize text = mark->GetTextExtent(names[n]);
        const int pad = field->FromDIP(3);
        // The drop-down button is about as wide as the field is high.
        const int right = r.GetRight() - r.height - pad;
        const int width = std::min(text.x + 2 * pad, r.width / 2);
        mark->SetSize(right - width, r.y + (r.height - text.y) / 2, width, text.y);
        mark->Show();
        mark->Raise();
    }
}

}  // namespace vantel
