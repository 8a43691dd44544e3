// The engine: calls in, handles, jobs completed on the clock and routed to their family,
// results and notifications out.

#include "sim/controller.h"

#include "link/bounds.h"
#include "sim/internal.h"

namespace vantel::sim {

namespace {
// The families whose jobs may change the file system: the watches hear of it after each.
constexpr std::array<bool, kCallFamilyCount> kChangesFiles = [] {
    std::array<bool, kCallFamilyCount> r{};
    for (const CallFamily f : {CallFamily::Files, CallFamily::Editor, CallFamily::Motion, CallFamily::Volumes, CallFamily::Items,
                               CallFamily::ItemExec, CallFamily::ModuleCode, CallFamily::ModuleInfo, CallFamily::Log}) {
        r[static_cast<std::size_t>(f)] = true;
    }
    return r;
}();

std::uint64_t FirstStamp(const SimConfig& c) {
    return c.fixedClockMs ? CFileTime::FromUnixMillis(*c.fixedClockMs).GetTime() : CFileTime::GetCurrentTime().GetTime();
}
}  // namespace

SimController::SimController(SimConfig config)
    : m_cfg(config),
      m_fs(FirstStamp(config)),
      m_host(config.hostDir.empty() ? SimHostFolder::DefaultRoot() : config.hostDir),
      m_log(L"CELL_07") {
    m_vars.Put(L"$AXIS_ACT", L"{A1 0.0, A2 -90.0, A3 90.0, A4 0.0, A5 0.0, A6 0.0}");
    m_vars.Put(L"$INSTALL", L"FALSE");
    m_state.LoadState();
    for (const auto& p : m_program.Catalogue()) m_vars.Put(p.name + L":CYCLES", L"0");
    m_vars.Put(L"SORT_PARTS:CHOICE", L"\"\"");

    // Families of no requests never get a job; the rest of the miscellany is Misc.
    m_families.fill(&m_misc);
    const std::pair<CallFamily, Family*> families[] = {
        {CallFamily::Motion, &m_motion},       {CallFamily::Program, &m_run},        {CallFamily::Variables, &m_variables},
        {CallFamily::Exec, &m_exec},           {CallFamily::Files, &m_files},        {CallFamily::Editor, &m_editor},
        {CallFamily::Volumes, &m_volumes},     {CallFamily::Items, &m_items},        {CallFamily::ItemExec, &m_itemExec},
        {CallFamily::ModuleCode, &m_moduleCode}, {CallFamily::ModuleInfo, &m_moduleInfo}, {CallFamily::Log, &m_logFamily}};
    for (const auto& [family, handler] : families) Register(family, *handler);
}

void SimController::Register(CallFamily family, Family& handler) { m_families[static_cast<std::size_t>(family)] = &handler; }

// ---------------------------------------------------------------------------------------
// Handles, posts, results

std::int16_t SimController::NextHandle() {
    for (int tries = 0; tries < 0x7FFF; ++tries) {
        m_nextHandle = m_nextHandle >= 0x7FFF ? 1 : m_nextHandle + 1;
        const auto h = static_cast<std::int16_t>(m_nextHandle);
        if (!m_live.count(h)) {
            m_outbox.Mail().Forget(h);  // whatever an earlier job of this number left unread
            m_mouse.Forget(h);
            m_failures.Forget(h);
            return h;
        }
    }
    return 0;
}

void SimController::Finish(std::int16_t h, std::vector<Out> outs) {
    Payload p;
    p.kind = Kind::Result;
    p.outs = std::move(outs);
    if (const auto bytes = OversizedResult(p)) {
        return Refuse(h, m_completingCall, L"The result takes " + std::to_wstring(*bytes) + L" bytes; an answer carries at most " +
                                               std::to_wstring(kMaxValueBytes));
    }
    Notify(h, ENotifyType::Result, std::move(p));
}

bool SimController::StillLive(std::int16_t h) const {
    return m_standing.count(h) || m_askJobs.count(h) || (h != 0 && (h == m_run.RunHandle() || h == m_mouse.Handle())) ||
           (h != 0 && h == m_motion.MoveJob());
}

bool SimController::JobOpen(std::int16_t h) const {
    return StillLive(h) || std::any_of(m_pending.begin(), m_pending.end(), [h](const Job& j) { return j.handle == h; });
}

void SimController::SetState(const std::wstring& key, std::wstring value) {
    const std::wstring k = Upper(key);
    if (m_vars.Show(k) == value) return;
    m_vars.Put(k, std::move(value));
    m_variables.Changed(k);
}

void SimController::Ask(const Job& job, std::uint32_t dialog) {
    m_asking[job.handle] = dialog;
    m_askJobs[job.handle] = job;
}

// ---------------------------------------------------------------------------------------
// The clock

std::size_t SimController::JobsInFlight() const {
    if (!m_outbox.IsOpen()) return 0;
    return m_pending.size() + (m_misc.Powered() && m_run.ProgramAdvancing() ? 1 : 0) + (m_motion.MoveJob() != 0 ? 1 : 0);
}

std::optional<Clock::time_point> SimController::NextDue() const {
    std::optional<Clock::time_point> due;
    const auto consider = [&](Clock::time_point t) {
        if (!due || t < *due) due = t;
    };
    if (!m_pending.empty()) consider(m_pending.front().due);
    if (m_misc.Powered() && m_run.ProgramAdvancing()) consider(m_run.NextStep());
    if (m_mouse.Handle() != 0 && m_cfg.mousePeriod.count() > 0) consider(m_mouse.next);
    if (const auto motion = m_motion.Due(m_cfg)) consider(*motion);
    return due;
}

void SimController::Tick(Clock::time_point now) {
    m_clock.Advance(now);
    while (!m_pending.empty() && m_pending.front().due <= now) {
        Job job = std::move(m_pending.front());
        m_pending.pop_front();
        m_completing = job.handle;
        m_completingCall = job.call;
        Complete(job);
        m_completing = 0;
        if (!StillLive(job.handle)) m_live.erase(job.handle);
    }
    if (m_misc.Powered() && m_run.ProgramAdvancing() && now >= m_run.NextStep()) m_run.StepProgram();
    if (m_mouse.Handle() != 0 && m_cfg.mousePeriod.count() > 0 && now >= m_mouse.next) {
        m_mouse.WanderingReading();
        m_mouse.next = now + m_cfg.mousePeriod;
    }
    if (const auto motion = m_motion.Due(m_cfg); motion && now >= *motion) m_motion.Step(*this);
}

// ---------------------------------------------------------------------------------------
// Jobs

void SimController::Complete(Job& job) {
    if (!m_misc.Powered()) return Refuse(job, L"The controller is switched off: a new Init switches it on");
    const CallFamily family = FamilyOf(job.call);
    m_families[static_cast<std::size_t>(family)]->Complete(job, *this);
    if (kChangesFiles[static_cast<std::size_t>(family)]) PostChanges();
}

}  // namespace vantel::sim
