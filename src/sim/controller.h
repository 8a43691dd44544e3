// The simulated controller behind the link: jobs, their results and the controller's own
// events, on a clock that the caller supplies. Single-threaded; SimLink (embedded.cpp) adds
// the worker thread and the lock, tests drive it directly. The engine (engine/: calls, jobs,
// routing, mailbox, watches) owns the controller's own units (messages, mouse, key switch,
// state file) and the request families (requests/, one per family mark, each with the state
// only it uses); each job goes to the Family registered under its call's family mark.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "link/plexa.h"
#include "sim/config.h"
#include "sim/engine/clock.h"
#include "sim/engine/failures.h"
#include "sim/engine/family.h"
#include "sim/engine/job.h"
#include "sim/engine/key_switch.h"
#include "sim/engine/mailbox.h"
#include "sim/engine/messages.h"
#include "sim/engine/mouse.h"
#include "sim/engine/outbox.h"
#include "sim/engine/state.h"
#include "sim/model/module_language.h"
#include "sim/model/exec_language.h"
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

class SimController final : private Desk {
public:
    // A post's job when it is the controller's own.
    static constexpr std::int16_t kEveryone = Desk::kEveryone;
    using Post = Outbox::Post;

    explicit SimController(SimConfig config);
    // Its families answer through it.
    SimController(const SimController&) = delete;
    SimController& operator=(const SimController&) = delete;

    // Jobs of that family go to handler from now on, in place of the controller's own.
    void Register(CallFamily family, Family& handler);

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
    void SwitchOn();

    // For tests.
    const SimVariables& Variables() const override { return m_vars; }
    const SimMessageBuffer& Messages() const { return m_messages; }
    const SimProgram& Program() const override { return m_program; }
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
    std::int16_t NextHandle() override;
    std::uint64_t Stamp() override { return m_clock.Stamp(); }
    bool PostRaw(std::int16_t h, ENotifyType type, std::int16_t job) override { return m_outbox.PostRaw(h, type, job); }
    using Desk::Notify;
    void Notify(std::int16_t h, ENotifyType type, Payload p, std::int16_t job) override {
        m_outbox.Deliver(h, type, std::move(p), job, m_standing.count(h) != 0);
    }
    // A job fails only through Refuse, which says why.
    void Finish(std::int16_t h, std::vector<Out> outs = {}) override;
    void ResultFirst(const std::function<void()>& act, const std::function<void()>& result) override {
        m_outbox.ResultFirst(act, result);
    }
    bool StillLive(std::int16_t h) const;

    void Complete(Job& job) override;

    // Refusals and watches (engine/watches.cpp).
    // Every failure of a job goes through these: the log says why, and so does FailureReason.
    // The job fails (result 0)...
    void Refuse(std::int16_t h, CallId call, const std::wstring& why);
    void Refuse(const Job& job, const std::wstring& why) override { Refuse(job.handle, job.call, why); }
    void RefuseWithMessage(const Job& job, const std::wstring& why, std::uint32_t number) override;
    void PostChanges();
    void Watching(std::int16_t h, CallId call, Watch watch, const std::wstring& target, std::uint32_t mask,
                  std::int64_t flags) override;

    void SetState(const std::wstring& key, std::wstring value) override;  // unchecked, notifies on change
    std::int16_t Completing() const override { return m_completing; }
    std::map<std::int16_t, Standing>& Watches() override { return m_standing; }
    void Ask(const Job& job, std::uint32_t dialog) override;
    Outcome PostKey(std::int32_t key) override { return m_outbox.PostKey(key); }
    void Release(std::int16_t h) override { m_live.erase(h); }
    void Hold(std::int16_t h) override { m_live.insert(h); }
    void SwitchMouse(bool on) override { on ? m_mouse.StartMouse() : m_mouse.StopMouse(); }
    Clock::time_point Now() const override { return m_clock.Now(); }
    const SimConfig& Config() const override { return m_cfg; }
    World Model() override { return {m_vars, m_messages, m_program, m_fs, m_host, m_log}; }

    std::int32_t SyncAnswer(std::span<const LinkArg> args, Clock::time_point now);
    std::int32_t Abort(std::int16_t h);
    void DropJobs();

    std::array<Family*, kCallFamilyCount> m_families{};

    SimConfig m_cfg;
    SimVariables m_vars;
    SimMessageBuffer m_messages;
    SimProgram m_program;
    SimFileSystem m_fs;
    SimHostFolder m_host;
    SimLog m_log;

    Timekeeper m_clock{m_cfg};
    Outbox m_outbox{m_cfg, m_log, m_clock};
    FailureRecord m_failures{m_log, m_clock};

    std::set<std::int16_t> m_live;  // handles no new job may take
    int m_nextHandle = 0;
    std::deque<Job> m_pending;                 // first result still due, in start order
    std::map<std::int16_t, Standing> m_standing;
    std::map<std::int16_t, std::uint32_t> m_asking;  // EditExec jobs waiting for SyncAnswer
    std::map<std::int16_t, Job> m_askJobs;
    std::int16_t m_completing = 0;  // the job Tick is completing, while it does
    CallId m_completingCall{};      // and its request (kept after: a standing job's later results)

    OpenModules m_modules{*this};
    Files m_files{m_modules};
    Editor m_editor{m_modules};
    Volumes m_volumes{m_modules};
    Items m_items{m_modules};
    ItemExec m_itemExec{m_modules};
    ModuleCode m_moduleCode{m_modules};
    ModuleInfo m_moduleInfo{m_modules};
    Log m_logFamily;

    Motion m_motion;
    // The controller's own units and the families over them; each answers through the desk.
    sim::Messages m_msgs{*this};
    Mouse m_mouse{*this};
    sim::KeySwitch m_keySwitch{*this};
    StateFile m_state{*this};
    ProgramRun m_run{*this, m_msgs};
    VariableFamily m_variables{*this, m_keySwitch, m_run, m_mouse};
    ExecFamily m_exec{*this, m_msgs, m_mouse, m_keySwitch, m_variables};
    MiscFamily m_misc{*this, m_msgs, m_run, m_mouse};
};

}  // namespace vantel::sim
