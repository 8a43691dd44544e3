/*
 * Serves the controller's gRPC service over raw byte buffers and runs the daemon that listens for
 * it. Each unary rpc checks the token, reads its request and finishes through Answer, which may
 * hold the reply back on the pump thread for the latency fault. Call first scans the wire bytes
 * for list and text sizes, then dispatches by call number to a Frame that gives every argument its
 * own storage and trades values with the shared controller. Notification streams are NoteStream
 * reactors that only queue themselves; one pump thread writes them, runs timed answers and ends
 * stale sessions. The Daemon builds the server, checks TCP addresses against TLS and token rules,
 * and accepts Unix connections itself to learn each peer's uid and pid.
 */
#include "controller/service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/server_posix.h>
#include <google/protobuf/stubs/logging.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>
#include <tuple>

#include <fmt/format.h>

#include "link/bounds.h"
#include "link/script_value.h"
#include "platform/command_socket.h"
#include "service/controller.grpc.pb.h"
#include "service/wire.h"

namespace vantel::controller {

using grpc::Status;
using grpc::StatusCode;
using link::CallId;
using link::LinkArg;
using Clock = std::chrono::steady_clock;

namespace {

// A client may ping as often as this without data before the stack calls it abusive.
constexpr int kMinPingMs = 5000;

// Builds the UNAVAILABLE status for a session that is gone. An empty why gives the generic text
// with the id cut to 40 bytes; a non-empty why replaces that text. Either way the client is told
// to open a new session.
Status NoSession(const std::string& id, const std::string& why) {
    return Status(StatusCode::UNAVAILABLE,
                  (why.empty() ? "no session \"" + LogText(id, 40) + "\" on this controller (it ended)" : why) + ": open a new one");
}

// Names a received value's kind for error texts; a value with no kind set reads as nothing.
std::string KindOf(const service::Value& v) {
    switch (v.kind_case()) {
        case service::Value::kNumber: return "a number";
        case service::Value::kText: return "text";
        case service::Value::kStrings: return "a list of texts";
        case service::Value::kBools: return "a list of flags";
        case service::Value::kOctets: return "bytes";
        case service::Value::kDwords: return "a list of numbers";
        default: return "nothing";
    }
}

// Names the kind an argument type needs; every type not listed, the plain numeric ones included,
// is expected as a number.
std::string Wanted(link::ArgType type) {
    switch (type) {
        case link::ArgType::Str: return "text";
        case link::ArgType::StrArray: return "a list of texts";
        case link::ArgType::BoolArray: return "a list of flags";
        case link::ArgType::ByteArray: return "bytes";
        case link::ArgType::DWordArray: return "a list of numbers";
        default: return "a number";
    }
}

using Invoker = std::function<std::optional<std::int32_t>(std::span<const LinkArg>)>;

// One call's values: in-values from the request, out-values into the reply.
Status Exchange(const service::CallRequest& request, service::CallReply& reply, const Invoker& invoke,
                std::span<const LinkArg> args) {
    const CallId id = static_cast<CallId>(request.call());
    const std::string_view name = link::kCallNames[request.call()];
    // The count must match the signature exactly; out-arguments still take a slot in the request,
    // though their values are never read.
    if (static_cast<std::size_t>(request.args_size()) != args.size()) {
        return Status(StatusCode::INVALID_ARGUMENT, std::string(name) + " takes " + std::to_string(args.size()) + " arguments, not " +
                                                        std::to_string(request.args_size()));
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const service::Value& v = request.args(static_cast<int>(i));
        // Only in-arguments are read, and TakeValue fills the storage the LinkArg points at.
        // Example: a list of numbers wanted as argument 2 but sent as text fails with argument 2
        // of NAME must be a list of numbers, not text.
        if (!args[i].out && !service::TakeValue(v, args[i])) {
            return Status(StatusCode::INVALID_ARGUMENT, "argument " + std::to_string(i + 1) + " of " + std::string(name) + " must be " +
                                                            Wanted(args[i].type) + ", not " + KindOf(v));
        }
    }
    // The size verdict is taken before invoke but applied after it, so a missing session is
    // reported ahead of an oversized argument.
    const auto oversized = link::OversizedIn(id, args);
    const std::optional<std::int32_t> ret = invoke(args);  // an oversized call is refused, and logged, there
    // An empty NOT_FOUND tells Call to put in the NoSession text with the reason the session
    // ended.
    if (!ret) return Status(StatusCode::NOT_FOUND, {});  // no such session: the caller says why
    if (oversized) return Status(StatusCode::RESOURCE_EXHAUSTED, *oversized);
    reply.set_ret(*ret);
    // Out-values are appended in argument order and in-arguments are skipped: a call shaped (in,
    // out, in, out) answers with two outs.
    for (const LinkArg& a : args) {
        if (a.out) service::PutValue(a, *reply.add_outs());
    }
    return Status::OK;
}

// The values of a call of signature R(A...), in storage of their own.
template <CallId Id, class Sig> struct Frame;
// Specializes on a signature from the call list. Each parameter type, stripped of const and
// reference, gets a value-initialized slot in a tuple that lives for the whole call.
template <CallId Id, class R, class... A>
struct Frame<Id, R(A...)> {
    static Status Run(const service::CallRequest& request, service::CallReply& reply, const Invoker& invoke) {
        std::tuple<std::remove_cvref_t<A>...> values{};
        return With(request, reply, invoke, values, std::index_sequence_for<A...>{});
    }
    // The pack expands MakeArg once per parameter, so args[i] refers to the tuple's i-th slot; the
    // array must not outlive Run's tuple.
    template <std::size_t... I>
    static Status With(const service::CallRequest& request, service::CallReply& reply, const Invoker& invoke,
                       std::tuple<std::remove_cvref_t<A>...>& values, std::index_sequence<I...>) {
        const std::array<LinkArg, sizeof...(A)> args{link::MakeArg<A>(std::get<I>(values))...};
        return Exchange(request, reply, invoke, args);
    }
};

using FrameRun = Status (*)(const service::CallRequest&, service::CallReply&, const Invoker&);
using namespace link;  // the call list names its types unqualified
// One Run per entry of the call list, in the order of the .def file, so a call number indexes its
// frame directly; the static_assert keeps this table and kCallCount the same length.
constexpr FrameRun kFrames[] = {
#define PLEXA_CALL(name, ret, params, ...) &Frame<CallId::name, ret params>::Run,
#include "link/plexa_calls.def"
#undef PLEXA_CALL
};
static_assert(std::size(kFrames) == link::kCallCount);

// The loop has no early exit. A length mismatch sets diff up front, and bytes past b's end are
// compared to zero, so the loop always runs a.size() times. Example: a = "ab", b = "abc" gives
// diff 1 from the lengths alone, though every compared byte matches.
bool SameSecret(std::string_view a, std::string_view b) {
    // Alike in time whatever the first difference.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return diff == 0;
}

// Reads errno when called, so it must come before any other libc call that could change it.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Flattens a buffer of any number of slices into one string; a buffer that cannot be dumped yields
// an empty string, which is then read as zero bytes.
std::string Bytes(const grpc::ByteBuffer& buffer) {
    std::vector<grpc::Slice> slices;
    std::string out;
    if (!buffer.Dump(&slices).ok()) return out;
    out.reserve(buffer.Length());
    for (const grpc::Slice& s : slices) out.append(reinterpret_cast<const char*>(s.begin()), s.size());
    return out;
}

// Serializes into a single slice and replaces whatever out held before.
void Put(const google::protobuf::Message& message, grpc::ByteBuffer& out) {
    const std::string bytes = message.SerializeAsString();
    grpc::Slice slice(bytes);
    out = grpc::ByteBuffer(&slice, 1);
}

// A failed read becomes INVALID_ARGUMENT naming the rpc, the expected message type and the byte
// count, never the bytes themselves.
template <class M>
Status Parse(const std::string& bytes, M& message, std::string_view rpc) {
    if (message.ParseFromString(bytes)) return Status::OK;
    return Status(StatusCode::INVALID_ARGUMENT, fmt::format("{}: the request does not read as a {} message ({} bytes), or one of its "
                                                            "texts is not UTF-8",
                                                            rpc, M::descriptor()->name(), bytes.size()));
}

// A stream refused before it began.
class Refusal final : public grpc::ServerWriteReactor<grpc::ByteBuffer> {
public:
    // Finishes in the constructor, so the reactor is already complete when it is returned; OnDone
    // frees it because nothing else owns it.
    explicit Refusal(Status status) { Finish(std::move(status)); }
    void OnDone() override { delete this; }
};

}  // namespace

// ---------------------------------------------------------------------------------------

using RawService = service::Controller::WithRawCallbackMethod_Open<service::Controller::WithRawCallbackMethod_Call<
    service::Controller::WithRawCallbackMethod_Notifications<service::Controller::WithRawCallbackMethod_InFlight<
        service::Controller::WithRawCallbackMethod_Close<service::Controller::Service>>>>>;

class NoteStream;

// Holds the raw service together with the pump's state; the Daemon builds one and registers it
// with its server.
class ControllerService final : public RawService {
public:
    using Describe = std::function<std::pair<std::string, std::string>(const std::string& peer)>;

