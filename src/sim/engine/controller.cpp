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
      m_mailbox(config.mailboxCount, config.mailboxBytes),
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
            m_mailbox.Forget(h);  // whatever an earlier job of this number left unread
            m_mouse.Forget(h);
            std::erase_if(m_reasons, [h](const auto& r) { return r.first == h; });
            return h;
        }
    }
    return 0;
}

std::uint64_t SimController::Stamp() {
    const std::uint64_t now = StampNow();
    if (m_cfg.fixedClockMs) ++m_stampCount;
    return now;
}

std::uint64_t SimController::StampNow() const {
    if (m_cfg.fixedClockMs) return CFileTime::FromUnixMillis(*m_cfg.fixedClockMs + static_cast<std::int64_t>(m_stampCount)).GetTime();
    return CFileTime::GetCurrentTime().GetTime();
}

bool SimController::PostRaw(std::int16_t h, ENotifyType type, std::int16_t job) {
    if (!m_open || m_window == 0) return false;
    if (m_log.TracesNotifications()) m_log.Trace(L"post " + std::to_wstring(h) + L" type " + std::to_wstring(static_cast<std::int32_t>(type)));
    m_posts.push_back({m_window, m_plexaMsg, static_cast<WPARAM>(static_cast<std::uint16_t>(h)), static_cast<LPARAM>(type), job});
    return true;
}

void SimController::Deliver(std::int16_t h, ENotifyType type, Payload p, std::int16_t job) {
    if (!m_open) return;  // nobody listens: nothing is kept either
    if (const auto dropped = m_mailbox.Keep(h, std::move(p), m_standing.count(h) != 0)) {
        m_log.AddOwn(Stamp(), L"Mailbox", L"", kLogMailboxFull, 2,
                     L"Unread notifications over " + std::to_wstring(m_cfg.mailboxCount) + L" or " +
                         std::to_wstring(m_cfg.mailboxBytes) + L" bytes: the oldest are dropped",
                     L"Dropped so far: " + std::to_wstring(*dropped));
    }
    PostRaw(h, type, job);
}

void SimController::Finish(std::int16_t h, std::vector<Out> outs) {
    Payload p;
    p.kind = Kind::Result;
    p.outs = std::move(outs);
    if (!ResultFits(h, p)) return;
    Deliver(h, ENotifyType::Result, std::move(p));
}

void SimController::NoteRefusal(CallId call, const std::wstring& why) {
    m_log.AddOwn(Stamp(), CallName(call), L"", kLogRefused, 2, why);
}

void SimController::NoteFailure(std::int16_t h, CallId call, const std::wstring& why) {
    // The record takes the time without moving the fixed clock on: what the job tells its
    // client reads the same whether or not the log was written on the way.
    m_log.AddOwn(StampNow(), CallName(call), L"", kLogRefused, 2, why);
    std::erase_if(m_reasons, [h](const auto& r) { return r.first == h; });
    // As much of it as the log keeps.
    m_reasons.emplace_back(h, why.substr(0, kMaxLogText));
    if (m_reasons.size() > kKeptReasons) m_reasons.pop_front();
}

std::wstring SimController::FailureReason(std::int16_t h) const {
    for (auto it = m_reasons.rbegin(); it != m_reasons.rend(); ++it) {
        if (it->first == h) return it->second;
    }
    return {};
}

bool SimController::ResultFits(std::int16_t h, const Payload& p) {
    // Measured as the result call would carry it: every answer must fit one message.
    std::size_t bytes = 0;
    std::wstring text = p.text;
    bytes += WireBytes(LinkArg{ArgType::Str, true, &text});
    for (const Out& o : p.outs) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, Stamped>) {
                    std::int32_t number = 0;  // a number's size does not depend on its value
                    bytes += WireBytes(LinkArg{ArgType::I32, true, &number});
                } else {
                    T copy = v;  // WireBytes reads through a mutable pointer
                    bytes += WireBytes(LinkArg{ArgTypeOf<T>::value, true, &copy});
                }
            },
            o);
    }
    if (bytes <= kMaxValueBytes) return true;
    Refuse(h, m_completingCall, L"The result takes " + std::to_wstring(bytes) + L" bytes; an answer carries at most " +
                                    std::to_wstring(kMaxValueBytes));
    return false;
}

bool SimController::StillLive(std::int16_t h) const {
    return m_standing.count(h) || m_askJobs.count(h) || (h != 0 && (h == m_run.RunHandle() || h == m_mouse.Handle())) ||
           (h != 0 && h == m_motion.MoveJob());
}

bool SimController::JobOpen(std::int16_t h) const {
    return StillLive(h) || std::any_of(m_pending.begin(), m_pending.end(), [h](const Job& j) { return j.handle == h; });
}

std::size_t SimController::MailboxSize() const { return m_mailbox.Count(); }

void SimController::ResultFirst(const std::function<void()>& act, const std::function<void()>& result) {
    std::vector<Post> before;
    before.swap(m_posts);
    act();
    std::vector<Post> setOff;
    setOff.swap(m_posts);
    m_posts = std::move(before);
    result();
    for (Post& p : setOff) m_posts.push_back(std::move(p));
}

std::vector<SimController::Post> SimController::TakePosts() {
    std::vector<Post> out;
    out.swap(m_posts);
    return out;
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

Outcome SimController::PostKey(std::int32_t key) {
    if (m_keyMsg == 0) return Outcome::Failed(L"No operator-key message: the link was initialised without one");
    if (m_open && m_window != 0) m_posts.push_back({m_window, m_keyMsg, static_cast<WPARAM>(key), 0});
    return {};
}

// ---------------------------------------------------------------------------------------
// The clock

std::size_t SimController::JobsInFlight() const {
    if (!m_open) return 0;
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
    m_now = now;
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
