// One simulated controller shared by every client, as a real controller serves several
// consoles at once. The controller's state (variables, programs, files, log, messages, the
// key switch, power) is one for all; each session has its own Init and Exit, its jobs,
// subscriptions and module handles, and its own numbered stream of notifications.
//
// The controller is opened once with a window of ours; each post it makes is routed by the
// request it answers (SimController::Post::job) to the session that made that request, and
// the controller's own events go to every open session. A payload that several sessions
// were told of is fetched from the controller once and kept for the others.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "link/plexa.h"
#include "service/controller.pb.h"
#include "sim/config.h"
#include "sim/controller.h"
#include "sim/driver.h"

namespace vantel::controller {

// What a notification is, on the wire (Notification.msg).
inline constexpr std::uint32_t kLinkNote = 0;  // the link's WM_PLEXA
inline constexpr std::uint32_t kKeyNote = 1;   // an operator key, WM_BOFKEY

struct Note {
    std::uint64_t seq = 0;  // 1, 2, 3 ... per session
    std::uint32_t msg = kLinkNote;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    bool endsJob = false;  // the job's last word: see Notification.ends_job
    std::string failure;   // UTF-8: see Notification.failure
    std::shared_ptr<const service::JobResult> result;  // see Notification.result
};

// What the controller allows its clients, whatever they do. A client past a bound is refused
// (a session it would open) or loses its session (notifications it does not read); the
// others go on.
struct Limits {
    std::size_t sessions = 64;         // open at once, all clients together
    std::size_t peerSessions = 16;     // open at once by one peer: a user (Unix socket), an address (TCP)
    std::size_t unread = 16384;        // notifications one session has not taken yet
    std::size_t unreadTotal = 262144;  // the same over all sessions: the one with the most loses its session
    // What results and messages announced but not fetched may take in all (estimated): past
    // it, the session that holds the most loses its session.
    std::size_t unreadBytes = std::size_t{64} << 20;
    // A session whose client has not asked for its notifications by then ends.
    std::chrono::milliseconds grace{60000};
};

// How much a line of the log matters, by syslog's numbers (the journal keeps them).
enum class Priority { Error = 3, Warning = 4, Info = 6 };

class SharedController {
    struct Session;

public:
    using Log = std::function<void(const std::string& line, Priority priority)>;

    struct Faults {
        int dropPercent = 0;                // a request's notifications never come
        std::uint64_t disconnectAfter = 0;  // calls after which a session is dropped; 0: never
    };

    SharedController(const sim::SimConfig& config, Faults faults, Log log, Limits limits = {});
    ~SharedController();
    SharedController(const SharedController&) = delete;
    SharedController& operator=(const SharedController&) = delete;

    // A new session for client (who connects, for the log) of peer (whom the per-peer bound
    // counts); its id. Refused when a bound is reached or the controller is closed.
    Expected<std::string> Open(const std::string& client, const std::string& peer);
    // Ends the session: its jobs end as at Exit, the 6D mouse it holds stops, its stream
    // ends with why. False when there is no such session.
    bool End(const std::string& id, const std::string& why);
    // Ends every session and opens no more, refusing with why (the daemon stops).
    void EndAll(const std::string& why);

    // One call of the link made by the session; nothing when there is no such session. taken:
    // the notifications whose result the client took from them (CallRequest.taken).
    std::optional<std::int32_t> Call(const std::string& id, link::CallId call, std::span<const link::LinkArg> args,
                                     std::span<const std::uint64_t> taken = {});

    struct InFlight {
        std::size_t jobs = 0;          // the controller's, as ILinkBackend::JobsInFlight
        std::uint64_t lastNote = 0;    // seq of the last notification queued for the session
    };
    std::optional<InFlight> Flight(const std::string& id) const;

    // The session's notifications queued so far, oldest first, for the answer of a call instead
    // of its stream: as many as come to at most bytes (estimated), the stream sending the rest.
    std::vector<Note> TakeNotes(const std::string& id, std::size_t bytes);

    // Where a session's notifications go: told (with the controller's lock held, so it must only
    // queue) whenever there is something to take.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void Wake() = 0;
    };

    // The sending end of a session's notifications. One per session.
    class Stream {
    public:
        enum class Got { Note, Ended, Nothing };
        struct Taken {
            Got got = Got::Nothing;
            Note note;           // Got::Note
            std::string why;     // Got::Ended: why the session ended
            bool bound = false;  // Got::Ended: a bound ended it
        };
        // The next notification; Ended once the session has ended and everything queued before
        // was taken.
        Taken Take();
        // The client is gone.
        void End(const std::string& why);
        // The sink goes: nothing is told to it any more, and what it did not take is dropped.
        void Detach();
        bool EndedByBound() const;