    ControllerService(SharedController& shared, ServiceOptions options, Describe describe);
    ~ControllerService() override;

    grpc::ServerUnaryReactor* Open(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in, grpc::ByteBuffer* out) override;
    grpc::ServerUnaryReactor* Call(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in, grpc::ByteBuffer* out) override;
    grpc::ServerWriteReactor<grpc::ByteBuffer>* Notifications(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in) override;
    grpc::ServerUnaryReactor* InFlight(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in, grpc::ByteBuffer* out) override;
    grpc::ServerUnaryReactor* Close(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in, grpc::ByteBuffer* out) override;

    // Answers held back by the latency fault go out now: the server is stopping.
    void Hurry();
    // Ends the thread that serves the streams, once the server no longer serves.
    void StopPump();

    // A stream has something to send or its state changed; only queues.
    void Ready(NoteStream* stream);
    void Forget(NoteStream* stream);
    SharedController& Shared() { return m_shared; }

private:
    Status Authorize(grpc::ServerContextBase* context) const;
    grpc::ServerUnaryReactor* Answer(grpc::CallbackServerContext* context, const Status& status,
                                     const google::protobuf::Message& reply, grpc::ByteBuffer* out, bool delay);
    void After(std::chrono::milliseconds wait, std::function<void()> what);
    void RunPump();

