/*
 * Tracks one link to a controller under the m_mu mutex. The phase runs Disconnected, Connecting,
 * Open, Closing and back to Disconnected, and the generation number m_gen goes up on open, loss
 * and shutdown, so calls tagged with an older generation are refused. A worker drives the cycle
 * through AwaitWork, BeginConnecting, Opened or ConnectFailed, Lose and Closed. Arrivals go
 * through Deliver, which orders them by seq, tracks each handle's pending job, kept result and
 * failure reason, and posts to the console window. m_changed wakes waiters on phase and stop;
 * m_delivered wakes them on progress and generation.
 */
#include "remote/connection.h"

#include <algorithm>
#include <utility>

#include "platform/winmsg.h"

namespace vantel::remote {
namespace {

constexpr LPARAM kAborted = static_cast<LPARAM>(link::ENotifyType::CommandAbort);
constexpr LPARAM kEndedWithMessage = static_cast<LPARAM>(link::ENotifyType::SyncAddMessage);
constexpr std::size_t kKeptReasons = 256;  // the latest failed jobs
// Results a console has not asked for yet: the oldest go first, and the controller answers for them.
constexpr std::size_t kKeptResults = 256;
constexpr std::size_t kKeptResultBytes = std::size_t{16} << 20;
constexpr LPARAM kResult = static_cast<LPARAM>(link::ENotifyType::Result);
constexpr std::chrono::seconds kTurnWait{2};

}  // namespace

Connection::Connection(LinkStatus initial, Poster post) : m_status(std::move(initial)), m_post(post) {}

// Always called with m_mu held. The sequence bump lets Tell report each change once.
void Connection::SetStatus(LinkState state, std::string reason, std::string controller) {
    m_status = {state, std::move(reason), std::move(controller)};
    ++m_statusSeq;
}

bool Connection::BeginConnecting() {
    std::lock_guard lock(m_mu);
    // At most one attempt at a time: a second call while connecting returns false.
    if (m_stopped || m_phase != Phase::Disconnected) return false;
    m_phase = Phase::Connecting;
    return true;
}

bool Connection::Opened(std::shared_ptr<Session> session, std::string controller, std::uint64_t& gen) {
    {
        std::lock_guard lock(m_mu);
        if (m_phase != Phase::Connecting) return false;
        // A stop during connecting ends the attempt, and the session handed in is not kept.
        if (m_stopped) {
            m_phase = Phase::Disconnected;
            return false;
        }
        // A new generation refuses anything still tagged with the previous session, and m_received
        // restarts the seq count for the new stream.
        gen = ++m_gen;
        m_session = std::move(session);
        m_received = 0;
        m_pending.clear();
        m_endedEarly.clear();
        DropResults();
        m_phase = Phase::Open;
        SetStatus(LinkState::Connected, {}, std::move(controller));
    }
    m_changed.notify_all();
    // Wakes any Deliver still waiting its turn under the old generation, so it returns false.
    m_delivered.notify_all();
    return true;
}

bool Connection::ConnectFailed(LinkState state, std::string why) {
    std::lock_guard lock(m_mu);
    if (m_phase != Phase::Connecting) return false;
    m_phase = Phase::Disconnected;
    // Stopping is no news; a retry that fails as the last one did is said once.
    if (m_stopped) return false;
    // For example, a second Reconnecting with the same reason leaves the status and its sequence
    // untouched, so Tell says nothing, yet true is still returned.
    if (state != LinkState::Reconnecting || m_status.state != state || m_status.reason != why) SetStatus(state, std::move(why));
    return true;
}

bool Connection::Lose(std::uint64_t gen, std::string why) {
    {
        std::lock_guard lock(m_mu);
        // A second Lose for the same session fails, because the first one already raised the
        // generation.
        if (gen != m_gen || m_phase != Phase::Open) return false;
        ++m_gen;
        SetStatus(LinkState::Lost, std::move(why));
        // AwaitWork reports Closing as EndSession; the worker then calls Closed.
        m_phase = Phase::Closing;
        DropResults();
    }
    m_changed.notify_all();
    m_delivered.notify_all();
    return true;
}

bool Connection::Closed() {
    {
        std::lock_guard lock(m_mu);
        if (m_phase != Phase::Closing) return false;
        // No slot of the console may wait forever for a job of a session that is gone.
        if (m_window != 0 && m_plexaMsg != 0) {
            for (std::int16_t h : m_pending) {
                // The handle goes out as its unsigned 16 bits in wParam, posted while m_mu is
                // held.
                m_post(m_window, m_plexaMsg, static_cast<WPARAM>(static_cast<std::uint16_t>(h)), kAborted);
            }
        }
        m_pending.clear();
        m_endedEarly.clear();
        DropResults();
        m_session.reset();
        m_phase = Phase::Disconnected;
    }
    m_changed.notify_all();
    return true;
}

bool Connection::Stop() {
    {
        std::lock_guard lock(m_mu);
        if (m_stopped) return false;
        // Only sets the flag. AwaitWork then returns Stop, and BeginConnecting refuses.
        m_stopped = true;
    }
    m_changed.notify_all();
    return true;
}

std::shared_ptr<Session> Connection::Shutdown() {
    std::shared_ptr<Session> open;
    {
        std::lock_guard lock(m_mu);
        // The generation goes up but the phase stays, so Deliver, Answered and TakeResult of the
        // current session are refused from now on.
        ++m_gen;
        if (m_phase == Phase::Open) open = m_session;
    }
    m_delivered.notify_all();
    return open;
}

std::optional<std::pair<std::uint64_t, std::shared_ptr<Session>>> Connection::Current() const {
    std::lock_guard lock(m_mu);
    if (m_phase != Phase::Open) return std::nullopt;
    // The generation comes with the session, so the caller can tag its later calls.
    return std::pair{m_gen, m_session};
}

// Unlike Current, this returns the session in any phase, including Closing until Closed resets it.
std::shared_ptr<Session> Connection::Held() const {
    std::lock_guard lock(m_mu);
    return m_session;
}

Phase Connection::CurrentPhase() const {
    std::lock_guard lock(m_mu);
    return m_phase;
}

LinkStatus Connection::Status() const {
    std::lock_guard lock(m_mu);
    return m_status;
}

bool Connection::Console(const link::InitArgs& init) {
    // A console without a window or message number is refused, and the earlier settings stay.
    if (init.window == 0 || init.message == 0) return false;
    std::lock_guard lock(m_mu);
    m_window = init.window;
    m_plexaMsg = init.message;
    m_keyMsg = init.keyMessage;
    m_init = init;
    return true;
}

std::optional<link::InitArgs> Connection::InitToRepeat() const {
    std::lock_guard lock(m_mu);
    return m_init;
}

bool Connection::Answered(std::uint64_t gen, link::CallId id, std::int32_t ret) {
    std::lock_guard lock(m_mu);
    // The session was lost meanwhile, and what this call started with it.
    if (gen != m_gen) return false;
    if (id == link::CallId::Exit) m_init.reset();
    if (id == link::CallId::Exit || (id == link::CallId::Init && ret == 1)) {
        // Both end the session's jobs without a word.
        m_pending.clear();
        m_endedEarly.clear();
        DropResults();
    }
    // For a request, a nonzero answer is the job's handle. If handle 7 ended in Deliver before its
    // answer, it is in m_endedEarly: it is removed there, never becomes pending, and its kept
    // result stays for TakeResult.
    if (link::kCallIsRequest[static_cast<std::size_t>(id)] && ret != 0) {
        const auto h = static_cast<std::int16_t>(ret);
        // A result kept for the handle is this job's only if its end came first.
        if (m_endedEarly.erase(h) == 0) {
            m_pending.insert(h);
            DropResult(h);
        }
    }
    return true;
}

bool Connection::Deliver(std::uint64_t gen, const Arrival& arrival) {
    {
        std::unique_lock lock(m_mu);
        // The stream and a call's answer bring notifications on two threads: each is posted in
        // its turn. One that never comes holds the next up for a while only.
        m_delivered.wait_for(lock, kTurnWait, [&] { return gen != m_gen || arrival.seq <= m_received + 1; });
        if (gen != m_gen) return false;
        // The handle is the low 16 bits of wParam read as signed, so 0xFFFF gives -1. A msg of 0
        // goes to the plexa message, anything else to the key message.
        const auto h = static_cast<std::int16_t>(static_cast<std::uint16_t>(arrival.wParam & 0xFFFF));
        const bool plexa = arrival.msg == 0;
        const bool ends = plexa && (arrival.endsJob || arrival.lParam == kAborted || arrival.lParam == kEndedWithMessage);
        // Whatever comes for a handle after its job's end is about something else.
        if (plexa) DropResult(h);
        if (plexa && arrival.result && arrival.endsJob && arrival.lParam == kResult) KeepResult(h, arrival.seq, arrival.result);
        if (ends) {
            // An end that comes before the call's answer is remembered, so Answered does not make
            // the job pending.
            if (m_pending.erase(h) == 0) m_endedEarly.insert(h);
            // Before the post: the console asks for the reason once it has seen the failure.
            std::erase_if(m_reasons, [h](const auto& r) { return r.first == h; });
            if (!arrival.failure.empty()) {
                m_reasons.emplace_back(h, ShowableReason(arrival.failure));
                if (m_reasons.size() > kKeptReasons) m_reasons.pop_front();
            }
        }
        const UINT msg = plexa ? m_plexaMsg : m_keyMsg;
        if (m_window != 0 && msg != 0) m_post(m_window, msg, arrival.wParam, arrival.lParam);
        // Taking the maximum keeps m_received from going back when a late arrival has an older
        // seq.
        m_received = std::max(m_received, arrival.seq);
    }
    m_delivered.notify_all();
    return true;
}

std::size_t Connection::Pending() const {
    std::lock_guard lock(m_mu);
    return m_pending.size();
}

std::wstring Connection::FailureReason(std::int16_t h) const {
    std::lock_guard lock(m_mu);
    // Newest first; Deliver keeps at most one reason per handle. The result is empty when there is
    // none.
    for (auto it = m_reasons.rbegin(); it != m_reasons.rend(); ++it) {
        if (it->first == h) return it->second;
    }
    return {};
}

void Connection::KeepResult(std::int16_t h, std::uint64_t seq, std::shared_ptr<const service::JobResult> result) {
    const std::size_t bytes = result->ByteSizeLong();
    // A result larger than the whole byte budget is not kept. Otherwise the results with the
    // smallest seq are evicted until both the count limit and the byte limit hold.
    if (bytes > kKeptResultBytes) return;
    while (!m_results.empty() && (m_results.size() >= kKeptResults || m_resultBytes + bytes > kKeptResultBytes)) {
        const auto oldest = std::min_element(m_results.begin(), m_results.end(),
                                             [](const auto& a, const auto& b) { return a.second.seq < b.second.seq; });
        DropResult(oldest->first);
    }
    m_results[h] = Kept{seq, std::move(result), bytes};
    m_resultBytes += bytes;
}

void Connection::DropResult(std::int16_t h) {
    const auto it = m_results.find(h);
    if (it == m_results.end()) return;
    m_resultBytes -= it->second.bytes;
    m_results.erase(it);
}

void Connection::DropResults() {
    m_results.clear();
    m_resultBytes = 0;
    m_taken.clear();
}

std::shared_ptr<const service::JobResult> Connection::TakeResult(std::uint64_t gen, link::CallId id, std::int16_t h) {
    std::lock_guard lock(m_mu);
    if (gen != m_gen) return nullptr;
    const auto it = m_results.find(h);
    // A result is handed out only to the call that produced it, and its seq is recorded for
    // TakenResults.
    if (it == m_results.end() || it->second.result->call() != static_cast<std::uint32_t>(id)) return nullptr;
    std::shared_ptr<const service::JobResult> result = it->second.result;
    m_taken.push_back(it->second.seq);
    DropResult(h);
    return result;
}

std::vector<std::uint64_t> Connection::TakenResults(std::uint64_t gen) {
    std::lock_guard lock(m_mu);
    if (gen != m_gen) return {};
    // The list is emptied, so each seq is reported once; Untold appends a batch back for the same
    // generation.
    return std::exchange(m_taken, {});
}

void Connection::Untold(std::uint64_t gen, const std::vector<std::uint64_t>& taken) {
    std::lock_guard lock(m_mu);
    if (gen == m_gen) m_taken.insert(m_taken.end(), taken.begin(), taken.end());
}

Connection::Work Connection::AwaitWork(bool reconnect, std::chrono::milliseconds retry) {
    std::unique_lock lock(m_mu);
    for (;;) {
        if (m_stopped) return Work::Stop;
        if (m_phase == Phase::Closing) return Work::EndSession;
        // Open, refused or not reconnecting: the worker sleeps until stop or Closing. Otherwise it
        // waits out the retry delay, say 500 ms, and returns Connect unless stopped meanwhile.
        if (m_phase == Phase::Open || m_status.state == LinkState::Refused || !reconnect) {
            m_changed.wait(lock, [&] { return m_stopped || m_phase == Phase::Closing; });
            continue;
        }
        if (m_changed.wait_for(lock, retry, [&] { return m_stopped; })) return Work::Stop;
        return Work::Connect;
    }
}

void Connection::AwaitSettled(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_mu);
    // Returns when the wait runs out, even if the phase is still Closing.
    m_changed.wait_for(lock, wait, [&] { return m_phase != Phase::Closing; });
}

