// Program control: select, run, start, stop, cancel, reset, and the running program's steps on
// the clock. The program reports its progress, and asks its questions, under the job that
// started it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/outcome.h"
#include "sim/engine/family.h"
#include "sim/engine/handles.h"
#include "sim/engine/messages.h"

namespace vantel::sim {

class ProgramRun final : public Family {
public:
    ProgramRun(Desk& desk, Messages& msgs, Handles& handles) : m_desk(desk), m_msgs(msgs), m_handles(handles) {}
    void Complete(Job& job, Desk& desk) override;

    // The job of the running program; 0 when none runs.
    std::int16_t RunHandle() const { return m_runHandle; }
    // Whether the program moves on by itself (the power aside): active, not waiting, override above 0.
    bool ProgramAdvancing() const;
    Clock::time_point NextStep() const { return m_nextStep; }
    // One line of the program; the next is due a step period later.
    void StepProgram();
    void HaltProgram();
    void SyncProgramVars();
    // The program override changed: the next step is a period of the new one away.
    void Repace() { m_nextStep = m_desk.Now() + StepPeriod(); }
    // The answer to the running program's question; nothing when dialog is not its question.
    std::optional<bool> Answer(std::int16_t h, std::uint32_t dialog, int answer);
    // DisableStart: while disabled no program starts, and a state message says why.
    void DisableStart(bool disabled, const std::wstring& reason);

private:
    void EndProgram();
    void ReleaseRun();
    void RemoveHaltMessage();
    // Whether the controller lets a program start now (the program itself aside).
    Outcome MayStart() const;
    Clock::duration StepPeriod() const;
    SimProgram& Prog() const { return m_desk.Model().program; }

    Desk& m_desk;
    Messages& m_msgs;
    Handles& m_handles;  // the running program holds its own
    std::int16_t m_runHandle = 0;
    std::uint32_t m_programDialog = 0;
    std::vector<std::wstring> m_programAnswers;
    Clock::time_point m_nextStep{};
    bool m_startHeld = false;
    bool m_stopHeld = false;
    std::uint32_t m_haltMessage = 0;
    bool m_startDisabled = false;
    std::wstring m_disableReason;
    std::uint32_t m_disableMessage = 0;
};

}  // namespace vantel::sim