    SharedController& m_shared;
    ServiceOptions m_options;
    Describe m_describe;
    std::string m_callList;
    std::mutex m_randomMutex;
    std::mt19937 m_random;

    // The one thread that serves every stream, sends the answers the latency fault holds
    // back and keeps the grace period.
    std::mutex m_pumpMutex;
    std::condition_variable m_pumpWake;
    // Owns every live stream, keyed by raw pointer. Ready looks here first, so a stream already
    // forgotten is never queued again.
    std::map<NoteStream*, std::shared_ptr<NoteStream>> m_streams;
    // Streams waiting for the pump, each at most once because of its queued flag; the shared_ptr
    // keeps a stream alive while it is pumped, even if Forget runs meanwhile.
    std::deque<std::shared_ptr<NoteStream>> m_ready;
    // Deferred actions keyed by due time; a multimap, since two answers can fall due at the same
    // instant.
    std::multimap<Clock::time_point, std::function<void()>> m_timed;
    // When the pump next asks the shared controller to end stale sessions; Open pulls it forward.
    Clock::time_point m_nextGrace = Clock::now();
    // Once set, timed actions run whatever their due time.
    bool m_hurry = false;
    bool m_stop = false;
    std::thread m_pump;
};

// One session's notification stream: written by the pump whenever the session has a
// notification and no write is on its way, so a client that does not read holds one
// message of ours, not a thread.
class NoteStream final : public grpc::ServerWriteReactor<grpc::ByteBuffer>, public SharedController::Sink {
public:
    NoteStream(ControllerService& owner, grpc::CallbackServerContext* context) : m_owner(owner), m_context(context) {}

    // Stores the attached stream under the lock before anything else, then queues itself so the
    // pump sends whatever is already waiting.
    void Begin(SharedController::Stream stream) {
        {
            std::lock_guard lock(m_mutex);
            m_stream.emplace(stream);
        }
        // The client learns that its stream stands before the first notification.
        StartSendInitialMetadata();
        m_owner.Ready(this);
    }
    // Finished at once: the session was not there to attach.
    void Refuse(Status status) {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        Finish(std::move(status));
    }

    // Called from the shared controller when the session has news; it only queues and never writes
    // on the caller's thread.
    void Wake() override { m_owner.Ready(this); }

    // On the pump's thread.
    void Pump() {
        // Copies the stream handle and the broken flag under the lock, then works outside it, so
        // Take and StartWrite never run while m_mutex is held.
        std::optional<SharedController::Stream> stream;
        bool broken = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_finished || !m_stream) return;
            // At most one write is under way; OnWriteDone queues the stream again when that write
            // completes.
            if (m_writing) {
                // A client that does not read is not waited for once a bound has ended it.
                if (m_stream->EndedByBound() && !m_cancelled) {
                    m_cancelled = true;
                    // TryCancel asks the stack to give up the stuck write; m_cancelled keeps this
                    // to one request however often the stream is pumped.
                    m_context->TryCancel();
                }
                return;
            }
            stream = m_stream;
            broken = m_broken;
        }
        // A broken transport ends the session's stream as well, before the reactor finishes with
        // CANCELLED.
        if (broken) {
            stream->End("its client is gone");
            End(Status(StatusCode::CANCELLED, "the client is gone"));
            return;
        }
        Note note;
        std::string why;
        bool bound = false;
        // Take hands over one notification at a time; Nothing leaves the stream idle until the
        // next Wake or finished write queues it again.
        switch (stream->Take(note, why, bound)) {
            case SharedController::Stream::Got::Note: {
                service::Notification out;
                out.set_seq(note.seq);
                out.set_msg(note.msg);
                out.set_wparam(note.wParam);
                out.set_lparam(note.lParam);
                out.set_ends_job(note.endsJob);
                {
                    std::lock_guard lock(m_mutex);
                    // m_writing is set and the buffer filled under the lock before StartWrite, so
                    // any other Pump sees the write under way; m_buffer must stay untouched until
                    // OnWriteDone.
                    m_writing = true;
                    Put(out, m_buffer);
                }
                StartWrite(&m_buffer);
                return;
            }
            case SharedController::Stream::Got::Ended:
                // An end caused by a bound reports RESOURCE_EXHAUSTED, and any other end
                // UNAVAILABLE, each with the reason Take gave.
                End(Status(bound ? StatusCode::RESOURCE_EXHAUSTED : StatusCode::UNAVAILABLE, why));
                return;
            case SharedController::Stream::Got::Nothing: return;
        }
    }

    // A failed write marks the stream broken; either way the pump is asked back, to send the next
    // notification or to end the stream.
    void OnWriteDone(bool ok) override {
        {
            std::lock_guard lock(m_mutex);
            m_writing = false;
            if (!ok) m_broken = true;
        }
        m_owner.Ready(this);
    }
    void OnCancel() override {
        {
            std::lock_guard lock(m_mutex);
            m_broken = true;
        }
        m_owner.Ready(this);
    }
    // Detaches from the session so it stops waking this reactor, then drops the service's
    // reference to it.
    void OnDone() override {
        std::optional<SharedController::Stream> stream;
        {
            std::lock_guard lock(m_mutex);
            stream = m_stream;
        }
        if (stream) stream->Detach();
        m_owner.Forget(this);  // may be the last reference: nothing after
    }

    bool queued = false;  // in the pump's list; under the pump's lock

