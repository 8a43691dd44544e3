// The main window's post target: window messages posted from any thread reach the
// user-interface thread as events, and each goes to the handler its id is routed to.
#pragma once
#include <functional>
#include <unordered_map>

#include "platform/wintypes.h"

class wxEvtHandler;
class wxThreadEvent;

namespace vantel {

class NotificationRouter {
public:
    using Handler = std::function<void(WPARAM wParam, LPARAM lParam)>;

    // Posts to Handle() are queued to target, and routed when target handles them.
    explicit NotificationRouter(wxEvtHandler& target);
    // No post reaches the target once the router is gone.
    ~NotificationRouter();
    NotificationRouter(const NotificationRouter&) = delete;
    NotificationRouter& operator=(const NotificationRouter&) = delete;

    HWND Handle() const { return m_hwnd; }

    // msg goes to handler from now on, in place of any handler it had.
    void Route(UINT msg, Handler handler);
    // Calls the handler of msg; a message nobody handles is dropped, and false.
    bool Deliver(UINT msg, WPARAM wParam, LPARAM lParam) const;

private:
    void OnPosted(wxThreadEvent& e);

    std::unordered_map<UINT, Handler> m_handlers;
    wxEvtHandler& m_target;
    HWND m_hwnd = 0;
};

}  // namespace vantel
