/*
 * Serves many client sessions from one simulated controller that is opened once, with the daemon's
 * own window and message numbers. Every public call takes m_mutex. Dispatch handles each session's
 * Init and Exit itself and records which session owns each job handle, so a session only reaches
 * its own jobs. Route turns the controller's posts into Notes queued for each session: key posts
 * go to every open session, posts for everyone become a Shared entry whose first fetch is replayed
 * to the rest, and a job's last result is fetched at once and kept until the client reads or
 * acknowledges it. Ending a session drops its jobs and bookkeeping under the lock; the driver is
 * woken only after the lock is released.
 */
#include "controller/shared_controller.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>
#include <utility>

#include "link/call_view.h"
#include "link/init_args.h"
#include "platform/text.h"
#include "service/wire.h"

namespace vantel::controller {

using link::CallFamily;
using link::CallId;
using link::LinkArg;
namespace sim = vantel::sim;

namespace {

// The window and message numbers the daemon opens the controller with; what a session's
// client registered for itself stays on its side of the wire.
constexpr HWND kWindow = 1;
// Route tells key posts from link posts by comparing msg with kKeyMsg, so these two numbers must
// differ.
constexpr UINT kPlexaMsg = 1;
constexpr UINT kKeyMsg = 2;

// Indexes a table by the call's enum value, so call must lie within link::kCallIsRequest.
constexpr bool IsRequest(CallId call) { return link::kCallIsRequest[static_cast<std::size_t>(call)]; }

constexpr bool IsResultCall(CallId call) { return link::KindOf(call) == link::CallKind::Result; }

// Calls about a job: their first argument is its handle.
constexpr bool TakesHandle(CallId call) {
    // Result calls are counted here too, so AnswerKept and the ownership check cover them as well.
    return call == CallId::CmdAbort || link::FamilyOf(call) == CallFamily::Notifications || IsResultCall(call);
}

// Calls that take what a notification announced.
constexpr bool Fetches(CallId call) { return TakesHandle(call) && call != CallId::CmdAbort && call != CallId::SyncAnswer; }

// Each word is one random_device draw printed as 8 hex digits: words = 4 gives 32 characters.
std::string RandomHex(std::size_t words) {
    std::random_device device;
    std::string out;
    for (std::size_t i = 0; i < words; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
        out += part;
    }
    return out;
}


}  // namespace

namespace {

// The controller's own bound on unread payloads stays above the service's, which ends the
// greediest session first; the controller only drops what slips past between two checks.
sim::SimConfig Bounded(sim::SimConfig config, const Limits& limits) {
    // The controller's mailbox bound is the smaller of its configured one and twice the service's.
    // For example, unreadBytes = 1 MiB caps mailboxBytes at 2 MiB unless the configuration is
    // already lower.
    config.mailboxBytes = std::min(config.mailboxBytes, 2 * limits.unreadBytes);
    config.mailboxCount = std::min(config.mailboxCount, 2 * limits.unreadTotal);
    return config;
}

}  // namespace

SharedController::SharedController(const sim::SimConfig& config, Faults faults, Log log, Limits limits)
    : m_sim(Bounded(config, limits)), m_faults(faults), m_log(std::move(log)), m_limits(limits), m_random(std::random_device{}()) {
    // The controller gets this one Init only; a session's own Init is handled by InitSession,
    // which never calls the controller's Init.
    const link::InitArgList init({L"vantel-controller", {}, kPlexaMsg, kWindow, 223, kKeyMsg});
    m_sim.Invoke(CallId::Init, init.Args(), sim::Clock::now());
    // The driver is built last because it shares m_mutex and m_sim and calls Route on this object.
    m_driver.emplace(m_mutex, m_sim, [this] { Route(); });
}

// The driver goes first, before the members its thread uses are destroyed.
SharedController::~SharedController() { m_driver.reset(); }

// Refused once EndAll has set m_closed. The total bound is checked before the per-peer bound, so
// with both reached the refusal names --max-sessions.
Expected<std::string> SharedController::Open(const std::string& client, const std::string& peer) {
    std::lock_guard lock(m_mutex);
    if (!m_closed.empty()) return Outcome::Failed(m_closed);
    // Peers are compared by their exact text, as DescribePeer produced it.
    const std::size_t ofPeer = std::count_if(m_sessions.begin(), m_sessions.end(), [&](const auto& e) { return e.second->peer == peer; });
    std::string refusal;
    if (m_sessions.size() >= m_limits.sessions) {
        refusal = "this controller serves at most " + std::to_string(m_limits.sessions) + " sessions at once (--max-sessions)";
    } else if (ofPeer >= m_limits.peerSessions) {
        refusal = "this controller serves at most " + std::to_string(m_limits.peerSessions) + " sessions at once to " + peer +
                  " (--max-peer-sessions)";
    }
    if (!refusal.empty()) {
        m_log("refused " + client + ": " + refusal, Priority::Warning);
        return Outcome::Failed(std::move(refusal));
    }
    auto s = std::make_shared<Session>();
    s->opened = std::chrono::steady_clock::now();
    s->number = ++m_nextNumber;
    // The counter keeps ids unique within one run; the random suffix means an id cannot be derived
    // from the session number alone, e.g. "7-" followed by 32 hex digits.
    s->id = std::to_string(s->number) + "-" + RandomHex(4);
    s->peer = peer;
    m_sessions[s->id] = s;
    m_log("session " + std::to_string(s->number) + " opened by " + client, Priority::Info);
    return s->id;
}

// Ends every session not attached within the grace period since Open, as a bound. Returns the
// earliest due time among the unattached sessions still waiting, or nullopt when there are none.
std::optional<std::chrono::steady_clock::time_point> SharedController::EndStale(std::chrono::steady_clock::time_point now) {
    std::optional<std::chrono::steady_clock::time_point> next;
    {
        std::lock_guard lock(m_mutex);
        std::vector<Session*> stale;
        for (auto& [id, s] : m_sessions) {
            if (s->attached) continue;
            const auto due = s->opened + m_limits.grace;
            if (due <= now) {
                stale.push_back(s.get());
            } else if (!next || due < *next) {
                next = due;
            }
        }
        if (stale.empty()) return next;
        const std::string why =
            fmt::format("its client did not ask for its notifications within {:g} s (--grace)", m_limits.grace.count() / 1000.0);
        // With bound = true, EndLocked drops their queued notes at once.
        for (Session* s : stale) EndLocked(*s, why, true);  // a bound: the grace period
        Route();
    }
    // Woken outside the lock, as in End, Call and Stream::End.
    m_driver->Wake();
    return next;
}

void SharedController::NoteRefusal(CallId call, const std::string& why) {
    std::lock_guard lock(m_mutex);
    m_sim.NoteRefusal(call, FromUtf8(why));
}

// Returns false for an id that is unknown or already ended.
bool SharedController::End(const std::string& id, const std::string& why) {
    {
        std::lock_guard lock(m_mutex);
        Session* s = Find(id);
        if (s == nullptr) return false;
        EndLocked(*s, why);
        Route();
    }
    m_driver->Wake();
    return true;
}

// m_closed is set first so that every Open after this is refused. Each loop pass takes begin()
// again because EndLocked erases the session it ends.
void SharedController::EndAll(const std::string& why) {
    std::lock_guard lock(m_mutex);
    m_closed = why;
    while (!m_sessions.empty()) EndLocked(*m_sessions.begin()->second, why);
    Route();
}

// Returns nullopt for an unknown session. taken holds the sequence numbers the client
// acknowledges; kept results with those numbers are dropped before the call runs.
std::optional<std::int32_t> SharedController::Call(const std::string& id, CallId call, std::span<const LinkArg> args,
                                                   std::span<const std::uint64_t> taken) {
    std::int32_t ret = 0;
    bool sooner = false;
    {
        std::lock_guard lock(m_mutex);
        Session* s = Find(id);
        if (s == nullptr) return std::nullopt;
        const auto wasDue = m_sim.NextDue();
        if (!taken.empty() && !s->kept.empty()) {
            // Sorted once: a client may name many, the session keeps few.
            std::vector<std::uint64_t> seqs(taken.begin(), taken.end());
            std::sort(seqs.begin(), seqs.end());
            // next is saved first because ForgetKept erases the current element.
            for (auto it = s->kept.begin(); it != s->kept.end();) {
                const auto next = std::next(it);
                if (std::binary_search(seqs.begin(), seqs.end(), it->second.seq)) ForgetKept(*s, it);
                it = next;
            }
        }
        ret = Dispatch(*s, call, args);
        // What the call made due at once is done before it is answered, not a thread later.
        if (const auto due = m_sim.NextDue(); due && *due <= sim::Clock::now()) m_sim.Tick(sim::Clock::now());
        // The counter only advances while the fault is set. With disconnectAfter = 3, the third
        // call is still dispatched and answered, and then the session is ended.
        const bool drop = m_faults.disconnectAfter != 0 && ++s->calls >= m_faults.disconnectAfter;
        Route();
        // Found again because Route may already have ended and erased the session, which would
        // leave s dangling.
        if (drop && (s = Find(id)) != nullptr) {
            EndLocked(*s, "dropped after " + std::to_string(m_faults.disconnectAfter) + " calls (fault disconnect-after)");
            Route();
        }
        // The driver sleeps until what was due before: it need only hear of something sooner.
        const auto due = m_sim.NextDue();
        // Example: nothing due before and something due now, or due at 5 against an earlier 8,
        // both wake the driver; a later or equal due time does not.
        sooner = due && (!wasDue || *due < *wasDue);
    }
    if (sooner) m_driver->Wake();
    return ret;
}

// The count of jobs in flight is the whole controller's; only lastSeq belongs to the session.
std::optional<SharedController::InFlight> SharedController::Flight(const std::string& id) const {
    std::lock_guard lock(m_mutex);
    const Session* s = Find(id);
    if (s == nullptr) return std::nullopt;
    return InFlight{m_sim.JobsInFlight(), s->lastSeq};
}

// A session is attached at most once; a second attempt gets nullopt. The sink is woken when notes
// are already waiting so the stream drains them.
std::optional<SharedController::Stream> SharedController::Attach(const std::string& id, Sink& sink) {
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end() || it->second->attached) return std::nullopt;
    it->second->attached = true;
    it->second->sink = &sink;
    if (!it->second->notes.empty()) sink.Wake();
    return Stream(*this, it->second);
}

