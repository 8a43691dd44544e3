// What a session's client has not read yet: queued for its stream, and bounded per session,
// over all sessions and in bytes held by the controller, the greediest session ending first.
#include <algorithm>
#include <utility>

#include "controller/shared_controller.h"

namespace vantel::controller {

std::uint64_t SharedController::Push(Session& s, const Note& note) {
    if (s.ended) return 0;
    if (s.notes.size() >= m_limits.unread) {
        if (std::find(m_overflowing.begin(), m_overflowing.end(), &s) == m_overflowing.end()) m_overflowing.push_back(&s);
        return 0;
    }
    Note n = note;
    n.seq = ++s.lastSeq;
    s.notes.push_back(n);
    ++m_queued;
    if (s.sink != nullptr) s.sink->Wake();
    return n.seq;
}

std::size_t SharedController::UnreadBytesOf(const Session& s) const {
    // A result fetched for the session and kept for it is as unread as one the controller holds.
    std::size_t bytes = s.keptBytes;
    for (const std::int16_t h : s.handles) bytes += m_sim.Mail().BytesOf(h);
    for (const auto& [h, shared] : m_shared) {
        if (shared.audience.count(const_cast<Session*>(&s)) != 0) bytes += m_sim.Mail().BytesOf(h);
    }
    return bytes;
}

void SharedController::EnforceUnread() {
    for (Session* s : std::exchange(m_overflowing, {})) {
        if (!s->ended) {
            EndLocked(*s, "its client left " + std::to_string(m_limits.unread) + " notifications unread (--max-unread)", true);
        }
    }
    // Over all sessions: the one that holds the most goes, not the one that happens to be next.
    const auto greediest = [&](auto measure) {
        Session* worst = nullptr;
        std::size_t most = 0;
        for (auto& [id, s] : m_sessions) {
            const std::size_t n = measure(*s);
            if (worst == nullptr || n > most) worst = s.get(), most = n;
        }
        return worst;
    };
    while (m_queued > m_limits.unreadTotal && !m_sessions.empty()) {
        Session* worst = greediest([](const Session& s) { return s.notes.size(); });
        if (worst->notes.empty()) break;  // the rest drains from sessions that have ended
        EndLocked(*worst,
                  "the controller holds more than " + std::to_string(m_limits.unreadTotal) +
                      " unread notifications, the most of them for this session (--max-unread-total)",
                  true);
    }
    while (m_sim.Mail().Bytes() + m_keptBytes > m_limits.unreadBytes && !m_sessions.empty()) {
        Session* worst = greediest([&](const Session& s) { return UnreadBytesOf(s); });
        if (UnreadBytesOf(*worst) == 0) break;  // nobody's: the controller's own bound drops it
        EndLocked(*worst,
                  "the controller holds more than " + std::to_string(m_limits.unreadBytes) +
                      " bytes of results and messages not fetched, the most of them for this session (--max-unread-bytes)",
                  true);
    }
}

}  // namespace vantel::controller