    private:
        friend class SharedController;
        Stream(SharedController& owner, std::shared_ptr<Session> session) : m_owner(&owner), m_session(std::move(session)) {}
        SharedController* m_owner;
        std::shared_ptr<Session> m_session;
    };
    // Nothing when there is no such session or it has its stream already.
    std::optional<Stream> Attach(const std::string& id, Sink& sink);

    // Ends the sessions whose client never asked for their notifications within the grace
    // period; returns when the next one would be due (nothing: no session waits).
    std::optional<std::chrono::steady_clock::time_point> EndStale(std::chrono::steady_clock::time_point now);

    // A call refused before it reached the controller: the controller's log says why.
    void NoteRefusal(link::CallId call, const std::string& why);

    // Why a session that is no more ended ("session 5 ended: ..."), for the last few hundred;
    // empty for one never opened or long gone.
    std::string WhyEnded(const std::string& id) const;

    std::size_t Sessions() const;
    // Notifications the controller keeps unread, over all handles.
    std::size_t Unread() const;

private:
    struct Session {
        std::uint64_t number = 0;
        std::string id;
        std::string peer;
        std::chrono::steady_clock::time_point opened;
        bool open = false;  // between its Init and its Exit
        bool toldClosed = false;  // the log has said once that its calls wait for Init
        bool ended = false;
        bool attached = false;
        bool bound = false;  // a bound ended it
        std::string why;  // why it ended
        Sink* sink = nullptr;
        std::deque<Note> notes;
        std::uint64_t lastSeq = 0;
        std::uint64_t calls = 0;
        std::set<std::int16_t> handles;  // its requests', and those it was told of
        std::int16_t mouse = 0;          // the 6D mouse it holds
        // Results fetched for it and sent with their notifications, kept for its result calls.
        struct Kept {
            std::uint64_t seq = 0;  // of the notification that carried it
            std::shared_ptr<const service::JobResult> result;
            std::size_t bytes = 0;  // what the result took unread in the controller
        };
        std::map<std::int16_t, Kept> kept;
        std::size_t keptBytes = 0;
    };

    // A payload several sessions were told of: fetched from the controller by the first of
    // them, kept for the rest.
    struct Shared {
        std::set<Session*> audience;  // told and not fetched yet
        bool taken = false;
        link::CallId call{};
        std::int32_t ret = 0;
        std::vector<service::Value> outs;
    };

    Session* Find(const std::string& id) const;
    std::int32_t Dispatch(Session& s, link::CallId call, std::span<const link::LinkArg> args);
    std::int32_t InitSession(Session& s, std::span<const link::LinkArg> args);
    std::int32_t FetchShared(Session& s, std::map<std::int16_t, Shared>::iterator it, link::CallId call,
                             std::span<const link::LinkArg> args);
    std::int32_t Invoke(link::CallId call, std::span<const link::LinkArg> args);
    void ForgetShared(Session& s);
    // The job's result goes with its notification when it is one to fetch; kept for the session.
    void Prefetch(Session& s, std::int16_t h, Note& note);
    // A result call the kept reply answers; nothing when none is kept for the handle.
    std::optional<std::int32_t> AnswerKept(Session& s, link::CallId call, std::span<const link::LinkArg> args);
    void ForgetKept(Session& s, std::map<std::int16_t, Session::Kept>::iterator it);
    void ForgetKept(Session& s);
    void Own(Session& s, std::int16_t h);
    void Disown(std::int16_t h);
    // Hands what the controller posted to the sessions it is for.
    void Route();
    // The seq the note got; 0 when it was not queued.
    std::uint64_t Push(Session& s, const Note& note);
    void EndLocked(Session& s, const std::string& why, bool bound = false);
    // Ends the sessions that went past a bound of unread notifications.
    void EnforceUnread();
    std::size_t UnreadBytesOf(const Session& s) const;

    mutable std::mutex m_mutex;
    sim::SimController m_sim;
    Faults m_faults;
    Log m_log;
    Limits m_limits;
    std::size_t m_queued = 0;  // notifications queued over all sessions
    std::string m_closed;      // why no session opens any more
    std::deque<std::pair<std::string, std::string>> m_ended;  // id, why: the latest
    std::map<std::string, std::shared_ptr<Session>> m_sessions;
    std::map<std::int16_t, Session*> m_owner;
    std::map<std::int16_t, link::CallId> m_requestOf;  // the request that started each owned job
    std::size_t m_keptBytes = 0;                       // over all sessions' kept results
    std::map<std::int16_t, Shared> m_shared;
    std::set<std::int16_t> m_dropped;  // requests whose notifications the drop fault swallows
    std::vector<Session*> m_overflowing;
    std::uint64_t m_nextNumber = 0;
    std::mt19937_64 m_random;
    std::optional<sim::Driver> m_driver;  // started once the controller is open
};

}  // namespace vantel::controller
