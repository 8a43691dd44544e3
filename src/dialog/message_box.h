// The console's message box: the text alone, the application's name as caption, OK only.
// It fits the screen whatever the text's size: the text scrolls inside it, can be selected
// and copied, and OK stays in view.
#pragma once
#include <string>
#include <vector>

#include "dialog/modal_dialog.h"

class wxButton;
class wxTextCtrl;

namespace vantel {

class CMessageBox : public CModalDialog {
public:
    CMessageBox(wxWindow* parent, const std::wstring& text);
    // A box that offers a choice instead of OK: a button per caption, left to right, the
    // first the default. ShowModal returns kChoice + the button's index, or wxID_CANCEL
    // for the close box and Escape.
    CMessageBox(wxWindow* parent, const std::wstring& text, const std::vector<std::wstring>& choices);

    wxTextCtrl* Text() const { return m_text; }
    // OK, or the first choice.
    wxButton* OkButton() const { return m_ok; }
    wxButton* Button(std::size_t k) const { return m_buttons.at(k); }

    static constexpr int kChoice = 5300;
    // Text of more than one line, or with tabs, is set in a fixed-width font.
    bool FixedWidth() const { return m_fixed; }

    // The most of the display's work area a box takes, in each direction.
    static constexpr double kScreenShare = 0.8;

protected:
    // takeFocus: false for a box that opens beside the window the user is in.
    CMessageBox(wxWindow* parent, const std::wstring& text, const std::vector<std::wstring>& choices, bool takeFocus);
    bool OnKey(wxKeyEvent& e) override;
    // Replaces the text; the box grows when the new one needs more room, never shrinks.
    void SetText(const std::wstring& text);

private:
    wxSize TextSize(const std::wstring& text, wxSize most) const;

    std::wstring m_value;
    wxSize m_most;  // the room the text may take
    wxTextCtrl* m_text = nullptr;
    wxButton* m_ok = nullptr;
    std::vector<wxButton*> m_buttons;
    bool m_fixed = false;
};

}  // namespace vantel