private:
    // Makes sure Finish is called at most once, whichever of Refuse, a bound or a broken client
    // gets there first.
    void End(Status status) {
        {
            std::lock_guard lock(m_mutex);
            if (m_finished) return;
            m_finished = true;
        }
        Finish(std::move(status));
    }

    ControllerService& m_owner;
    grpc::CallbackServerContext* m_context;
    std::mutex m_mutex;
    std::optional<SharedController::Stream> m_stream;
    grpc::ByteBuffer m_buffer;  // the write on its way
    // All four flags are read and written under m_mutex.
    bool m_writing = false, m_broken = false, m_finished = false, m_cancelled = false;
};

// A missing log callback becomes a no-op so callers need not check it; the pump thread starts
// last, after every member it reads is built.
ControllerService::ControllerService(SharedController& shared, ServiceOptions options, Describe describe)
    : m_shared(shared), m_options(std::move(options)), m_describe(std::move(describe)),
      m_callList(service::CallListFingerprint()), m_random(std::random_device{}()) {
    if (!m_options.log) m_options.log = [](const std::string&) {};
    m_pump = std::thread([this] { RunPump(); });
}

// Joins the pump before the members it uses are destroyed; a second StopPump is harmless because
// the joined thread is no longer joinable.
ControllerService::~ControllerService() { StopPump(); }

// Also sets m_hurry, so timed answers still waiting run before the pump returns: RunPump drains
// m_ready and m_timed before it checks m_stop.
void ControllerService::StopPump() {
    {
        std::lock_guard lock(m_pumpMutex);
        m_stop = true;
        m_hurry = true;
    }
    m_pumpWake.notify_all();
    if (m_pump.joinable()) m_pump.join();
}

void ControllerService::Hurry() {
    {
        std::lock_guard lock(m_pumpMutex);
        m_hurry = true;
    }
    m_pumpWake.notify_all();
}

// Skips streams no longer in m_streams and streams already queued, so many wakes between two pumps
// make a single entry.
void ControllerService::Ready(NoteStream* stream) {
    {
        std::lock_guard lock(m_pumpMutex);
        const auto it = m_streams.find(stream);
        if (it == m_streams.end() || stream->queued) return;
        stream->queued = true;
        m_ready.push_back(it->second);
    }
    m_pumpWake.notify_all();
}

// last is declared before the guard, so it is destroyed after m_pumpMutex is released; a
// NoteStream's destructor never runs under the pump lock.
void ControllerService::Forget(NoteStream* stream) {
    std::shared_ptr<NoteStream> last;  // released after the lock
    std::lock_guard lock(m_pumpMutex);
    const auto it = m_streams.find(stream);
    if (it == m_streams.end()) return;
    last = std::move(it->second);
    m_streams.erase(it);
}

// Schedules what on the pump thread at now plus wait; the notify lets a sleeping pump shorten a
// longer wait.
void ControllerService::After(std::chrono::milliseconds wait, std::function<void()> what) {
    {
        std::lock_guard lock(m_pumpMutex);
        m_timed.emplace(Clock::now() + wait, std::move(what));
    }
    m_pumpWake.notify_all();
}

// Each turn does one thing, in this order: a ready stream, a timed action that is due, exit on
// stop, the grace check, otherwise sleep until the earlier of the grace time and the first timed
// action. The lock is let go around all outside work, so Ready, After and Open never wait on a
// write or on EndStale.
void ControllerService::RunPump() {
    std::unique_lock lock(m_pumpMutex);
    for (;;) {
        const auto now = Clock::now();
        if (!m_ready.empty()) {
            std::shared_ptr<NoteStream> stream = std::move(m_ready.front());
            m_ready.pop_front();
            // Cleared before Pump runs, so a Ready that arrives during the pump queues the stream
            // again.
            stream->queued = false;
            lock.unlock();
            stream->Pump();
            // Reset before relocking: if Forget has already dropped its reference, the stream is
            // destroyed outside the lock.
            stream.reset();
            lock.lock();
            continue;
        }
        if (!m_timed.empty() && (m_hurry || m_timed.begin()->first <= now)) {
            auto what = std::move(m_timed.begin()->second);
            m_timed.erase(m_timed.begin());
            lock.unlock();
            what();
            lock.lock();
            continue;
        }
        if (m_stop) return;
        if (m_nextGrace <= now) {
            lock.unlock();
            // EndStale gives when it next needs to run, or nothing.
            const auto next = m_shared.EndStale(now);
            lock.lock();
            // Nothing waits: the next Open says when to look again.
            m_nextGrace = next.value_or(Clock::time_point::max());
            continue;
        }
        auto until = m_nextGrace;
        if (!m_timed.empty()) until = std::min(until, m_timed.begin()->first);
        // With no grace time and no timed action pending, only a notify wakes the pump.
        if (until == Clock::time_point::max()) {
            m_pumpWake.wait(lock);
        } else {
            m_pumpWake.wait_until(lock, until);
        }
    }
}

