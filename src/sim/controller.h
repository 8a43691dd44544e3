// The simulated controller behind the link: jobs, their results and the controller's own
// events, on a clock that the caller supplies. Single-threaded; SimLink (embedded.cpp) adds
// the worker thread and the lock, tests drive it directly. The controller takes the calls and
// drives the clock; the engine's units (engine/: clock, outbox, failure record, jobs,
// watches) do the rest, the desk (engine/desk.h) joins them for the controller's own units
// (messages, mouse, key switch, state file) and the request families (requests/, one per
// family mark, each with the state only it uses); each job goes to the Family registered
// under its call's family mark.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "link/plexa.h"
#include "sim/config.h"
#include "sim/engine/clock.h"
#include "sim/engine/desk.h"
#include "sim/engine/failures.h"
#include "sim/engine/family.h"
#include "sim/engine/handles.h"
#include "sim/engine/job.h"
#include "sim/engine/jobs.h"
#include "sim/engine/key_switch.h"
#include "sim/engine/mailbox.h"
#include "sim/engine/messages.h"
#include "sim/engine/mouse.h"
#include "sim/engine/outbox.h"
#include "sim/engine/state.h"
#include "sim/engine/watches.h"
#include "sim/model/files.h"
#include "sim/model/host_folder.h"
#include "sim/model/log.h"
#include "sim/model/model.h"
#include "sim/requests/exec.h"
#include "sim/requests/init_misc.h"
#include "sim/requests/log.h"
#include "sim/requests/module_families.h"
#include "sim/requests/motion.h"
#include "sim/requests/open_modules.h"
#include "sim/requests/program.h"
#include "sim/requests/variables.h"

namespace vantel::sim {

class SimController final {
public:
    // A post's job when it is the controller's own.
    static constexpr std::int16_t kEveryone = Desk::kEveryone;
    using Post = Outbox::Post;

    explicit SimController(SimConfig config);
    // Its units and families keep references into it.
    SimController(const SimController&) = delete;
    SimController& operator=(const SimController&) = delete;

    // Jobs of that family go to handler from now on, in place of the controller's own.
    void Register(CallFamily family, Family& handler) { m_desk.Register(family, handler); }

    // One call of the link, made at now.
    std::int32_t Invoke(CallId id, std::span<const LinkArg> args, Clock::time_point now);
    // Completes what is due at now: every due job in the order started, then one program
    // line, then one mouse reading.
    void Tick(Clock::time_point now);
    // When Tick has something to do next; nothing when it waits for a call.
    std::optional<Clock::time_point> NextDue() const;

    // What will be posted without a further call: jobs whose first result is still due,
    // and a program that is advancing (it ends by itself). A standing job after its first
    // result, a program waiting for an answer or halted, and the 6D mouse do not count:
    // they post only when something else happens, or forever.
    std::size_t JobsInFlight() const;
    // Whether job h may still post: its first result is due, or it stands (a subscription,
    // a running program, a question, the 6D mouse, a move).
    bool JobOpen(std::int16_t h) const;

    // Notifications made since the last call, in order; the link posts them.
    std::vector<Post> TakePosts() { return m_outbox.TakePosts(); }

    // For a controller that several sessions share, each with its own Init and Exit. What Exit
    // does to the jobs, for these jobs only (one session's handles): pending, standing and
    // asking ones end without a word, the modules they opened close, a jog stops. The running
    // program, the 6D mouse and a motion go on, as at Exit.
    void DropJobs(const std::set<std::int16_t>& jobs);
    // What a session's Init does to the controller: after a power-off it boots again with
    // nothing selected.
    void SwitchOn() { m_misc.SwitchOn(); }

    // For tests.
    const SimVariables& Variables() const { return m_vars; }
    const SimMessageBuffer& Messages() const { return m_messages; }
    const SimProgram& Program() const { return m_program; }
    // The unread notifications: how many, their estimated bytes, and how many were dropped
    // to keep them within SimConfig's bounds.
    const Mailbox& Mail() const { return m_outbox.Mail(); }
    // A call refused before it reached the controller (by the service in front of it): the
    // log says why, as for a call the controller refuses itself.
    void NoteRefusal(CallId call, const std::wstring& why) { m_failures.NoteRefusal(call, why); }
    // Why job h failed or was refused, as its log record says; empty when it did not fail,
    // or when kKeptReasons later failures have passed since.
    std::wstring FailureReason(std::int16_t h) const { return m_failures.Reason(h); }
    static constexpr std::size_t kKeptReasons = FailureRecord::kKeptReasons;

private:
    // Whether h stands: a watch, a question, the running program, the 6D mouse, a move.
    bool StillLive(std::int16_t h) const;
    std::int32_t SyncAnswer(std::span<const LinkArg> args, Clock::time_point now);
    std::int32_t Abort(std::int16_t h);
    // What Init and Exit do to every job.
    void DropJobs();

    SimConfig m_cfg;
    SimVariables m_vars;
    SimMessageBuffer m_messages;
    SimProgram m_program;
    SimFileSystem m_fs;
    SimHostFolder m_host;
    SimLog m_log;

    // The engine's units; the desk keeps them for the families, some of which it names
    // before they are made.
    Timekeeper m_clock{m_cfg};
    Outbox m_outbox{m_cfg, m_log, m_clock};
    FailureRecord m_failures{m_log, m_clock};
    Handles m_handles;
    Jobs m_jobs;
    EngineDesk m_desk{m_cfg, World{m_vars, m_messages, m_program, m_fs, m_host, m_log},
                      Crew{m_clock, m_outbox, m_failures, m_handles, m_jobs, m_watches, m_msgs, m_mouse, m_variables, m_misc}};
    OpenModules m_modules{m_desk};
    StateFile m_state{m_desk};
    Watches m_watches{m_fs, m_modules, m_state};

    Files m_files{m_modules};
    Editor m_editor{m_modules};
    Volumes m_volumes{m_modules};
    Items m_items{m_modules};
    ItemExec m_itemExec{m_modules};
    ModuleCode m_moduleCode{m_modules};
    ModuleInfo m_moduleInfo{m_modules, m_watches};
    Log m_logFamily;

    // The controller's own units and the families over them; each answers through the desk.
    sim::Messages m_msgs{m_desk, m_jobs};
    Mouse m_mouse{m_desk, m_handles, m_jobs};
    Motion m_motion{m_handles, m_mouse};
    sim::KeySwitch m_keySwitch{m_desk};
    ProgramRun m_run{m_desk, m_msgs, m_handles};
    VariableFamily m_variables{m_desk, m_outbox, m_watches, m_keySwitch, m_run, m_mouse};
    ExecFamily m_exec{m_desk, m_jobs, m_outbox, m_msgs, m_mouse, m_keySwitch, m_variables};
    MiscFamily m_misc{m_desk, m_msgs, m_run, m_mouse, m_watches};
};

}  // namespace vantel::sim
