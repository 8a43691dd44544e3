/*
 * Turns messages posted to a platform window into thread events queued on the target. It then
 * hands each one, on the target's thread, to the handler routed for its id.
 */
#include "dialog/notification_router.h"

#include <wx/event.h>

#include "platform/winmsg.h"

namespace vantel {

NotificationRouter::NotificationRouter(wxEvtHandler& target) : m_target(target) {
    m_hwnd = CreatePostTarget([&target](UINT msg, WPARAM wParam, LPARAM lParam) {
        auto* event = new wxThreadEvent(wxEVT_THREAD);
        event->SetPayload(PostedMessage{msg, wParam, lParam});
        // wxQueueEvent takes ownership of the heap-allocated event.
        wxQueueEvent(&target, event);
    });
    m_target.Bind(wxEVT_THREAD, &NotificationRouter::OnPosted, this);
}

NotificationRouter::~NotificationRouter() {
    // The post target goes first, so no new message is queued to an unbound handler.
    DestroyPostTarget(m_hwnd);
    m_target.Unbind(wxEVT_THREAD, &NotificationRouter::OnPosted, this);
}

void NotificationRouter::Route(UINT msg, Handler handler) { m_handlers[msg] = std::move(handler); }

bool NotificationRouter::Deliver(UINT msg, WPARAM wParam, LPARAM lParam) const {
    const auto it = m_handlers.find(msg);
    if (it == m_handlers.end()) return false;
    it->second(wParam, lParam);
    return true;
}

void NotificationRouter::OnPosted(wxThreadEvent& e) {
    const auto posted = e.GetPayload<PostedMessage>();
    Deliver(posted.msg, posted.wParam, posted.lParam);
}

}  // namespace vantel