// An empty configured token switches checking off for every rpc. Otherwise the authorization
// metadata must equal Bearer, a space and the token, compared with SameSecret; both refusals are
// logged with the peer's long description.
Status ControllerService::Authorize(grpc::ServerContextBase* context) const {
    if (m_options.token.empty()) return Status::OK;
    const auto& metadata = context->client_metadata();
    const auto it = metadata.find("authorization");
    if (it == metadata.end()) {
        m_options.log("refused " + m_describe(context->peer()).second + ": no token");
        return Status(StatusCode::UNAUTHENTICATED, "this controller asks for a token: send the metadata \"authorization: Bearer TOKEN\"");
    }
    if (!SameSecret(std::string_view(it->second.data(), it->second.size()), "Bearer " + m_options.token)) {
        m_options.log("refused " + m_describe(context->peer()).second + ": wrong token");
        return Status(StatusCode::UNAUTHENTICATED, "the token sent is not this controller's");
    }
    return Status::OK;
}

// The reply is serialized only on success; a failed status sends no body. With delay and a
// positive maximum, a uniform draw in [min, max] ms decides the hold: 0 finishes at once, any
// other value defers Finish to the pump through After. Example: min 50, max 200 may draw 120, and
// the reply leaves 120 ms later, or sooner once Hurry is called.
grpc::ServerUnaryReactor* ControllerService::Answer(grpc::CallbackServerContext* context, const Status& status,
                                                    const google::protobuf::Message& reply, grpc::ByteBuffer* out, bool delay) {
    grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
    if (status.ok()) Put(reply, *out);
    int ms = 0;
    if (delay && m_options.latencyMaxMs > 0) {
        // The generator is shared by every rpc thread, hence its own mutex.
        std::lock_guard lock(m_randomMutex);
        ms = std::uniform_int_distribution<int>(m_options.latencyMinMs, m_options.latencyMaxMs)(m_random);
    }
    if (ms == 0) {
        reactor->Finish(status);
    } else {
        After(std::chrono::milliseconds(ms), [reactor, status] { reactor->Finish(status); });
    }
    return reactor;
}

// Checks the token, then the request, then that the client's call-list fingerprint equals ours,
// and only then asks the shared controller for a session; its refusals come back as
// RESOURCE_EXHAUSTED with its text.
grpc::ServerUnaryReactor* ControllerService::Open(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in,
                                                  grpc::ByteBuffer* out) {
    service::OpenRequest request;
    service::OpenReply reply;
    Status status = Authorize(context);
    if (status.ok()) status = Parse(Bytes(*in), request, "Open");
    if (status.ok()) {
        const auto [peer, peerText] = m_describe(context->peer());
        // The client's name is quoted and cut to 80 bytes; an empty name reads as a client.
        const std::string client =
            (request.client().empty() ? std::string("a client") : "\"" + LogText(request.client(), 80) + "\"") + " (" + peerText + ")";
        if (request.call_list() != m_callList) {
            m_options.log("refused " + client + ": call list " + LogText(request.call_list(), 60) + ", ours " + m_callList);
            status = Status(StatusCode::FAILED_PRECONDITION, "the client's call list (" + LogText(request.call_list(), 60) +
                                                                 ") is not this controller's (" + m_callList +
                                                                 "): use a client and a controller of the same version");
        } else {
            std::string refusal;
            const auto session = m_shared.Open(client, peer, refusal);
            if (!session) {
                status = Status(StatusCode::RESOURCE_EXHAUSTED, refusal);
            } else {
                reply.set_session(*session);
                reply.set_controller(m_options.name);
                {
                    // A new session needs a grace deadline, so the pump is told to check within a
                    // millisecond; min keeps an earlier deadline if one is set.
                    std::lock_guard lock(m_pumpMutex);
                    m_nextGrace = std::min(m_nextGrace, Clock::now() + std::chrono::milliseconds(1));
                }
                m_pumpWake.notify_all();
            }
        }
    }
    return Answer(context, status, reply, out, false);
}

// Unlike the other rpcs it does not read the request first: ScanCall takes the call number and
// per-argument sizes from the raw bytes, so oversized lists and texts are refused before any
// values exist.
grpc::ServerUnaryReactor* ControllerService::Call(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in,
                                                  grpc::ByteBuffer* out) {
    service::CallReply reply;
    Status status = Authorize(context);
    if (!status.ok()) return Answer(context, status, reply, out, false);
    const std::string bytes = Bytes(*in);
    service::CallShape shape;
    std::string problem;
    if (!service::ScanCall(bytes, shape, problem)) {
        return Answer(context, Status(StatusCode::INVALID_ARGUMENT, "Call: " + problem), reply, out, false);
    }
    // Call numbers count from 0; a number at or past kCallCount has no frame.
    if (shape.call >= link::kCallCount) {
        return Answer(context,
                      Status(StatusCode::INVALID_ARGUMENT, "Call: no call " + std::to_string(shape.call) + " in this controller's call list (" +
                                                               std::to_string(link::kCallCount) + " calls, from 0)"),
                      reply, out, false);
    }
    const auto id = static_cast<CallId>(shape.call);
    const std::string_view name = link::kCallNames[shape.call];
    // Refused before the values are built: a list of millions of empty texts is a few bytes each
    // on the wire and many times that once read.
    for (std::size_t i = 0; i < shape.args.size() && problem.empty(); ++i) {
        if (shape.args[i].items > link::kMaxListItems) {
            problem = link::TooManyItems(name, i + 1, shape.args[i].items);
        } else if (shape.args[i].longestText > 4 * link::kMaxTextChars) {
            problem = fmt::format("argument {} of {} holds a text of {} bytes; a call carries at most {} characters in one text", i + 1,
                                  name, shape.args[i].longestText, link::kMaxTextChars);
        }
    }
    // Size refusals are reported to the shared controller and answered with the latency fault, as
    // a real call would be.
    if (!problem.empty()) {
        m_shared.NoteRefusal(id, problem);
        return Answer(context, Status(StatusCode::RESOURCE_EXHAUSTED, problem), reply, out, true);
    }
    service::CallRequest request;
    status = Parse(bytes, request, "Call");
    if (status.ok()) {
        // The invoker captures request and id, so the frame only supplies the argument storage.
        status = kFrames[shape.call](request, reply, [&](std::span<const LinkArg> args) { return m_shared.Call(request.session(), id, args); });
        // The empty NOT_FOUND from Exchange becomes the session text, with the reason the session
        // ended where one is known.
        if (status.error_code() == StatusCode::NOT_FOUND) status = NoSession(request.session(), m_shared.WhyEnded(request.session()));
    }
    return Answer(context, status, reply, out, true);
}