// m_ended holds only the last 256 endings; an older or unknown id gets an empty string.
std::string SharedController::WhyEnded(const std::string& id) const {
    std::lock_guard lock(m_mutex);
    for (const auto& [ended, why] : m_ended) {
        if (ended == id) return why;
    }
    return {};
}

std::size_t SharedController::Sessions() const {
    std::lock_guard lock(m_mutex);
    return m_sessions.size();
}

std::size_t SharedController::Unread() const {
    std::lock_guard lock(m_mutex);
    return m_sim.Mail().Count();
}

// Queued notes are handed out before the ending, so a session ended without a bound still delivers
// what it kept. An empty Taken means nothing yet.
SharedController::Stream::Taken SharedController::Stream::Take() {
    std::lock_guard lock(m_owner->m_mutex);
    Session& s = *m_session;
    if (!s.notes.empty()) {
        Taken taken{.got = Got::Note, .note = std::move(s.notes.front())};
        s.notes.pop_front();
        --m_owner->m_queued;
        return taken;
    }
    if (s.ended) return {.got = Got::Ended, .why = s.why, .bound = s.bound};
    return {};
}

// Each note costs 64 bytes plus its failure text plus its result's size. Example: with bytes = 200
// and notes of 100 and 120, the first is taken and the second (220 > 200) stops the loop. A first
// note above the budget leaves the result empty.
std::vector<Note> SharedController::TakeNotes(const std::string& id, std::size_t bytes) {
    std::lock_guard lock(m_mutex);
    std::vector<Note> taken;
    Session* s = Find(id);
    if (s == nullptr) return taken;
    std::size_t used = 0;
    while (!s->notes.empty()) {
        const Note& n = s->notes.front();
        const std::size_t size = 64 + n.failure.size() + (n.result ? n.result->ByteSizeLong() : 0);
        if (used + size > bytes) break;  // the rest keep their order on the stream
        used += size;
        taken.push_back(std::move(s->notes.front()));
        s->notes.pop_front();
        --m_queued;
    }
    return taken;
}

