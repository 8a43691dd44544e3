// Helpers for driving real windows in tests.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "dialog/message_box.h"
#include "dialog/modal_dialog.h"
#include "dialog/status_line.h"

namespace vantel::test {

// Lets the toolkit deliver what is queued (input, paints, posted events).
inline void Pump(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

// The label that shows field n of the frame's status line; null when there is none.
inline wxStaticText* StatusLabel(wxFrame& frame, int n) {
    auto* line = dynamic_cast<StatusLine*>(frame.GetStatusBar());
    return line != nullptr ? line->FieldLabel(n) : nullptr;
}

// What field n of the status line shows, as a screen reader reads it: empty while the field
// is hidden (a menu item's hint has the line).
inline wxString StatusShown(wxFrame& frame, int n) {
    const wxStaticText* label = StatusLabel(frame, n);
    return label != nullptr && label->IsShown() ? label->GetLabelText() : wxString();
}

// Pumps until cond holds or the rounds run out; returns cond's last value.
inline bool PumpUntil(const std::function<bool()>& cond, int rounds = 400) {
    for (int i = 0; i < rounds && !cond(); ++i) Pump(1);
    return cond();
}

// Runs body inside the dialog's modal loop (after pumping first, when asked), then closes
// the dialog as its Close does.
template <class Dialog>
void RunModal(Dialog& dlg, std::function<void()> body, bool pumpFirst = false) {
    dlg.CallAfter([&dlg, body = std::move(body), pumpFirst] {
        if (pumpFirst) Pump();
        body();
        dlg.Close();
    });
    dlg.DoModal();
}

// Keeps the text of every message box that opens while it lives, and closes the box with OK.
class BoxWatcher {
public:
    BoxWatcher() {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            auto* box = CModalDialog::OpenCount() > 0 ? dynamic_cast<CMessageBox*>(CModalDialog::Innermost()) : nullptr;
            // An ended box stays innermost until its loop has run out: it was counted already.
            if (box == nullptr || !box->IsModal()) return;
            shown.push_back(box->Text()->GetValue().ToStdWstring());
            CModalDialog::EndAll(wxID_OK);
        });
        m_timer.Start(20);
    }
    ~BoxWatcher() { m_timer.Stop(); }

    std::vector<std::wstring> shown;

private:
    wxTimer m_timer;
};

}  // namespace vantel::test