// Token or read failures get a Refusal. Otherwise the stream is registered in m_streams before
// Attach, so a Wake sent from Attach onward finds it; the map entry, not the returned pointer,
// keeps it alive until OnDone calls Forget.
grpc::ServerWriteReactor<grpc::ByteBuffer>* ControllerService::Notifications(grpc::CallbackServerContext* context,
                                                                            const grpc::ByteBuffer* in) {
    service::SessionRequest request;
    Status status = Authorize(context);
    if (status.ok()) status = Parse(Bytes(*in), request, "Notifications");
    if (!status.ok()) return new Refusal(status);
    auto stream = std::make_shared<NoteStream>(*this, context);
    {
        std::lock_guard lock(m_pumpMutex);
        m_streams.emplace(stream.get(), stream);
    }
    auto attached = m_shared.Attach(request.session(), *stream);
    if (!attached) {
        // A session that is unknown, or whose stream is already attached, fails with
        // FAILED_PRECONDITION; Refuse finishes at once, and OnDone later removes the registration.
        stream->Refuse(Status(StatusCode::FAILED_PRECONDITION, "no session \"" + LogText(request.session(), 40) +
                                                                   "\" without its stream on this controller: open a new one"));
    } else {
        stream->Begin(*attached);
    }
    return stream.get();
}

// Reports what Flight gives for the session, its jobs and last notification; an unknown session
// gets the NoSession status.
grpc::ServerUnaryReactor* ControllerService::InFlight(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in,
                                                      grpc::ByteBuffer* out) {
    service::SessionRequest request;
    service::InFlightReply reply;
    Status status = Authorize(context);
    if (status.ok()) status = Parse(Bytes(*in), request, "InFlight");
    if (status.ok()) {
        const auto flight = m_shared.Flight(request.session());
        if (!flight) {
            status = NoSession(request.session(), m_shared.WhyEnded(request.session()));
        } else {
            reply.set_jobs(flight->jobs);
            reply.set_last_notification(flight->lastNote);
        }
    }
    return Answer(context, status, reply, out, false);
}

grpc::ServerUnaryReactor* ControllerService::Close(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in,
                                                   grpc::ByteBuffer* out) {
    service::SessionRequest request;
    service::Empty reply;
    Status status = Authorize(context);
    if (status.ok()) status = Parse(Bytes(*in), request, "Close");
    // End's result is not looked at, so closing a session that is already gone still answers OK.
    if (status.ok()) m_shared.End(request.session(), "closed by its client");  // closed either way
    return Answer(context, status, reply, out, false);
}

// ---------------------------------------------------------------------------------------

std::string LogText(std::string_view text, std::size_t limit) {
    // Escapes control bytes in at most limit bytes and counts what was cut. Example: a 100-byte
    // text with limit 40 ends with ... (60 bytes more).
    std::string out = link::EscapeBytes(text.substr(0, limit), link::Escape::Controls);
    if (text.size() > limit) out += fmt::format("... ({} bytes more)", text.size() - limit);
    return out;
}

// Any 127.x.y.z IPv4 address, ::1, and IPv4-mapped IPv6 addresses whose IPv4 part starts with 127
// count as loopback; text that reads as neither family does not.
bool IsLoopbackAddress(const std::string& address) {
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// Lists each distinct numeric address the host resolves to for stream sockets, in resolver order;
// entries that cannot be printed are skipped, and an empty list is an error.
bool ResolveHost(const std::string& host, std::vector<std::string>& addresses, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0) {
        error = "cannot resolve " + host + ": " + gai_strerror(rc);
        return false;
    }
    addresses.clear();
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = "";
        if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) continue;
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.push_back(text);
    }
    freeaddrinfo(found);
    if (addresses.empty()) error = host + " resolves to no address";
    return !addresses.empty();
}

bool ParseListen(std::string_view text, Listen& out, std::string& error) {
    if (!service::ParseAddress(text, out, error, true)) return false;
    // Unix socket paths are made absolute and normalized, so later uses of the path do not depend
    // on the working directory.
    if (out.local) out.path = std::filesystem::absolute(out.path).lexically_normal().string();
    return true;
}

// ---------------------------------------------------------------------------------------

