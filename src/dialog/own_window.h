// A top-level window of its own beside the main window (the journal, the watch): usable while
// a box holds the main window, back where it was left, and only hidden when it is closed.
#pragma once
#include <memory>

#include <wx/frame.h>
#include <wx/timer.h>

class CRegPair;

namespace vantel {

class OwnWindow : public wxFrame {
public:
    // Shows the window (the first time where it was left, if that is on a screen) and raises it.
    void Present();
    // Applies what came in since the last refresh.
    virtual void FlushRefresh() = 0;

    static constexpr int kRefreshMs = 100;

protected:
    // placeName: the child pair of appPair that keeps the place; size: in DIPs, where there is
    // none; what: the window as the message names it when its place cannot be kept.
    OwnWindow(const wxString& title, CRegPair& appPair, const wchar_t* placeName, wxSize size, const char* what);
    ~OwnWindow() override;

    // A flood of changes repaints once per batch, not once per change.
    void RefreshSoon();
    void StopRefresh() { m_refreshTimer.Stop(); }
    // Keeps where the window is, once it has been placed; a failure stops nobody but is said.
    void KeepPlace();
    // It was hidden and is shown now: what it shows is brought up to date.
    virtual void OnShown() {}
    // Closed by the user, it is about to be hidden.
    virtual void OnHiding() {}

private:
    void OnClose(wxCloseEvent& e);

    std::unique_ptr<CRegPair> m_placePair;
    wxTimer m_refreshTimer;
    wxSize m_size;
    const char* m_what;
    bool m_placed = false;
};

}  // namespace vantel