bool Connection::AwaitDelivered(std::uint64_t gen, std::uint64_t seq, std::chrono::milliseconds wait, bool& gone) {
    std::unique_lock lock(m_mu);
    // The result is true when caught up or when the session is gone within the wait; gone tells
    // the two apart.
    const bool caughtUp = m_delivered.wait_for(lock, wait, [&] { return m_gen != gen || m_received >= seq; });
    gone = m_gen != gen;
    return caughtUp;
}

LinkStatus Connection::SetObserver(LinkObserver observer) {
    // The locks are taken as m_observerMu, then m_mu. Marking the current status as seen means the
    // observer hears only later changes.
    std::lock_guard told(m_observerMu);
    m_observer = std::move(observer);
    std::lock_guard lock(m_mu);
    m_observed = m_statusSeq;
    return m_status;
}

void Connection::Tell() {
    std::unique_lock lock(m_mu);
    const LinkStatus now = m_status;
    const std::uint64_t seq = m_statusSeq;
    // m_mu is released before the observer lock and the call, so the observer runs without m_mu.
    // The seq check skips a status already told, including an older one that arrives late.
    lock.unlock();
    std::lock_guard told(m_observerMu);
    if (!m_observer || seq <= m_observed) return;
    m_observed = seq;
    m_observer(now);
}

}  // namespace vantel::remote