bool SharedController::Stream::EndedByBound() const {
    std::lock_guard lock(m_owner->m_mutex);
    return m_session->ended && m_session->bound;
}

// Once the sink is cleared, EndLocked no longer wakes it; the dropped notes are taken off m_queued
// to keep the total right.
void SharedController::Stream::Detach() {
    std::lock_guard lock(m_owner->m_mutex);
    m_session->sink = nullptr;
    m_owner->m_queued -= m_session->notes.size();
    m_session->notes.clear();
}

// Does nothing for a session already ended.
void SharedController::Stream::End(const std::string& why) {
    {
        std::lock_guard lock(m_owner->m_mutex);
        if (m_session->ended) return;
        m_owner->EndLocked(*m_session, why);
        m_owner->Route();
    }
    m_owner->m_driver->Wake();
}

// ---------------------------------------------------------------------------------------

SharedController::Session* SharedController::Find(const std::string& id) const {
    // The pointer is owned by m_sessions, so it is valid only while the lock is held and the
    // session is not erased.
    const auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

std::int32_t SharedController::Invoke(CallId call, std::span<const LinkArg> args) {
    return m_sim.Invoke(call, args, sim::Clock::now());
}

// Exit on a closed session returns 0. Otherwise it drops the session's jobs, its shares of
// notifications and its kept results, and returns 1.
std::int32_t SharedController::Dispatch(Session& s, CallId call, std::span<const LinkArg> args) {
    switch (call) {
        case CallId::Init: return InitSession(s, args);
        case CallId::Exit:
            if (!s.open) return 0;
            m_sim.DropJobs(s.handles);
            ForgetShared(s);
            ForgetKept(s);
            s.open = false;
            return 1;
        case CallId::GetLogOpt:
        case CallId::SetLogOpt: return Invoke(call, args);  // the controller's, open or not
        default: break;
    }
    // Out-values arrive empty: a call refused here leaves them so.
    if (!s.open) {
        // Its 0 alone does not say why; once per session is enough to find out.
        if (!s.toldClosed) {
            // toldClosed is reset by InitSession, so each Init allows one more warning.
            s.toldClosed = true;
            m_log("session " + std::to_string(s.number) + ": " + std::string(link::kCallNames[static_cast<std::size_t>(call)]) +
                      " returns 0: the session has no Init (or has had its Exit); its calls wait for Init",
                  Priority::Warning);
        }
        return 0;
    }
    // A nonzero return is the new job's handle. m_requestOf records the request so Prefetch can
    // find its result call. With dropPercent = 30, a draw in 0..29 out of 0..99 marks the handle
    // for Route to silence.
    if (IsRequest(call)) {
        const std::int32_t ret = Invoke(call, args);
        if (ret == 0) return 0;
        const auto h = static_cast<std::int16_t>(ret);
        Own(s, h);
        m_requestOf[h] = call;
        if (m_faults.dropPercent > 0 && std::uniform_int_distribution<int>(0, 99)(m_random) < m_faults.dropPercent) {
            m_dropped.insert(h);
            m_log("fault: request " + std::to_string(h) + " of session " + std::to_string(s.number) + " gets no notification", Priority::Info);
        } else {
            // A reused handle loses any mark its earlier job left.
            m_dropped.erase(h);
        }
        return ret;
    }
    // A job handle is checked in order: a kept result, then a shared notification this session has
    // not fetched yet, then ownership. Non-fetch calls on a shared handle return 0.
    if (TakesHandle(call)) {
        const std::int16_t h = link::JobOf(call, args);
        if (IsResultCall(call)) {
            if (const auto kept = AnswerKept(s, call, args)) return *kept;
        }
        const auto shared = m_shared.find(h);
        if (shared != m_shared.end() && shared->second.audience.count(&s)) {
            return Fetches(call) ? FetchShared(s, shared, call, args) : 0;
        }
        // Another session's job is none of this one's business.
        const auto owner = m_owner.find(h);
        if (owner == m_owner.end() || owner->second != &s) return 0;
    }
    return Invoke(call, args);
}

// Refused (0) when the message number is 0 or either text exceeds sim::kMaxText. A repeated Init
// drops the session's previous jobs just as Exit does.
std::int32_t SharedController::InitSession(Session& s, std::span<const LinkArg> args) {
    // (client, text, WM_PLEXA, window, -, WM_BOFKEY) as the controller checks them; the
    // window stays on the client's side.
    const link::InitArgs init = link::ReadInitArgs(args);
    if (init.message == 0 || init.app.size() > sim::kMaxText || init.robot.size() > sim::kMaxText) return 0;
    m_sim.DropJobs(s.handles);
    ForgetShared(s);
    ForgetKept(s);
    m_sim.SwitchOn();
    s.open = true;
    s.toldClosed = false;
    return 1;
}

// The first fetch asks the controller and records the call, its return and its out-values. Later
// sessions making the same call get those values replayed in order, and any other call gets 0.
std::int32_t SharedController::FetchShared(Session& s, std::map<std::int16_t, Shared>::iterator it, CallId call,
                                           std::span<const LinkArg> args) {
    Shared& shared = it->second;
    std::int32_t ret = 0;
    if (!shared.taken) {
        ret = Invoke(call, args);
        // The session stays in the audience and may still fetch.
        if (ret == 0) return 0;  // not a fetch of its kind: nothing was taken
        shared.taken = true;
        shared.call = call;
        shared.ret = ret;
        for (const LinkArg& a : args) {
            if (a.out) service::PutValue(a, shared.outs.emplace_back());
        }
    } else {
        if (call != shared.call) return 0;
        std::size_t next = 0;
        for (const LinkArg& a : args) {
            if (a.out && next < shared.outs.size()) service::TakeValue(shared.outs[next++], a);
        }
        ret = shared.ret;
    }
    shared.audience.erase(&s);
    // Erased once the last session of the audience has fetched.
    if (shared.audience.empty()) m_shared.erase(it);
    return ret;
}

// Disown first, so a handle the controller reuses leaves no state from its earlier owner.
void SharedController::Own(Session& s, std::int16_t h) {
    Disown(h);
    m_owner[h] = &s;
    s.handles.insert(h);
}

void SharedController::Disown(std::int16_t h) {
    // The controller hands a handle out again only once what it named is over.
    m_shared.erase(h);
    m_requestOf.erase(h);
    const auto it = m_owner.find(h);
    if (it == m_owner.end()) return;
    Session& s = *it->second;
    s.handles.erase(h);
    if (const auto kept = s.kept.find(h); kept != s.kept.end()) ForgetKept(s, kept);
    m_owner.erase(it);
}

// For a job's final result, makes the session's result call now with fresh arguments and keeps the
// reply, so AnswerKept can give it to the client later. Without a recorded request or result call,
// the note is pushed unchanged.
void SharedController::Prefetch(Session& s, std::int16_t h, Note& note) {
    const auto request = m_requestOf.find(h);
    const std::optional<CallId> call = request == m_requestOf.end() ? std::nullopt : link::ResultCallOf(request->second);
    if (!call) {
        Push(s, note);
        return;
    }
    // Counted as the controller counted it unread, before it was fetched.
    const std::size_t bytes = m_sim.Mail().BytesOf(h);
    auto result = std::make_shared<service::JobResult>();
    result->set_call(static_cast<std::uint32_t>(*call));
    // The result call as a session would make it: the handle, its out-values empty.
    service::WithFreshArgs(*call, [&](std::span<const LinkArg> args) {
        // The handle is filled in only when the first argument is an int16 in-value.
        if (!args.empty() && args[0].type == link::ArgTypeFor<std::int16_t>() && !args[0].out) args[0].As<std::int16_t>() = h;
        service::CallReply& reply = *result->mutable_reply();
        reply.set_ret(m_sim.Invoke(*call, args, sim::Clock::now()));
        for (const LinkArg& a : args) {
            if (a.out) service::PutValue(a, *reply.add_outs());
        }
    });
    note.result = result;
    const std::uint64_t seq = Push(s, note);
    // Seq 0 means the note was not queued, so nothing is kept.
    if (seq == 0) return;  // not queued: a bound ends the session
    if (const auto old = s.kept.find(h); old != s.kept.end()) ForgetKept(s, old);
    s.kept[h] = Session::Kept{seq, std::move(result), bytes};
    s.keptBytes += bytes;
    m_keptBytes += bytes;
}

// Returns nullopt when nothing is kept for the handle. A different result call gets 0 and the kept
// result stays.
std::optional<std::int32_t> SharedController::AnswerKept(Session& s, CallId call, std::span<const LinkArg> args) {
    const auto it = s.kept.find(link::JobOf(call, args));
    if (it == s.kept.end()) return std::nullopt;
    const service::JobResult& result = *it->second.result;
    // As the controller answers any other call for a result already taken.
    if (result.call() != static_cast<std::uint32_t>(call)) return 0;
    int next = 0;
    for (const LinkArg& a : args) {
        if (a.out && next < result.reply().outs_size()) service::TakeValue(result.reply().outs(next++), a);
    }
    const std::int32_t ret = result.reply().ret();
    ForgetKept(s, it);
    return ret;
}

// Keeps the session's and the controller-wide kept byte counts in step with the map.
void SharedController::ForgetKept(Session& s, std::map<std::int16_t, Session::Kept>::iterator it) {
    s.keptBytes -= it->second.bytes;
    m_keptBytes -= it->second.bytes;
    s.kept.erase(it);
}

void SharedController::ForgetKept(Session& s) {
    while (!s.kept.empty()) ForgetKept(s, s.kept.begin());
}

void SharedController::ForgetShared(Session& s) {
    // As the controller forgets every unread notification at Exit and Init.
    for (auto it = m_shared.begin(); it != m_shared.end();) {
        it->second.audience.erase(&s);
        it = it->second.audience.empty() ? m_shared.erase(it) : std::next(it);
    }
}

// Repeats until the controller has no posts left, since handling posts and enforcing bounds may
// cause new ones.
void SharedController::Route() {
    for (auto posts = m_sim.TakePosts(); !posts.empty(); posts = m_sim.TakePosts()) {
        for (const auto& p : posts) {
            const bool key = p.msg == kKeyMsg;
            const Note note{0, key ? kKeyNote : kLinkNote, static_cast<std::uint64_t>(p.wParam), static_cast<std::int64_t>(p.lParam)};
            if (key) {
                for (auto& [id, s] : m_sessions) {
                    if (s->open) Push(*s, note);
                }
                continue;
            }
            // The handle is the low 16 bits of wParam.
            const auto h = static_cast<std::int16_t>(p.wParam & 0xFFFF);
            // Disown first, so an earlier owner of the handle loses it. When no session is open,
            // the empty Shared entry is erased again.
            if (p.job == sim::SimController::kEveryone) {
                Disown(h);
                Shared& shared = m_shared[h];
                for (auto& [id, s] : m_sessions) {
                    if (!s->open) continue;
                    shared.audience.insert(s.get());
                    Push(*s, note);
                }
                if (shared.audience.empty()) m_shared.erase(h);
                continue;
            }
            // m_dropped is keyed by the job a post belongs to.
            if (m_dropped.count(p.job)) continue;
            const auto owner = m_owner.find(p.job);
            if (owner == m_owner.end() || !owner->second->open) continue;  // its session has left
            Session& s = *owner->second;
            // The post belongs to p.job but names another handle h, so the owner of the job also
            // comes to own h.
            if (h != p.job) Own(s, h);  // the 6D mouse's readings, a replay: the session may fetch them
            if (p.lParam == static_cast<LPARAM>(link::ENotifyType::Mouse6D)) s.mouse = h;
            Note own = note;
            // A note ends a job only when it names the job itself and the controller no longer has
            // that job open.
            own.endsJob = h == p.job && !m_sim.JobOpen(h);
            if (own.endsJob) own.failure = ToUtf8(m_sim.FailureReason(h));
            // Only a job's last result: the 6D mouse's fetch reads the latest, and a standing
            // job's results keep coming.
            if (own.endsJob && p.lParam == static_cast<LPARAM>(link::ENotifyType::Result)) {
                Prefetch(s, h, own);
            } else {
                Push(s, own);
            }
        }
        // Ending a session may post (the mouse stops): the loop routes that too.
        EnforceUnread();
    }
}

// Does nothing for a session already ended. Aborts the 6D mouse job only when this session still
// owns it. Drops every handle's ownership and request record, logs the ending, and records its
// reason for WhyEnded, dropping the oldest past 256 entries.
void SharedController::EndLocked(Session& s, const std::string& why, bool bound) {
    if (s.ended) return;
    m_sim.DropJobs(s.handles);
    // Nobody is left to hold the 6D mouse.
    if (s.mouse != 0) {
        const auto owner = m_owner.find(s.mouse);
        if (owner != m_owner.end() && owner->second == &s) {
            std::int16_t h = s.mouse;
            Invoke(CallId::CmdAbort, link::MakeArgs<CallId::CmdAbort>(h));
        }
    }
    for (const std::int16_t h : s.handles) {
        m_owner.erase(h);
        m_requestOf.erase(h);
    }
    s.handles.clear();
    ForgetShared(s);
    ForgetKept(s);
    s.open = false;
    s.ended = true;
    s.bound = bound;
    s.why = why;
    // What nobody will read goes at once: a session a bound ended, or one without its stream.
    if (bound || s.sink == nullptr) {
        m_queued -= s.notes.size();
        s.notes.clear();
    }
    // Removed from m_overflowing so that list never names a session after it is erased.
    m_overflowing.erase(std::remove(m_overflowing.begin(), m_overflowing.end(), &s), m_overflowing.end());
    if (s.sink != nullptr) s.sink->Wake();
    m_log("session " + std::to_string(s.number) + " closed: " + why, bound ? Priority::Warning : Priority::Info);
    m_ended.emplace_back(s.id, "session " + std::to_string(s.number) + " ended: " + why);
    if (m_ended.size() > 256) m_ended.pop_front();
    m_sessions.erase(s.id);  // last: s may go with it
}

}  // namespace vantel::controller
