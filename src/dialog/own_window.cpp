#include "dialog/own_window.h"

#include <cstdio>

#include "dialog/window_group.h"
#include "dialog/window_place.h"
#include "platform/registry.h"

namespace vantel {

OwnWindow::OwnWindow(const wxString& title, CRegPair& appPair, const wchar_t* placeName, wxSize size, const char* what)
    : wxFrame(nullptr, wxID_ANY, title),
      m_placePair(std::make_unique<CRegPair>(appPair, placeName, false)),
      m_refreshTimer(this),
      m_size(size),
      m_what(what) {
    // No parent, and a window group of its own: a box over the main window leaves it usable.
    GiveOwnWindowGroup(*this);
    // A dialog opened without a parent (the question dialog) would otherwise take this window
    // as its owner while it is the active one, and hold it instead of the main window.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_TRANSIENT);
    Bind(wxEVT_CLOSE_WINDOW, &OwnWindow::OnClose, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FlushRefresh(); }, m_refreshTimer.GetId());
}

OwnWindow::~OwnWindow() = default;

void OwnWindow::Present() {
    if (!m_placed) {
        RestoreWindowPlace(*this, *m_placePair, FromDIP(m_size));
        m_placed = true;
    }
    if (!IsShown()) {
        Show();
        OnShown();
    }
    if (IsIconized()) Iconize(false);
    Raise();
}

void OwnWindow::RefreshSoon() {
    if (!m_refreshTimer.IsRunning()) m_refreshTimer.StartOnce(kRefreshMs);
}

void OwnWindow::KeepPlace() {
    if (!m_placed) return;
    if (!SaveWindowPlace(*this, *m_placePair)) std::fprintf(stderr, "vantel: the %s's place could not be saved\n", m_what);
}

void OwnWindow::OnClose(wxCloseEvent& e) {
    if (!e.CanVeto()) {
        e.Skip();
        return;
    }
    // Closing only hides it: what it holds and its place stay for the next time it opens.
    e.Veto();
    KeepPlace();
    OnHiding();
    Hide();
}

}  // namespace vantel
