// Installation and motion: the robot's axes and position, moves and jogs. A move stands as a
// job that reports its progress and ends at the target; a jog steps until Move Off.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/config.h"
#include "sim/engine/family.h"
#include "sim/engine/handles.h"
#include "sim/engine/mouse.h"

namespace vantel::sim {

class Motion final : public Family {
public:
    Motion(Handles& handles, Mouse& mouse) : m_handles(handles), m_mouse(mouse) {}
    void Complete(Job& job, Desk& desk) override;

    // The job of the move under way, which stands until the target; 0 when none.
    std::int16_t MoveJob() const { return m_move ? m_move->handle : 0; }
    // When the next step of a move or a jog is due.
    std::optional<Clock::time_point> Due(const SimConfig& cfg) const;
    void Step(Desk& desk);
    // Abort: the robot stops where it is.
    void Stop(Desk& desk) { End(desk, false); }
    // The session that jogs is gone.
    void StopJog() { m_jogAxis = 0; }

private:
    struct Move {
        std::int16_t handle = 0;
        std::wstring verb;
        std::array<double, 6> from{}, to{};
        int step = 0;
        Clock::time_point next{};
    };
    void End(Desk& desk, bool reached);
    std::wstring PositionText() const;
    std::wstring AxesText() const;

    bool m_install = false;
    std::array<double, 6> m_axes{0, -90, 90, 0, 0, 0};
    std::array<double, 6> m_pos{450, 0, 900, 0, 90, 0};
    std::optional<Move> m_move;
    int m_jogAxis = 0;  // 1..6 while an axis jogs; negative jogs the other way
    Clock::time_point m_nextJog{};
    Handles& m_handles;
    Mouse& m_mouse;  // a 6D move follows it
};

}  // namespace vantel::sim
