// The remote link's connection as a state machine: disconnected, connecting, open, closing.
// Its transitions are the only place the link locks; each says whether it was allowed, and
// the link's threads read the state through it. The jobs of the open session and the
// console's side of Init travel with it, as each transition leaves them.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "link/init_args.h"
#include "link/plexa.h"
#include "platform/winmsg.h"
#include "remote/remote_link.h"
#include "service/controller.pb.h"

namespace vantel::remote {

// A session as the wire holds it; what it is, is the wire's business.
struct Session;

enum class Phase {
    Disconnected,  // no session; the status says why (and whether to try again)
    Connecting,    // a session is being opened
    Open,          // a session is open: calls go to it
    Closing,       // the session broke; its jobs are still to be ended
};

// One notification of the open session, as the stream brought it.
struct Arrival {
    std::uint64_t seq = 0;
    UINT msg = 0;  // 0: the link's; else a key press's
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool endsJob = false;
    std::string failure;  // the controller's reason when the job failed
    std::shared_ptr<const service::JobResult> result;  // the job's result, sent along
};

class Connection {
public:
    using Poster = bool (*)(HWND, UINT, WPARAM, LPARAM);
    explicit Connection(LinkStatus initial, Poster post = &PostMessageW);

    // Disconnected -> Connecting; refused in any other phase and once stopped.
    bool BeginConnecting();
    // Connecting -> Open, with gen set to the new session's generation; refused once stopped
    // (back to Disconnected, the session is the caller's to close).
    bool Opened(std::shared_ptr<Session> session, std::string controller, std::uint64_t& gen);
    // Connecting -> Disconnected, state and why told (a retry with the same reason once only).
    bool ConnectFailed(LinkState state, std::string why);
    // Open -> Closing: the session of generation gen broke. Only its first word counts.
    bool Lose(std::uint64_t gen, std::string why);
    // Closing -> Disconnected: every job the session had pending is ended with an abort.
    bool Closed();
    // Any phase -> stopped: no more connecting, the waits end.
    bool Stop();
    // After Stop, once nobody opens any more: nothing more is delivered. The session still
    // open, to close.
    std::shared_ptr<Session> Shutdown();

    // The open session, for a call; nothing in any other phase.
    std::optional<std::pair<std::uint64_t, std::shared_ptr<Session>>> Current() const;
    // The session whatever the phase: Closing still has one to close.
    std::shared_ptr<Session> Held() const;
    Phase CurrentPhase() const;
    LinkStatus Status() const;

    // The console's side of Init; false, nothing kept, when it names no window or message.
    bool Console(const link::InitArgs& init);
    // What a new session repeats: the console's last Init, while it has not had its Exit.
    std::optional<link::InitArgs> InitToRepeat() const;

    // A call of session gen returned ret; false when the session was lost meanwhile.
    bool Answered(std::uint64_t gen, link::CallId id, std::int32_t ret);
    // A notification of session gen, posted to the console in seq order, whichever thread
    // brought it; false once the session is no more.
    bool Deliver(std::uint64_t gen, const Arrival& arrival);
    std::size_t Pending() const;
    std::wstring FailureReason(std::int16_t h) const;

    // The result of job h for the result call id, sent with its notification to session gen;
    // taken, it is no longer kept. Nothing when none was sent (or it went past the bound).
    std::shared_ptr<const service::JobResult> TakeResult(std::uint64_t gen, link::CallId id, std::int16_t h);
    // What the next call of session gen tells the controller it took (CallRequest.taken).
    std::vector<std::uint64_t> TakenResults(std::uint64_t gen);
    // A call that could not tell it: the next one does.
    void Untold(std::uint64_t gen, const std::vector<std::uint64_t>& taken);

    // The supervisor's wait: what to do next.
    enum class Work { Stop, EndSession, Connect };
    Work AwaitWork(bool reconnect, std::chrono::milliseconds retry);
    // Until the session is no longer Closing, at most wait.
    void AwaitSettled(std::chrono::milliseconds wait);
    // Until session gen has delivered up to seq, at most wait; false when it has not. gone:
    // the session is no more.
    bool AwaitDelivered(std::uint64_t gen, std::uint64_t seq, std::chrono::milliseconds wait, bool& gone);

    // The observer hears every change of status from now on; returns the status as it is.
    LinkStatus SetObserver(LinkObserver observer);
    // Tells the observer of a change it has not heard, outside the state's lock.
    void Tell();

private:
    void SetStatus(LinkState state, std::string reason, std::string controller = {});

    mutable std::mutex m_mu;
    mutable std::condition_variable m_changed;
    // Only the wait for delivery hears each notification: the supervisor sleeps through them.
    mutable std::condition_variable m_delivered;
    Phase m_phase = Phase::Disconnected;
    bool m_stopped = false;
    // Counts sessions and losses, so that what an older session started is known as such.
    std::uint64_t m_gen = 0;
    std::shared_ptr<Session> m_session;
    std::uint64_t m_received = 0;  // notifications of this session posted so far
    // Jobs of this session not yet ended by a notification; and such ends that came before
    // the handle's request had returned (the two travel on separate streams).
    std::set<std::int16_t> m_pending, m_endedEarly;
    // Why the latest failed jobs failed, oldest first; each job's end decides its entry.
    std::deque<std::pair<std::int16_t, std::wstring>> m_reasons;
    // Results sent with the notifications that ended their jobs, until the console asks for
    // them; and the seq of those it took, for the controller to forget.
    struct Kept {
        std::uint64_t seq = 0;
        std::shared_ptr<const service::JobResult> result;
        std::size_t bytes = 0;
    };
    std::map<std::int16_t, Kept> m_results;
    std::size_t m_resultBytes = 0;
    std::vector<std::uint64_t> m_taken;
    void KeepResult(std::int16_t h, std::uint64_t seq, std::shared_ptr<const service::JobResult> result);
    void DropResult(std::int16_t h);
    void DropResults();
    LinkStatus m_status;
    std::uint64_t m_statusSeq = 0;

    Poster m_post;
    HWND m_window = 0;
    UINT m_plexaMsg = 0, m_keyMsg = 0;
    std::optional<link::InitArgs> m_init;

    std::mutex m_observerMu;
    LinkObserver m_observer;
    std::uint64_t m_observed = 0;  // the last change the observer heard
};

}  // namespace vantel::remote
