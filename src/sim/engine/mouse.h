// The 6D mouse: switched on and off, its readings posted under a handle of its own to the
// session that switched it on. Readings coalesce instead of queueing: while the mouse is on
// every fetch on its handle gets the latest reading. After switch-off the last reading stays
// for as many fetches as notifications were posted and not yet fetched, then goes.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "sim/config.h"
#include "sim/engine/family.h"
#include "sim/engine/handles.h"
#include "sim/engine/jobs.h"

namespace vantel::sim {

class Mouse {
public:
    using Reading = std::array<std::int16_t, 6>;

    Mouse(Desk& desk, Handles& handles, Jobs& jobs) : m_desk(desk), m_handles(handles), m_jobs(jobs) {}

    void StartMouse();
    void StopMouse();
    // A reading of the mouse that is on: it becomes the latest and is posted.
    void MouseReading(const Reading& values);
    // The mouse's own stream (SimConfig::mousePeriod).
    void WanderingReading() { MouseReading(Wander()); }
    std::int32_t FetchMouse(std::span<const LinkArg> args);

    // The handle its readings come under while it is on; 0 when off.
    std::int16_t Handle() const { return m_handle; }
    // A handle taken by a new job: what an earlier mouse left under it goes.
    void Forget(std::int16_t h) { m_left.erase(h); }
    // Every notification is dropped: nothing is left to fetch.
    void ForgetUnread();

    Clock::time_point next{};  // when its own next reading is due

private:
    void SwitchOn(std::int16_t handle);
    void SwitchOff();
    void Take(const Reading& values) { m_reading = values; }
    void Posted() {
        if (m_unread < UINT32_MAX) ++m_unread;
    }
    std::optional<Reading> Fetch(std::int16_t h);
    // Small deflections that wander, as an operator's hand, never twice the same in a row.
    Reading Wander();

    struct Left {
        Reading reading{};
        std::uint32_t unread = 0;
    };
    Desk& m_desk;
    Handles& m_handles;
    Jobs& m_jobs;  // the one completing switched it on
    std::int16_t m_job = Desk::kEveryone;  // the job that switched it on
    std::int16_t m_handle = 0;
    std::uint32_t m_count = 0;
    Reading m_reading{};
    std::uint32_t m_unread = 0;
    std::map<std::int16_t, Left> m_left;  // by the handle of a mouse switched off
};

}  // namespace vantel::sim
