// The calls answered at once: the link's own, the fetches of what was posted, abort, the
// sessions' Init and Exit, and the answer to a program's question.

#include "sim/controller.h"

#include "link/bounds.h"
#include "link/init_args.h"
#include "sim/internal.h"

namespace vantel::sim {

std::int32_t SimController::Invoke(CallId id, std::span<const LinkArg> args, Clock::time_point now) {
    m_clock.Advance(now);
    if (const auto why = OversizedIn(id, args)) {
        for (const auto& a : args) ClearOut(a);
        NoteRefusal(id, FromUtf8(*why));
        return 0;
    }
    switch (id) {
        case CallId::Init: {
            const InitArgs init = ReadInitArgs(args);
            if (init.message == 0 || init.window == 0 || init.app.size() > kMaxText || init.robot.size() > kMaxText) return 0;
            DropJobs();
            m_outbox.Open(init.window, init.message, init.keyMessage);
            SwitchOn();
            return 1;
        }
        case CallId::Exit: {
            const bool wasOpen = m_outbox.IsOpen();
            DropJobs();
            m_outbox.Close();
            return wasOpen ? 1 : 0;
        }
        case CallId::GetRobots:
            for (const auto& a : args) ClearOut(a);
            if (!m_outbox.IsOpen()) return 0;
            Args<CallId::GetRobots>(args).robots = L"ARM_1";
            return 1;
        case CallId::CmdAbort: return Abort(Args<CallId::CmdAbort>(args).job);
        case CallId::WriteLogFile: {
            // The link's own log goes into the host folder, under the same confinement as UpLoad.
            if (!m_outbox.IsOpen()) return 0;
            std::wstring name = Args<CallId::WriteLogFile>(args).hostFile;
            if (name.empty()) name = L"vantel-link.log";
            const std::string text = m_log.TraceText();
            return m_host.Write(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), true) ? 1 : 0;
        }
        case CallId::GetLogOpt: return m_log.LogOpt();
        case CallId::SetLogOpt:
            m_log.SetLogOpt(Args<CallId::SetLogOpt>(args).options);
            return 1;
        case CallId::SyncAnswer: return SyncAnswer(args, now);
        default: break;
    }
    // The rest of the notification family fetches what a notification announced.
    if (id == CallId::PHGGet6DMouse && m_outbox.IsOpen()) {
        for (const auto& a : args) ClearOut(a);
        return m_mouse.FetchMouse(args);
    }
    if (FamilyOf(id) == CallFamily::Notifications) return m_outbox.Fetch(id, args);
    const auto index = static_cast<std::size_t>(id);
    if (kCallIsRequest[index]) {
        if (!m_outbox.IsOpen()) return 0;
        const std::int16_t h = m_desk.NextHandle();
        if (h == 0) return 0;
        Job job;
        job.handle = h;
        job.call = id;
        job.due = now + m_cfg.latency;
        job.in = InValues(args);
        m_handles.Hold(h);
        m_jobs.Start(std::move(job));
        m_failures.Trace(id, h);
        return h;
    }
    if (kIsResultCall[index]) {
        const std::int32_t ret = m_outbox.Fetch(id, args);
        m_failures.Trace(id, ret);
        return ret;
    }
    // Calls answered at once that the controller gives no behaviour of its own.
    for (const auto& a : args) ClearOut(a);
    return m_outbox.IsOpen() ? 1 : 0;
}

std::int32_t SimController::Abort(std::int16_t h) {
    if (!m_outbox.IsOpen() || h == 0) return 0;
    if (m_jobs.Abort(h) || m_watches.End(h)) {
        // ended without a word of its own
    } else if (h == m_run.RunHandle()) {
        m_run.HaltProgram();
    } else if (h == m_mouse.Handle()) {
        m_mouse.StopMouse();
    } else if (h == m_motion.MoveJob()) {
        m_motion.Stop(m_desk);
    } else {
        return 0;
    }
    m_handles.Release(h);
    m_outbox.PostRaw(h, ENotifyType::CommandAbort, h);
    return 1;
}

void SimController::DropJobs() {
    std::set<std::int16_t> standing;  // the controller's own go on
    for (const std::int16_t h : {m_run.RunHandle(), m_mouse.Handle(), m_motion.MoveJob()}) {
        if (h != 0) standing.insert(h);
    }
    m_watches.EndAll();
    m_jobs.DropAll();
    m_handles.KeepOnly(std::move(standing));
    m_outbox.Mail().Clear();
    m_mouse.ForgetUnread();
    // Module handles belong to the session: they close, and what was edited stays.
    m_modules.CloseAll();
    m_fs.TakeEvents();  // no watch is left to hear it
    m_motion.StopJog();
}

void SimController::DropJobs(const std::set<std::int16_t>& jobs) {
    m_watches.EndAll(jobs);
    m_jobs.Drop(jobs);
    for (const std::int16_t h : jobs) {
        m_outbox.Mail().Forget(h);
        if (!StillLive(h)) m_handles.Release(h);
    }
    if (m_modules.CloseOf(jobs)) m_watches.PostChanges(m_desk);  // the other sessions' watches hear of it
    m_motion.StopJog();
}

std::int32_t SimController::SyncAnswer(std::span<const LinkArg> args, Clock::time_point now) {
    if (!m_outbox.IsOpen()) return 0;
    const Args<CallId::SyncAnswer> given(args);
    const std::int16_t h = given.job;
    const std::uint32_t dialog = given.message;
    const int answer = given.answer;
    if (const auto answered = m_run.Answer(h, dialog, answer)) return *answered ? 1 : 0;
    return m_jobs.Answer(h, dialog, answer, now + m_cfg.latency) ? 1 : 0;
}

}  // namespace vantel::sim
