// Installation and motion: the robot's axes and position, moves and jogs.
#include <cstdlib>

#include "sim/requests/motion.h"

#include "sim/internal.h"

namespace vantel::sim {

// Builds the Cartesian position as six labelled values X, Y, Z, A, B, C in braces, separated by
// commas.
std::wstring Motion::PositionText() const {
    static const wchar_t* names[] = {L"X", L"Y", L"Z", L"A", L"B", L"C"};
    std::wstring t = L"{";
    for (std::size_t i = 0; i < 6; ++i) t += (i ? L", " : L"") + std::wstring(names[i]) + L" " + Number(m_pos[i]);
    return t + L"}";
}

std::wstring Motion::AxesText() const {
    std::wstring t = L"{";
    // Builds the axis angles labelled A1 to A6, in the same brace form as PositionText.
    for (std::size_t i = 0; i < 6; ++i) t += (i ? L", A" : L"A") + std::to_wstring(i + 1) + L" " + Number(m_axes[i]);
    return t + L"}";
}

void Motion::Complete(Job& job, Desk& desk) {
    const std::int16_t h = job.handle;
    // Read once per request. A missing $MODE_OP gives an empty mode, which fails the jog check for
    // #T1/#T2 but passes the #EX check for moves.
    const std::wstring mode = desk.Model().vars.Show(L"$MODE_OP").value_or(L"");
    switch (job.call) {
        // Both 6D calls only start or stop following the mouse and finish at once.
        case CallId::Move6D: m_mouse.StartMouse(); return desk.Finish(job);
        case CallId::Move6DOff: m_mouse.StopMouse(); return desk.Finish(job);
        case CallId::Install:
            m_install = true;
            desk.SetState(L"$INSTALL", L"TRUE");
            return desk.Finish(job);
        case CallId::EndInstall:
            // EndInstall without a prior Install is refused, and $INSTALL stays unchanged.
            if (!m_install) return desk.Refuse(job, L"Not installing");
            m_install = false;
            desk.SetState(L"$INSTALL", L"FALSE");
            return desk.Finish(job);
        case CallId::Adjust: {
            // (axis, angle): sets the axis's angle; only while installing.
            const auto in = In<CallId::Adjust>(job);
            if (!m_install) return desk.Refuse(job, L"Adjusting needs the install mode: Install first");
            if (in.axis() < 1 || in.axis() > 6) return desk.Refuse(job, L"Axis is 1 to 6");
            const std::wstring text = Trim(in.angle());
            wchar_t* end = nullptr;
            // wcstod must consume the whole trimmed text. For example, "45" passes, while "45deg",
            // "", "inf" and "400" are refused.
            const double v = std::wcstod(text.c_str(), &end);
            if (text.empty() || *end != L'\0' || !std::isfinite(v) || std::abs(v) > 360) return desk.Refuse(job, L"Angle is -360 to 360, not '" + in.angle() + L"'");
            // Axis numbers count from 1, so axis 1 writes m_axes[0].
            m_axes[static_cast<std::size_t>(in.axis() - 1)] = v;
            desk.SetState(L"$AXIS_ACT", AxesText());
            return desk.Finish(job);
        }
        case CallId::Move:
        case CallId::MoveOff: {
            // (axis, plus): an axis jogs in the test modes until Move Off.
            const auto in = In<CallId::Move>(job);
            if (in.axis() < 1 || in.axis() > 6) return desk.Refuse(job, L"Axis is 1 to 6");
            const int axis = static_cast<int>(in.axis()) * (in.plus() ? 1 : -1);
            if (job.call == CallId::MoveOff) {
                // Move Off matches the jogging axis in either direction, so axis 3 stops a jog of
                // -3. Stopping needs no test mode.
                if (m_jogAxis == 0 || std::abs(m_jogAxis) != in.axis()) return desk.Refuse(job, L"Axis " + std::to_wstring(in.axis()) + L" is not jogging");
                m_jogAxis = 0;
                return desk.Finish(job);
            }
            if (mode != L"#T1" && mode != L"#T2") return desk.Refuse(job, L"Jogging needs operating mode #T1 or #T2");
            // A running program or a standing move blocks a jog. A jog of another axis does not
            // block it: m_jogAxis is simply replaced.
            if (desk.Model().program.State() == ProgState::Active || m_move) return desk.Refuse(job, L"The robot is moving");
            m_jogAxis = axis;
            m_nextJog = desk.Now();
            // No move stands at this point, so Step takes its jog branch, moves one step and sets
            // m_nextJog.
            Step(desk);  // the first step at once
            // A jog request finishes at once, while the jog itself goes on through Step until Move
            // Off.
            return desk.Finish(job);
        }
        case CallId::RobMovePTP:
        case CallId::RobMoveLIN:
        case CallId::RobMovePTP_REL:
        case CallId::RobMoveLIN_REL: {
            // A point name, or a frame "{X 10, Z -5}"; the relative moves add the frame to where
            // the robot is. Progress reports on the way; the result at the target.
            const auto in = In<CallId::RobMovePTP>(job);
            // Unlike a jog, a move is also refused while an axis jogs.
            if (desk.Model().program.State() == ProgState::Active || m_move || m_jogAxis != 0) return desk.Refuse(job, L"The robot is moving");
            if (mode == L"#EX") return desk.Refuse(job, L"Operating mode #EX: the external controller moves the robot");
            const bool relative = job.call == CallId::RobMovePTP_REL || job.call == CallId::RobMoveLIN_REL;
            std::array<std::optional<double>, 6> frame;
            std::wstring text = in.target();
            if (!relative) {
                // Only absolute moves look up a point name, which is replaced by its frame text.
                // Any other text is parsed as a frame.
                if (const auto point = PointText(Upper(Trim(text)))) text = *point;
            }
            if (!ParseFrame(text, frame)) return desk.Refuse(job, L"No point or frame '" + in.target() + L"'");
            Move m;
            m.handle = h;
            m.verb = (job.call == CallId::RobMovePTP || job.call == CallId::RobMovePTP_REL ? L"PTP" : L"LIN") +
                     std::wstring(relative ? L"_REL " : L" ") + Trim(in.target());
            m.from = m_pos;
            // An absolute move keeps the current value for each missing component, while a
            // relative move adds 0. At X 450, "{X 10}" goes to X 10 when absolute and to X 460
            // when relative.
            for (std::size_t i = 0; i < 6; ++i) m.to[i] = relative ? m_pos[i] + frame[i].value_or(0) : frame[i].value_or(m_pos[i]);
            m.next = desk.Now() + desk.Config().step;
            m_move = std::move(m);
            // The job is not finished here: it stands under m_move until End finishes it by its
            // handle.
            return;
        }
        default: return desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

void Motion::Step(Desk& desk) {
    // A standing move takes precedence, so a jog never steps while a move is under way.
    if (m_jogAxis != 0 && !m_move) {
        const std::size_t a = static_cast<std::size_t>(std::abs(m_jogAxis) - 1);
        // The step is scaled by $OV_JOG in percent, with a floor of 1. A value of 50 gives half of
        // kJogStep, and a value of 0 or below counts as 1 percent.
        const double step = kJogStep * std::max<std::int32_t>(1, desk.Model().vars.Int(L"$OV_JOG")) / 100.0;
        m_axes[a] = std::clamp(m_axes[a] + (m_jogAxis > 0 ? step : -step), -360.0, 360.0);
        desk.SetState(L"$AXIS_ACT", AxesText());
        m_nextJog = desk.Now() + desk.Config().step;
        return;
    }
    if (!m_move) return;
    Move& m = *m_move;
    ++m.step;
    // The position is interpolated linearly from from to to. At step == kMotionSteps it equals to
    // exactly.
    for (std::size_t i = 0; i < 6; ++i) m_pos[i] = m.from[i] + (m.to[i] - m.from[i]) * m.step / kMotionSteps;
    Payload p;
    p.kind = Kind::Progress;
    // Progress uses integer percent: step 1 of 3 reports 33.
    p.values[0] = static_cast<std::int16_t>(m.step * 100 / kMotionSteps);
    p.text = m.verb;
    desk.Notify(m.handle, ENotifyType::ProgressInfo, std::move(p));
    desk.SetState(L"$POS_ACT", PositionText());
    // The last step ends the move as reached, which finishes its job. Otherwise the next step is
    // scheduled.
    if (m.step >= kMotionSteps) End(desk, true);
    else m.next = desk.Now() + desk.Config().step;
}

// The handle is read before the reset so that it can be released and, when the target was reached,
// finished. An aborted move, through Stop, releases its job without Finish.
void Motion::End(Desk& desk, bool reached) {
    if (!m_move) return;
    const std::int16_t h = m_move->handle;
    m_move.reset();
    m_handles.Release(h);
    if (reached) desk.Finish(h);
}

std::optional<Clock::time_point> Motion::Due(const SimConfig& cfg) const {
    // A standing move takes precedence over any jog timing.
    if (m_move) return m_move->next;
    // With no step time a jog moves once per request, not on every tick.
    if (m_jogAxis != 0 && cfg.step.count() > 0) return m_nextJog;
    return std::nullopt;
}

}  // namespace vantel::sim
