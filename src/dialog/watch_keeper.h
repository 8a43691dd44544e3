// The watch list, from the user store at the start and kept there as it changes, and the
// timer that wakes the watch's polls.
#pragma once
#include <wx/timer.h>

class CRegPair;
class wxEvtHandler;

namespace vantel {

class CConsole;
class StatusReport;
struct WatchChange;

class WatchKeeper {
public:
    WatchKeeper(wxEvtHandler& owner, CConsole& console, CRegPair& appPair, StatusReport& status);
    ~WatchKeeper();
    WatchKeeper(const WatchKeeper&) = delete;
    WatchKeeper& operator=(const WatchKeeper&) = delete;

    // The list comes back with the console; with it empty the console sends nothing of its own.
    void Start();

private:
    void OnChange(const WatchChange& change);
    // Polls are due on the console's clock; the timer wakes for the next one only.
    void Kick();

    CConsole& m_console;
    CRegPair& m_appPair;
    StatusReport& m_status;
    wxTimer m_timer;
    int m_token = 0;
    bool m_loading = false;
    bool m_saveSaid = false;
};

}  // namespace vantel
