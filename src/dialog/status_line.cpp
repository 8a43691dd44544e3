#include "dialog/status_line.h"

#include <algorithm>

#include <wx/stattext.h>

#include "dialog/accessible.h"
#include "platform/translate.h"

namespace vantel {

StatusLine::StatusLine(wxWindow* parent, wxWindowID id, long style, std::wstring_view name,
                       std::span<const std::wstring_view> fieldNames)
    : wxStatusBar(parent, id, style), m_name(name), m_fieldNames(fieldNames.begin(), fieldNames.end()) {
    a11y::SetName(*this, Tr(name));
    a11y::SetRole(*this, a11y::Role::StatusBar);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        PlaceLabels();
    });
}

void StatusLine::Rename() {
    a11y::SetName(*this, Tr(m_name));
    for (std::size_t i = 0; i < m_labels.size() && i < m_fieldNames.size(); ++i)
        a11y::SetDescription(*m_labels[i], Tr(m_fieldNames[i]));
}

wxStaticText* StatusLine::FieldLabel(int i) const {
    return i >= 0 && i < static_cast<int>(m_labels.size()) ? m_labels[static_cast<std::size_t>(i)] : nullptr;
}

void StatusLine::SetFieldsCount(int number, const int* widths) {
    wxStatusBar::SetFieldsCount(number, widths);
    while (static_cast<int>(m_labels.size()) > GetFieldsCount()) {
        m_labels.back()->Destroy();
        m_labels.pop_back();
    }
    while (static_cast<int>(m_labels.size()) < GetFieldsCount()) {
        const std::size_t i = m_labels.size();
        auto* label = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                       wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
        label->SetLabelText(GetStatusText(static_cast<int>(i)));
        label->SetForegroundColour(GetForegroundColour());
        if (i < m_fieldNames.size()) a11y::SetDescription(*label, Tr(m_fieldNames[i]));
        m_labels.push_back(label);
    }
    PlaceLabels();
}

void StatusLine::SetStatusWidths(int n, const int widths[]) {
    wxStatusBar::SetStatusWidths(n, widths);
    PlaceLabels();
}

bool StatusLine::SetForegroundColour(const wxColour& colour) {
    const bool changed = wxStatusBar::SetForegroundColour(colour);
    for (wxStaticText* label : m_labels) label->SetForegroundColour(colour);
    return changed;
}

void StatusLine::DoUpdateStatusText(int number) {
    if (wxStaticText* label = FieldLabel(number)) {
        // Shown as it is: an '&' in a text is no mnemonic.
        const wxString text = GetStatusText(number);
        if (label->GetLabelText() != text) label->SetLabelText(text);
        TipIfCut(*label);
    }
    wxStatusBar::DoUpdateStatusText(number);
}

// Where the bar itself would draw the text: a small margin into the field, the text's own
// height centred in it; a field without room hides its label.
void StatusLine::PlaceLabels() {
    const int margin = FromDIP(3);
    const int textHeight = GetCharHeight();
    for (int i = 0; i < static_cast<int>(m_labels.size()); ++i) {
        wxStaticText* label = m_labels[static_cast<std::size_t>(i)];
        wxRect r;
        if (!GetFieldRect(i, r) || r.width <= 2 * margin) {
            label->Hide();
            continue;
        }
        // The label centres its text in its own height, which is a little more than the text's.
        const int height = std::min(r.height, label->GetBestSize().y);
        const int textTop = r.y + (r.height - textHeight + 1) / 2;
        label->SetSize(r.x + margin, textTop - (height - textHeight) / 2, r.width - 2 * margin, height);
        label->Show();
        TipIfCut(*label);
    }
}

// A text cut short shows whole under the pointer, as on the bar itself.
void StatusLine::TipIfCut(wxStaticText& label) {
    const wxString text = label.GetLabelText();
    // Measuring a text costs the toolkit more than a little; an empty one is never cut.
    const bool cut = !text.empty() && label.GetTextExtent(text).x > label.GetSize().x;
    if (cut && label.GetToolTipText() != text) label.SetToolTip(text);
    if (!cut && label.GetToolTip() != nullptr) label.UnsetToolTip();
}

}  // namespace vantel
