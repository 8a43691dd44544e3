// Program control: select, run, start, stop, cancel, reset, and the program's steps.
#include "sim/requests/program.h"

#include "sim/internal.h"

namespace vantel::sim {

// Writes the program's state, quoted name and line into $PRO_STATE, $PRO_NAME and $PRO_LINE; the
// line reads 0 while the state is Free, so a freed program never shows a stale line.
void ProgramRun::SyncProgramVars() {
    m_desk.SetState(L"$PRO_STATE", StateText(Prog().State()));
    m_desk.SetState(L"$PRO_NAME", Quoted(Prog().Name()));
    m_desk.SetState(L"$PRO_LINE", std::to_wstring(Prog().State() == ProgState::Free ? 0 : Prog().Line()));
}

// Gives the run handle back to m_handles if one is held, then clears it and the pending dialog id,
// so a later Answer for the old dialog returns nothing.
void ProgramRun::ReleaseRun() {
    if (m_runHandle != 0) m_handles.Release(m_runHandle);
    m_runHandle = 0;
    m_programDialog = 0;
}

// Zeroing the id after removal makes a second call do nothing instead of removing the message
// twice.
void ProgramRun::RemoveHaltMessage() {
    if (m_haltMessage != 0) m_msgs.RemoveMessage(m_haltMessage);
    m_haltMessage = 0;
}

// When Prog().Halt() reports false nothing changes: the run handle, the vars and the messages stay
// as they are.
void ProgramRun::HaltProgram() {
    if (!Prog().Halt()) return;
    ReleaseRun();
    SyncProgramVars();
    // The old halt message goes before the new one is added, so this path leaves at most one halt
    // message standing.
    RemoveHaltMessage();
    m_haltMessage = m_msgs.AddMessage(MsgKind::State, kMsgHalted,
                                      L"Program " + Prog().Name() + L" stopped at line " + std::to_wstring(Prog().Line()),
                                      L"Interpreter");
}

// Counts finished runs in the program's own "NAME:CYCLES" variable, e.g. 4 becomes 5, before the
// run handle is released and the vars are synced.
void ProgramRun::EndProgram() {
    const std::wstring cycles = Prog().Name() + L":CYCLES";
    m_desk.SetState(cycles, std::to_wstring(m_desk.Model().vars.Int(cycles) + 1));
    ReleaseRun();
    SyncProgramVars();
}

// Advances one line and reports it under the run handle; a step that asks a question also posts a
// dialog, and Answer later matches the reply against the id kept here.
void ProgramRun::StepProgram() {
    const SimProgram::Step step = Prog().Advance();
    Payload p;
    p.kind = Kind::Progress;
    p.values[0] = step.percent;
    p.text = step.text;
    // The progress report goes out before any dialog, so a client sees the line's progress before
    // its question.
    m_desk.Notify(m_runHandle, ENotifyType::ProgressInfo, std::move(p));
    if (!step.point.empty()) {
        // When PointText yields nothing, $POS_ACT keeps its last value.
        if (auto pos = PointText(step.point)) m_desk.SetState(L"$POS_ACT", *pos);
    }
    if (step.ask != nullptr) {
        Payload d;
        d.kind = Kind::SyncDialog;
        d.msg.handle = m_msgs.NextMessageHandle();
        d.msg.kind = MsgKind::Dialog;
        d.msg.text1 = step.ask->question;
        d.msg.text2 = Prog().Name();
        d.msg.answers = step.ask->answers;
        d.msg.stamp = m_desk.Stamp();
        // Kept so Answer accepts only this dialog, and only from this run.
        m_programDialog = d.msg.handle;
        // The captions are copied so Answer can turn the chosen index back into its text.
        m_programAnswers = step.ask->answers;
        m_desk.Notify(m_runHandle, ENotifyType::SyncAddDialog, std::move(d));
    }
    // An ended step releases the run through EndProgram; otherwise only the vars are refreshed.
    if (step.ended) EndProgram();
    else SyncProgramVars();
    // The next step is scheduled even after an end, but ProgramAdvancing then holds stepping back.
    m_nextStep = m_desk.Now() + StepPeriod();
}

// Checks in order: start disabled, mode #EX, stop key held; the first that applies names the
// refusal, and an empty Outcome means a start may go ahead. A missing $MODE_OP counts as an empty
// mode.
Outcome ProgramRun::MayStart() const {
    if (m_startDisabled) return Outcome::Failed(L"Start disabled: " + m_disableReason);
    const auto mode = m_desk.Model().vars.Show(L"$MODE_OP").value_or(L"");
    if (mode == L"#EX") return Outcome::Failed(L"Operating mode #EX: programs are started by the external controller");
    if (m_stopHeld) return Outcome::Failed(L"Stop key held");
    return {};
}

bool ProgramRun::ProgramAdvancing() const {
    // An override of 0 stops stepping without halting the program.
    return Prog().State() == ProgState::Active && !Prog().Waiting() && m_desk.Model().vars.Int(L"$OV_PRO") > 0;
}

// Scales the configured step by 100 over the override, with the override held at 1 or more: step
// 200 ms at override 50 gives 400 ms, at 100 gives 200 ms, and at 0 it counts as 1, giving 20 s.
Clock::duration ProgramRun::StepPeriod() const {
    const auto ov = std::max<std::int32_t>(1, m_desk.Model().vars.Int(L"$OV_PRO"));
    return m_desk.Config().step * 100 / ov;
}

// Returns nothing when the dialog is not the running program's pending question (no handle,
// another job, no pending dialog, another id), false when the program rejects the answer, and true
// once it is taken.
std::optional<bool> ProgramRun::Answer(std::int16_t h, std::uint32_t dialog, int answer) {
    if (h == 0 || h != m_runHandle || m_programDialog == 0 || dialog != m_programDialog) return std::nullopt;
    std::wstring followUp;
    if (!Prog().Answer(answer, followUp)) return false;
    const std::wstring caption = m_programAnswers[static_cast<std::size_t>(answer)];
    // Clearing the pending id makes a second answer to the same dialog return nothing.
    m_programDialog = 0;
    m_desk.SetState(L"$ANSWER", std::to_wstring(answer));
    // The chosen caption is stored upper-cased and quoted under the program's own "NAME:CHOICE".
    m_desk.SetState(Prog().Name() + L":CHOICE", Quoted(Upper(caption)));
    // An answer that ends the program reports 100 % with the caption before EndProgram releases
    // the run; otherwise the next step is due a full period from now.
    if (Prog().State() == ProgState::Ended) {
        Payload p;
        p.kind = Kind::Progress;
        p.values[0] = 100;
        p.text = L"END (" + caption + L")";
        m_desk.Notify(m_runHandle, ENotifyType::ProgressInfo, std::move(p));
        EndProgram();
    } else {
        m_nextStep = m_desk.Now() + StepPeriod();
    }
    return true;
}

// Disabling again replaces the standing message with one carrying the new reason; enabling removes
// it. $START_DISABLED mirrors the flag either way.
void ProgramRun::DisableStart(bool disabled, const std::wstring& reason) {
    m_startDisabled = disabled;
    if (m_startDisabled) {
        m_disableReason = reason;
        if (m_disableMessage != 0) m_msgs.RemoveMessage(m_disableMessage);
        m_disableMessage = m_msgs.AddMessage(MsgKind::State, kMsgStartDisabled, L"Start disabled", m_disableReason);
    } else if (m_disableMessage != 0) {
        m_msgs.RemoveMessage(m_disableMessage);
        m_disableMessage = 0;
    }
    m_desk.SetState(L"$START_DISABLED", m_startDisabled ? L"TRUE" : L"FALSE");
}

// Dispatches the program calls; each either finishes the job or refuses it, and refusals coming
// from the program go through refuse, which also posts a message.
void ProgramRun::Complete(Job& job, Desk&) {
    const std::int16_t h = job.handle;
    const auto refuse = [&](const std::wstring& why) { m_desk.RefuseWithMessage(job, why, kMsgRefused); };
    // wasActive is read before Start, so starting an already active program keeps its run handle
    // and schedule; only a fresh start takes this job's handle and schedules the first step.
    const auto start = [&] {
        const bool wasActive = Prog().State() == ProgState::Active;
        Outcome started = MayStart();
        if (started) started = Prog().Start();
        // MayStart is checked first, so a controller refusal wins over anything Prog().Start would
        // say.
        if (!started) return refuse(started.WideWhy());
        m_startHeld = true;
        if (!wasActive) {
            RemoveHaltMessage();
            ReleaseRun();
            m_runHandle = h;  // the program reports its progress under the job that started it
            m_nextStep = m_desk.Now() + StepPeriod();
        }
        SyncProgramVars();
        m_desk.Finish(job);
    };
    switch (job.call) {
        case CallId::Select:
        case CallId::Run: {
            // Select and Run read the same two arguments; a successful select drops the halt
            // message and any run before Run goes on to start.
            const Outcome selected = Prog().Select(Common<CallId::Select, CallId::Run>(job, [](auto in) { return in.program(); }),
                                                     Common<CallId::Select, CallId::Run>(job, [](auto in) { return in.startLine(); }));
            if (!selected) return refuse(selected.WideWhy());
            RemoveHaltMessage();
            ReleaseRun();
            SyncProgramVars();
            if (job.call == CallId::Run) return start();
            return m_desk.Finish(job);
        }
        case CallId::Start: return start();
        // Clearing m_startHeld is all the start key's release does outside T1 and T2.
        case CallId::StartOff: {
            m_startHeld = false;
            // In the test modes a program runs only while the start key is held.
            const auto mode = m_desk.Model().vars.Show(L"$MODE_OP").value_or(L"");
            if ((mode == L"#T1" || mode == L"#T2") && Prog().State() == ProgState::Active) HaltProgram();
            return m_desk.Finish(job);
        }
        case CallId::Stop:
            // While m_stopHeld is set MayStart refuses every start, until StopOff clears it.
            m_stopHeld = true;
            if (Prog().State() == ProgState::Active) HaltProgram();
            return m_desk.Finish(job);
        case CallId::StopOff: m_stopHeld = false; return m_desk.Finish(job);
        case CallId::StopSteu: {
            // The option is compared upper-cased, so "prog" and "PROG" are alike; the three
            // accepted values act the same here.
            const std::wstring option = Upper(In<CallId::StopSteu>(job).option());
            if (option != L"" && option != L"PROG" && option != L"ALL") {
                return m_desk.Refuse(job, L"Option '" + In<CallId::StopSteu>(job).option() + L"' is none of PROG, ALL or empty");
            }
            if (Prog().State() == ProgState::Active) HaltProgram();
            return m_desk.Finish(job);
        }
        case CallId::Cancel:
        case CallId::CancelSteu: {
            bool force = false;
            // Only CancelSteu takes an option: empty or FORCE, in any case; plain Cancel never
            // forces.
            if (job.call == CallId::CancelSteu) {
                const std::wstring option = Upper(In<CallId::CancelSteu>(job).option());
                if (option != L"" && option != L"FORCE") {
                    return m_desk.Refuse(job, L"Option '" + In<CallId::CancelSteu>(job).option() + L"' is neither FORCE nor empty");
                }
                force = option == L"FORCE";
            }
            const Outcome cancelled = Prog().Cancel(force);
            // A refused cancel leaves the halt message and the run handle in place.
            if (!cancelled) return refuse(cancelled.WideWhy());
            RemoveHaltMessage();
            ReleaseRun();
            SyncProgramVars();
            return m_desk.Finish(job);
        }
        case CallId::Reset: {
            // A reset removes the halt message but keeps the run handle.
            const Outcome reset = Prog().Reset();
            if (!reset) return refuse(reset.WideWhy());
            RemoveHaltMessage();
            SyncProgramVars();
            return m_desk.Finish(job);
        }
        // Calls routed here but not listed are refused with their name.
        default: return m_desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

}  // namespace vantel::sim
