// The controller: calls in, jobs completed on the clock and handed to the desk, the
// controller's own program, mouse and motion stepped.

#include "sim/controller.h"

#include "sim/internal.h"

namespace vantel::sim {

namespace {
// Picks the stamp m_fs starts from by the same rule as Timekeeper::StampNow: the fixed start when
// fixedClockMs is set, otherwise the current time.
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
    for (std::size_t f = 0; f < kCallFamilyCount; ++f) Register(static_cast<CallFamily>(f), m_misc);
    // Each family was first given m_misc just above; these pairs then replace it for their own
    // family.
    const std::pair<CallFamily, Family*> families[] = {
        {CallFamily::Motion, &m_motion},       {CallFamily::Program, &m_run},        {CallFamily::Variables, &m_variables},
        {CallFamily::Exec, &m_exec},           {CallFamily::Files, &m_files},        {CallFamily::Editor, &m_editor},
        {CallFamily::Volumes, &m_volumes},     {CallFamily::Items, &m_items},        {CallFamily::ItemExec, &m_itemExec},
        {CallFamily::ModuleCode, &m_moduleCode}, {CallFamily::ModuleInfo, &m_moduleInfo}, {CallFamily::Log, &m_logFamily}};
    for (const auto& [family, handler] : families) Register(family, *handler);
}

// A handle stays live while a watch stands on it, a job waits on an answer, or the program run,
// mouse or move owns it. The h != 0 checks stop handle 0 from matching an idle unit whose handle
// is 0.
bool SimController::StillLive(std::int16_t h) const {
    return m_watches.Stands(h) || m_jobs.Asking(h) || (h != 0 && (h == m_run.RunHandle() || h == m_mouse.Handle())) ||
           (h != 0 && h == m_motion.MoveJob());
}

// Also counts jobs that are still waiting for their due time.
bool SimController::JobOpen(std::int16_t h) const { return StillLive(h) || m_jobs.Pending(h); }

// Zero when no session is open. Otherwise pending jobs, plus one for an advancing program on a
// powered controller, plus one for a running move: two pending jobs and a move give 3.
std::size_t SimController::JobsInFlight() const {
    if (!m_outbox.IsOpen()) return 0;
    return m_jobs.PendingCount() + (m_misc.Powered() && m_run.ProgramAdvancing() ? 1 : 0) + (m_motion.MoveJob() != 0 ? 1 : 0);
}

// Returns the earliest of the units' times, or nullopt when nothing is scheduled. The mouse counts
// only with a positive period.
std::optional<Clock::time_point> SimController::NextDue() const {
    std::optional<Clock::time_point> due;
    const auto consider = [&](Clock::time_point t) {
        if (!due || t < *due) due = t;
    };
    if (const auto job = m_jobs.NextDue()) consider(*job);
    if (m_misc.Powered() && m_run.ProgramAdvancing()) consider(m_run.NextStep());
    if (m_mouse.Handle() != 0 && m_cfg.mousePeriod.count() > 0) consider(m_mouse.next);
    if (const auto motion = m_motion.Due(m_cfg)) consider(*motion);
    return due;
}

void SimController::Tick(Clock::time_point now) {
    m_clock.Advance(now);
    // Loops until TakeDue finds nothing due by now, so several jobs due in the same tick all
    // complete here.
    while (std::optional<Job> job = m_jobs.TakeDue(now)) {
        m_desk.Complete(*job);
        m_jobs.Completed();
        // Releases the handle only when nothing else still holds it, such as a watch the job left
        // standing.
        if (!StillLive(job->handle)) m_handles.Release(job->handle);
    }
    if (m_misc.Powered() && m_run.ProgramAdvancing() && now >= m_run.NextStep()) m_run.StepProgram();
    if (m_mouse.Handle() != 0 && m_cfg.mousePeriod.count() > 0 && now >= m_mouse.next) {
        m_mouse.WanderingReading();
        // Schedules the next reading from now, not from the missed time, so a late tick gives one
        // reading rather than a burst.
        m_mouse.next = now + m_cfg.mousePeriod;
    }
    if (const auto motion = m_motion.Due(m_cfg); motion && now >= *motion) m_motion.Step(m_desk);
}

}  // namespace vantel::sim