Daemon::Daemon(SharedController& shared, ServiceOptions options) : m_shared(shared), m_options(std::move(options)) {
    if (!m_options.log) m_options.log = [](const std::string&) {};
    // A missing resolver becomes ResolveHost; a caller may supply its own.
    if (!m_options.resolve) m_options.resolve = ResolveHost;
    // The protocol library's own complaints about a client's bytes would reach the log raw.
    google::protobuf::SetLogHandler(nullptr);
    // The service asks the daemon to describe peers, which reads m_peers as filled by Accept.
    m_service = std::make_unique<ControllerService>(m_shared, m_options, [this](const std::string& peer) { return DescribePeer(peer); });
}

Daemon::~Daemon() {
    if (m_server) Stop("the controller stops");
}

// Gives a short identity and a longer text. For an fd peer taken by Accept these are the uid and
// the uid with the pid; for others the address less its last colon part and the whole peer, each
// escaped and cut to 80 bytes.
std::pair<std::string, std::string> Daemon::DescribePeer(const std::string& peer) {
    if (peer.starts_with("fd:")) {
        std::lock_guard lock(m_peersMutex);
        const auto it = m_peers.find(std::atoi(peer.c_str() + 3));
        if (it != m_peers.end()) {
            const std::string uid = "uid " + std::to_string(it->second.uid);
            return {uid, uid + " pid " + std::to_string(it->second.pid)};
        }
    }
    // "ipv4:127.0.0.1:40000": the address without its port is the peer.
    const auto colon = peer.rfind(':');
    return {LogText(colon == std::string::npos ? peer : peer.substr(0, colon), 80), LogText(peer, 80)};
}

// Clears a stale socket file first, then binds a nonblocking, close-on-exec socket and records the
// file's inode, so Stop removes only the file made here.
bool Daemon::ListenUnix(const Listen& listen, std::string& error) {
    if (!remote::FreeSocketPath(listen.path, "controller", error)) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating zero must fit in sun_path.
    if (listen.path.size() >= sizeof address.sun_path) {
        error = listen.path + ": too long for a socket path";
        return false;
    }
    std::memcpy(address.sun_path, listen.path.c_str(), listen.path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = Errno("socket");
        return false;
    }
    // Made 0600 from the start: a client never finds it open to others.
    const mode_t mask = ::umask(0177);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(mask);
    struct stat st {};
    // stat after bind records the inode of the file just created.
    if (!bound || ::listen(fd, 128) != 0 || ::stat(listen.path.c_str(), &st) != 0) {
        error = Errno("cannot listen on " + listen.Text());
        ::close(fd);
        return false;
    }
    m_unixFds.push_back(fd);
    m_sockets.emplace_back(listen.path, st.st_ino);
    return true;
}

// Listening beyond loopback needs both TLS and a token; loopback without a token needs the
// insecure-loopback option. m_refused is set only for these two refusals, not when resolving
// fails.
bool Daemon::ListenTcp(const Listen& listen, bool tls, std::vector<std::string>& targets, std::string& error) {
    std::vector<std::string> addresses;
    if (!m_options.resolve(listen.host, addresses, error)) {
        error = listen.Text() + ": " + error;
        return false;
    }
    std::string all;
    for (const std::string& a : addresses) all += (all.empty() ? "" : ", ") + a;
    // Loopback only if every resolved address is loopback; one other address makes the whole
    // listen remote.
    const bool loopback = std::all_of(addresses.begin(), addresses.end(), IsLoopbackAddress);
    if (!loopback && (!tls || m_options.token.empty())) {
        m_refused = true;
        error = listen.Text() + " is reachable from other machines (" + listen.host + " is " + all +
                "): it needs TLS (--tls-cert, --tls-key) and a token (--token-file)";
        return false;
    }
    if (loopback && m_options.token.empty() && !m_options.insecureLoopback) {
        m_refused = true;
        error = listen.Text() + " without a token: every user of this machine could drive this controller and reach its host "
                                "folder; give --token-file FILE, or --insecure-loopback to allow that";
        return false;
    }
    // The addresses checked, not the name again: what it resolves to may change meanwhile.
    for (const std::string& a : addresses) {
        // IPv6 addresses are bracketed in the target. Example: ::1 with port 7000 gives
        // [::1]:7000.
        targets.push_back((a.find(':') != std::string::npos ? "[" + a + "]" : a) + ":" + std::to_string(listen.port));
        if (listen.port == 0) break;  // one free port, on the first address
    }
    return true;
}

