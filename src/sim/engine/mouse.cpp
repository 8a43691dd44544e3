/*
 * Runs the 6D mouse under one handle held in Handles. StartMouse takes the handle and records the
 * completing job, whose session hears the posts; each reading overwrites one latest value and
 * posts a bare notification; FetchMouse answers from that value. On switch-off, the last reading
 * and the count of unfetched posts move into m_left under the old handle, so late fetches succeed
 * that many times.
 */
#include "sim/engine/mouse.h"

#include "sim/internal.h"

namespace vantel::sim {

void Mouse::StartMouse() {
    if (m_handle == 0) {
        const std::int16_t h = m_desk.NextHandle();
        if (h == 0) return;
        m_handles.Hold(h);
        SwitchOn(h);
        m_job = m_jobs.Completing();
        next = m_desk.Now() + m_desk.Config().mousePeriod;
        // A first all-zero reading is posted at once, so the session sees the mouse at rest before
        // any movement.
        MouseReading({});  // at rest
    }
    m_desk.SetState(L"$MOUSE_ACT", L"TRUE");
}

void Mouse::StopMouse() {
    if (m_handle != 0) m_handles.Release(m_handle);
    SwitchOff();
    m_desk.SetState(L"$MOUSE_ACT", L"FALSE");
}

void Mouse::MouseReading(const Reading& values) {
    if (m_handle == 0) return;
    Take(values);
    if (m_desk.PostRaw(m_handle, ENotifyType::Mouse6D, m_job)) Posted();  // else nobody listens
}

std::int32_t Mouse::FetchMouse(std::span<const LinkArg> args) {
    Args<CallId::PHGGet6DMouse> fetch(args);
    const auto values = Fetch(fetch.job);
    if (!values) return 0;
    const auto& v = *values;
    fetch.x = v[0], fetch.y = v[1], fetch.z = v[2], fetch.a = v[3], fetch.b = v[4], fetch.c = v[5];
    return 1;
}

void Mouse::SwitchOn(std::int16_t handle) {
    m_handle = handle;
    m_unread = 0;
}

void Mouse::SwitchOff() {
    if (m_handle != 0 && m_unread > 0) m_left[m_handle] = {m_reading, m_unread};
    m_handle = 0;
    m_unread = 0;
}

std::optional<Mouse::Reading> Mouse::Fetch(std::int16_t h) {
    if (h != 0 && h == m_handle) {
        // The mouse is on: every fetch succeeds with the latest reading, however many came before.
        if (m_unread > 0) --m_unread;
        return m_reading;
    }
    const auto left = m_left.find(h);
    if (left == m_left.end()) return std::nullopt;
    const Reading values = left->second.reading;
    if (--left->second.unread == 0) m_left.erase(left);
    return values;
}

Mouse::Reading Mouse::Wander() {
    ++m_count;
    Reading values{};
    // Each axis steps by 7 per reading modulo 41, shifted to -20..20. For example, count 1 on axis
    // 0 gives 7 - 20 = -13.
    for (int i = 0; i < 6; ++i) values[i] = static_cast<std::int16_t>((m_count * 7 + i * 13) % 41 - 20);
    return values;
}

void Mouse::ForgetUnread() {
    m_left.clear();
    m_unread = 0;
}

}  // namespace vantel::sim
