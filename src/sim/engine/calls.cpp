// The calls answered at once: the link's own, the fetches of what was posted, abort, the
// sessions' Init and Exit, and the answer to a program's question.

#include "sim/controller.h"

#include "link/bounds.h"
#include "link/init_args.h"
#include "sim/internal.h"

namespace vantel::sim {

namespace {
void PutOut(const LinkArg& a, const Out& v) {
    std::visit([&](const auto& x) { PutAs(a, x); }, v);
}
}  // namespace

std::int32_t SimController::Invoke(CallId id, std::span<const LinkArg> args, Clock::time_point now) {
    m_now = now;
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
            m_open = true;
            m_window = init.window;
            m_plexaMsg = init.message;
            m_keyMsg = init.keyMessage;
            SwitchOn();
            return 1;
        }
        case CallId::Exit: {
            const bool wasOpen = m_open;
            DropJobs();
            m_open = false;
            return wasOpen ? 1 : 0;
        }
        case CallId::GetRobots:
            for (const auto& a : args) ClearOut(a);
            if (!m_open) return 0;
            Args<CallId::GetRobots>(args).robots = L"ARM_1";
            return 1;
        case CallId::CmdAbort: return Abort(Args<CallId::CmdAbort>(args).job);
        case CallId::WriteLogFile: {
            // The link's own log goes into the host folder, under the same confinement as UpLoad.
            if (!m_open) return 0;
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
    if (FamilyOf(id) == CallFamily::Notifications) return Fetch(id, args);
    const auto index = static_cast<std::size_t>(id);
    if (kCallIsRequest[index]) {
        if (!m_open) return 0;
        const std::int16_t h = NextHandle();
        if (h == 0) return 0;
        Job job;
        job.handle = h;
        job.call = id;
        job.due = now + m_cfg.latency;
        job.in = InValues(args);
        m_live.insert(h);
        m_pending.push_back(std::move(job));
        Trace(id, h);
        return h;
    }
    if (kIsResultCall[index]) {
        const std::int32_t ret = Fetch(id, args);
        Trace(id, ret);
        return ret;
    }
    // Calls answered at once that the controller gives no behaviour of its own.
    for (const auto& a : args) ClearOut(a);
    return m_open ? 1 : 0;
}

std::int32_t SimController::Fetch(CallId id, std::span<const LinkArg> args) {
    for (const auto& a : args) ClearOut(a);
    if (!m_open) return 0;
    Kind kind = Kind::Result;
    switch (id) {
        case CallId::GetSyncAddMessage: kind = Kind::SyncMsg; break;
        case CallId::GetAsyncAddMessage: kind = Kind::AsyncMsg; break;
        case CallId::GetAsyncSubMessage: kind = Kind::SubMsg; break;
        case CallId::GetAsyncConfirm: kind = Kind::Confirm; break;
        case CallId::GetAsyncAddDialog: kind = Kind::AsyncDialog; break;
        case CallId::GetAsyncAnswer: kind = Kind::Answer; break;
        case CallId::GetSyncAddDialog: kind = Kind::SyncDialog; break;
        case CallId::PHGGet6DMouse: return m_mouse.FetchMouse(args);
        case CallId::KeySwitchResult: kind = Kind::Key; break;
        case CallId::GetProgressInfo: kind = Kind::Progress; break;
        default: break;
    }
    const std::int16_t h = JobOf(id, args);
    const std::optional<Payload> taken = m_mailbox.Take(h, kind);
    if (!taken) return 0;
    const Payload& p = *taken;

    const SimMessage& m = p.msg;
    switch (kind) {
        case Kind::Result: {
            std::size_t next = 0;
            for (std::size_t i = 1; i < args.size() && next < p.outs.size(); ++i) {
                if (args[i].out) PutOut(args[i], p.outs[next++]);
            }
            return p.ret;
        }
        case Kind::SyncMsg:
        case Kind::AsyncMsg:
        case Kind::AsyncDialog:
        case Kind::SyncDialog:
            SetOut(args, 1, ArgType::Time, CFileTime(m.stamp));
            SetOut(args, 2, ArgType::U32, m.handle);
            SetOut(args, 3, ArgType::Enum, static_cast<std::int32_t>(m.kind));
            SetOut(args, 4, ArgType::U32, m.number);
            SetOut(args, 5, ArgType::Str, m.text1);
            SetOut(args, 6, ArgType::Str, m.text2);
            SetOut(args, 7, ArgType::Str, m.text3);
            if (kind == Kind::AsyncDialog || kind == Kind::SyncDialog) {
                SetOut(args, 10, ArgType::StrArray, StringArray(m.answers));
                SetOut(args, 11, ArgType::BoolArray, BoolArray(m.answers.size(), true));
            }
            return 1;
        case Kind::SubMsg:
            SetOut(args, 1, ArgType::Time, CFileTime(m.stamp));
            SetOut(args, 2, ArgType::U32, m.handle);
            return 1;
        case Kind::Confirm: SetOut(args, 1, ArgType::U32, m.handle); return 1;
        case Kind::Answer:
            SetOut(args, 1, ArgType::U32, m.handle);
            SetOut(args, 2, ArgType::I16, p.values[0]);
            return 1;
        case Kind::Key: SetOut(args, 1, ArgType::I16, p.values[0]); return 1;
        case Kind::Progress:
            SetOut(args, 1, ArgType::I16, p.values[0]);
            SetOut(args, 2, ArgType::Str, p.text);
            return 1;
    }
    return 0;
}

std::int32_t SimController::Abort(std::int16_t h) {
    if (!m_open || h == 0) return 0;
    const auto pending = std::find_if(m_pending.begin(), m_pending.end(), [&](const Job& j) { return j.handle == h; });
    if (pending != m_pending.end()) {
        m_pending.erase(pending);
    } else if (m_standing.erase(h) || m_askJobs.erase(h)) {
        m_asking.erase(h);
    } else if (h == m_run.RunHandle()) {
        m_run.HaltProgram();
    } else if (h == m_mouse.Handle()) {
        m_mouse.StopMouse();
    } else if (h == m_motion.MoveJob()) {
        m_motion.Stop(*this);
    } else {
        return 0;
    }
    m_live.erase(h);
    PostRaw(h, ENotifyType::CommandAbort);
    return 1;
}

void SimController::DropJobs() {
    m_pending.clear();
    m_standing.clear();
    m_askJobs.clear();
    m_asking.clear();
    m_mailbox.Clear();
    m_mouse.ForgetUnread();
    m_live.clear();
    if (m_run.RunHandle()) m_live.insert(m_run.RunHandle());
    if (m_mouse.Handle()) m_live.insert(m_mouse.Handle());
    if (m_motion.MoveJob()) m_live.insert(m_motion.MoveJob());
    // Module handles belong to the session: they close, and what was edited stays.
    m_modules.CloseAll();
    m_fs.TakeEvents();  // no watch is left to hear it
    m_motion.StopJog();
}

void SimController::DropJobs(const std::set<std::int16_t>& jobs) {
    const auto mine = [&](std::int16_t h) { return jobs.count(h) != 0; };
    std::erase_if(m_pending, [&](const Job& j) { return mine(j.handle); });
    std::erase_if(m_standing, [&](const auto& s) { return mine(s.first); });
    std::erase_if(m_askJobs, [&](const auto& a) { return mine(a.first); });
    std::erase_if(m_asking, [&](const auto& a) { return mine(a.first); });
    for (const std::int16_t h : jobs) {
        m_mailbox.Forget(h);
        if (!StillLive(h)) m_live.erase(h);
    }
    if (m_modules.CloseOf(jobs)) PostChanges();  // the other sessions' watches hear of it
    m_motion.StopJog();
}

void SimController::Trace(CallId id, std::int32_t ret) {
    if (!m_log.TracesCalls()) return;
    m_log.Trace(CallName(id) + L" -> " + std::to_wstring(ret));
}

void SimController::SwitchOn() { m_misc.SwitchOn(); }

std::int32_t SimController::SyncAnswer(std::span<const LinkArg> args, Clock::time_point now) {
    if (!m_open) return 0;
    const Args<CallId::SyncAnswer> given(args);
    const std::int16_t h = given.job;
    const std::uint32_t dialog = given.message;
    const int answer = given.answer;
    if (const auto answered = m_run.Answer(h, dialog, answer)) return *answered ? 1 : 0;
    const auto asking = m_asking.find(h);
    if (asking == m_asking.end() || asking->second != dialog) return 0;
    Job job = std::move(m_askJobs.at(h));
    if (answer < 0 || static_cast<std::size_t>(answer) >= job.answers.size()) {
        m_askJobs[h] = std::move(job);
        return 0;
    }
    m_asking.erase(asking);
    m_askJobs.erase(h);
    job.answer = answer;
    job.due = now + m_cfg.latency;
    m_pending.push_back(std::move(job));
    return 1;
}

}  // namespace vantel::sim