// Resets m_refused, sets keepalive and message limits, checks TCP listens before any Unix socket
// file is made, then builds the server. On any failure, fail closes the Unix sockets and removes
// their files.
bool Daemon::Start(const std::vector<Listen>& listens, const std::optional<TlsFiles>& tls, std::string& error) {
    m_refused = false;
    grpc::ServerBuilder builder;
    // Dead peers are found by the stack's keepalive; clients may ping as often as every 5 s.
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, 20000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 10000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, kMinPingMs);
    // Zero lifts the limit on pings sent without data.
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    // Both directions are capped at the link's message bound.
    builder.SetMaxReceiveMessageSize(static_cast<int>(link::kMaxMessageBytes));
    builder.SetMaxSendMessageSize(static_cast<int>(link::kMaxMessageBytes));

    // Unix connections are added by Accept separately, so these credentials apply to the TCP ports
    // only.
    std::shared_ptr<grpc::ServerCredentials> tcpCredentials = grpc::InsecureServerCredentials();
    if (tls) {
        grpc::SslServerCredentialsOptions ssl;
        ssl.pem_key_cert_pairs.push_back({tls->keyPem, tls->certPem});
        tcpCredentials = grpc::SslServerCredentials(ssl);
    }
    const auto fail = [&] {
        for (int fd : m_unixFds) ::close(fd);
        m_unixFds.clear();
        for (const auto& [path, ino] : m_sockets) ::unlink(path.c_str());
        m_sockets.clear();
        return false;
    };
    // TCP first: a refused address leaves no socket file behind.
    std::vector<std::vector<std::string>> targets(listens.size());
    for (std::size_t i = 0; i < listens.size(); ++i) {
        if (!listens[i].local && !ListenTcp(listens[i], tls.has_value(), targets[i], error)) return fail();
    }
    std::vector<std::vector<int>> ports(listens.size());
    for (std::size_t i = 0; i < listens.size(); ++i) {
        ports[i].resize(targets[i].size());
        // AddListeningPort writes the bound port into ports[i][k] when the server starts; 0 there
        // means that address failed.
        for (std::size_t k = 0; k < targets[i].size(); ++k) builder.AddListeningPort(targets[i][k], tcpCredentials, &ports[i][k]);
    }
    for (const Listen& l : listens) {
        if (l.local && !ListenUnix(l, error)) return fail();
    }
    builder.RegisterService(m_service.get());
    m_server = builder.BuildAndStart();
    std::string failed;
    for (std::size_t i = 0; i < listens.size(); ++i) {
        // A listen fails if any of its addresses did; if the server did not build at all, every
        // listen is named.
        const bool bad = std::any_of(ports[i].begin(), ports[i].end(), [](int p) { return p == 0; });
        if (!m_server || bad) failed += (failed.empty() ? "" : ", ") + listens[i].Text();
    }
    if (!failed.empty()) {
        error = "cannot listen on " + failed;
        if (m_server) m_server->Shutdown();
        m_server.reset();
        return fail();
    }
    m_listening = listens;
    for (std::size_t i = 0; i < listens.size(); ++i) {
        // The first address's port is kept, which for port 0 is the port that was picked.
        if (!listens[i].local) m_listening[i].port = ports[i].front();
    }
    // The pipe is what wakes Accept at Stop; if it cannot be made, the server is stopped again at
    // once.
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        error = Errno("pipe");
        Stop("the controller could not start");
        return false;
    }
    m_acceptor = std::thread([this] { Accept(); });
    return true;
}

// Unix connections are taken here, so that each peer is known by its user and process before
// gRPC serves it; another user's connection is closed at once.
void Daemon::Accept() {
    // Polls every Unix listening socket plus the wake pipe's read end; any event on the pipe ends
    // the thread.
    std::vector<pollfd> fds;
    for (int fd : m_unixFds) fds.push_back({fd, POLLIN, 0});
    fds.push_back({m_wake[0], POLLIN, 0});
    bool told = false;
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds.back().revents != 0) return;
        for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0) continue;
            const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                // Running out of descriptors is logged once until a connection succeeds, and the
                // loop pauses 100 ms so it does not spin while the backlog stays readable.
                if ((errno == EMFILE || errno == ENFILE) && !told) {
                    told = true;
                    m_options.log(Errno("cannot take a connection"));
                }
                if (errno == EMFILE || errno == ENFILE) ::poll(nullptr, 0, 100);
                continue;
            }
            told = false;
            ucred cred{};
            socklen_t length = sizeof cred;
            // A peer whose credentials cannot be read, or whose uid is not ours, is closed before
            // gRPC sees it.
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || cred.uid != ::geteuid()) {
                m_options.log("refused uid " + std::to_string(cred.uid) + " pid " + std::to_string(cred.pid) +
                              ": another user (this controller serves uid " + std::to_string(::geteuid()) + " only)");
                ::close(fd);
                continue;
            }
            {
                std::lock_guard lock(m_peersMutex);
                // Kept by descriptor so DescribePeer can map the fd peer name back to its uid and
                // pid.
                m_peers[fd] = {cred.uid, cred.pid};
            }
            // The descriptor goes to gRPC as an insecure channel; on Unix connections the uid
            // check above is what admits a peer.
            grpc::AddInsecureChannelFromFd(m_server.get(), fd);
        }
    }
}

// Order matters: the acceptor stops and the listening sockets close so no new peer arrives,
// sessions end with why, held-back answers are hurried, then the server has five seconds to shut
// down. A socket file is removed only if its inode still matches the one bound, so a file another
// process has put at that path stays.
void Daemon::Stop(const std::string& why) {
    if (!m_server) return;
    if (m_acceptor.joinable()) {
        const char stop = 1;
        (void)!::write(m_wake[1], &stop, 1);
        m_acceptor.join();
    }
    for (int fd : {m_wake[0], m_wake[1]}) {
        if (fd >= 0) ::close(fd);
    }
    // Marked -1 so the descriptors are not closed a second time.
    m_wake[0] = m_wake[1] = -1;
    for (int fd : m_unixFds) ::close(fd);
    m_unixFds.clear();
    m_shared.EndAll(why);
    m_service->Hurry();
    m_server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
    m_server->Wait();
    m_server.reset();
    for (const auto& [path, ino] : m_sockets) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && st.st_ino == ino) ::unlink(path.c_str());
    }
    m_sockets.clear();
}

}  // namespace vantel::controller
