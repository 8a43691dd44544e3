// The main window's status line. wx draws its status bar itself on GTK, and what it draws is
// invisible to assistive technology; here each field is a label of the toolkit's own, laid
// over the field, so its text can be read. The fields' texts and widths are set as on any
// status bar.
#pragma once
#include <span>
#include <string_view>
#include <vector>

#include <wx/statusbr.h>

class wxStaticText;

namespace vantel {

class StatusLine : public wxStatusBar {
public:
    // name: what assistive technology calls the line; fieldNames: what it calls each field
    // (its description), as far as there are names; both German, shown in the language in use.
    StatusLine(wxWindow* parent, wxWindowID id, long style, std::wstring_view name,
               std::span<const std::wstring_view> fieldNames);

    void SetFieldsCount(int number = 1, const int* widths = nullptr) override;
    void SetStatusWidths(int n, const int widths[]) override;
    bool SetForegroundColour(const wxColour& colour) override;

    // The names again, after the language changed.
    void Rename();

    // The label that shows field i; null past the fields.
    wxStaticText* FieldLabel(int i) const;

protected:
    void DoUpdateStatusText(int number) override;
    // The labels show the text.
    void DrawFieldText(wxDC&, const wxRect&, int, int) override {}

private:
    void PlaceLabels();
    static void TipIfCut(wxStaticText& label);

    std::vector<wxStaticText*> m_labels;
    std::wstring_view m_name;
    std::vector<std::wstring_view> m_fieldNames;
};

}  // namespace vantel
