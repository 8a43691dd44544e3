/*
 * Serves the controller over gRPC's callback API, with raw ByteBuffers parsed here into protobuf
 * messages. Each RPC first checks the optional bearer token, then parses its request and hands the
 * work to SharedController. Unary answers go through Answer, which counts the call until its
 * OnDone and may put off Finish on the pump to add fault latency. Notifications registers a
 * NoteStream in m_streams and attaches it to the session. The call count and m_streams let
 * AwaitIdle tell when the service is quiet, and once Closing has recorded a reason, new Open and
 * Notifications requests are refused with it.
 */
#include "controller/rpc.h"

#include <google/protobuf/stubs/logging.h>

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "controller/note_stream.h"
#include "link/bounds.h"
#include "service/wire.h"

namespace vantel::controller {

using grpc::Status;
using grpc::StatusCode;
using link::CallId;
using link::LinkArg;

namespace {

// An empty why means no reason was recorded for the session, so a generic text is given. Either
// way the code is UNAVAILABLE and the client is told to open a new session.
Status NoSession(const std::string& id, const std::string& why) {
    return Status(StatusCode::UNAVAILABLE,
                  (why.empty() ? "no session \"" + LogText(id, 40) + "\" on this controller (it ended)" : why) + ": open a new one");
}

// Names the oneof field the client set, using the same words as Wanted, so the error compares like
// with like. A value with no field set reads as "nothing".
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

// Each argument type is mapped to the wording KindOf uses; any type not listed here reads as "a
// number".
std::string Wanted(link::ArgType type) {
    return link::VisitArgType(type, []<class Tag>(Tag) -> std::string {
        using T = link::ArgValue<Tag>;
        if constexpr (std::is_same_v<T, std::wstring>) return "text";
        else if constexpr (std::is_same_v<T, link::StringArray>) return "a list of texts";
        else if constexpr (std::is_same_v<T, link::BoolArray>) return "a list of flags";
        else if constexpr (std::is_same_v<T, link::ByteArray>) return "bytes";
        else if constexpr (std::is_same_v<T, link::DWordArray>) return "a list of numbers";
        else return "a number";
    });
}

using Invoker = std::function<std::optional<std::int32_t>(std::span<const LinkArg>)>;

// One call's values: in-values from the request, out-values into the reply.
Status Exchange(const service::CallRequest& request, service::CallReply& reply, const Invoker& invoke,
                std::span<const LinkArg> args) {
    // DoCall has already checked call() against kCallCount, so the index into kCallNames is in
    // range.
    const CallId id = static_cast<CallId>(request.call());
    const std::string_view name = link::kCallNames[request.call()];
    // The count includes out-arguments: the client sends a placeholder for each of them, and those
    // values are never read.
    if (static_cast<std::size_t>(request.args_size()) != args.size()) {
        return Status(StatusCode::INVALID_ARGUMENT, std::string(name) + " takes " + std::to_string(args.size()) + " arguments, not " +
                                                        std::to_string(request.args_size()));
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const service::Value& v = request.args(static_cast<int>(i));
        // Only in-arguments are filled from the request; TakeValue fails when the value is of the
        // wrong kind, and the first such argument is named, counting from 1.
        if (!args[i].out && !service::TakeValue(v, args[i])) {
            return Status(StatusCode::INVALID_ARGUMENT, "argument " + std::to_string(i + 1) + " of " + std::string(name) + " must be " +
                                                            Wanted(args[i].type) + ", not " + KindOf(v));
        }
    }
    // The size is judged before invoke, but invoke still runs, so a missing session is reported in
    // preference to an oversized call.
    const auto oversized = link::OversizedIn(id, args);
    const std::optional<std::int32_t> ret = invoke(args);  // an oversized call is refused, and logged, there
    // NOT_FOUND with no text is a marker: DoCall replaces it with NoSession's text and the
    // session's recorded reason.
    if (!ret) return Status(StatusCode::NOT_FOUND, {});  // no such session: the caller says why
    if (oversized) return Status(StatusCode::RESOURCE_EXHAUSTED, *oversized);
    reply.set_ret(*ret);
    for (const LinkArg& a : args) {
        if (a.out) service::PutValue(a, *reply.add_outs());
    }
    return Status::OK;
}


// What an answer may take with the notifications it carries: far below the bound of a message.
constexpr std::size_t kNotesWithReplyBytes = std::size_t{1} << 20;

// The loop always runs a.size() times and pads b with zero, while a difference in length starts
// diff at 1. For example, "ab" against "abc" gives 1 even though the loop sees no difference.
bool SameSecret(std::string_view a, std::string_view b) {
    // Alike in time whatever the first difference.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return diff == 0;
}

// A failed parse becomes INVALID_ARGUMENT naming the RPC, the message type and the byte count.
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
    // Counted as a call from construction until OnDone, so AwaitIdle also waits for refused
    // streams. The object deletes itself in OnDone.
    Refusal(ControllerService& owner, Status status) : m_owner(owner) {
        m_owner.CallBegun();
        Finish(std::move(status));
    }
    void OnDone() override {
        m_owner.CallDone();
        delete this;
    }

private:
    ControllerService& m_owner;
};

// A unary call, counted until its answer has gone out.
class UnaryCall final : public grpc::ServerUnaryReactor {
public:
    // Counted at construction; Answer calls Finish later, either at once or from the pump after a
    // delay, and OnDone uncounts the call and deletes the object.
    explicit UnaryCall(ControllerService& owner) : m_owner(owner) { m_owner.CallBegun(); }
    void OnDone() override {
        m_owner.CallDone();
        delete this;
    }
    // OnDone only counts: run where the call ends, not after a hop to gRPC's executor thread.
    bool InternalInlineable() override { return true; }

private:
    ControllerService& m_owner;
};

}  // namespace

// Gathers the buffer's slices into one string; when Dump fails, the result is an empty string.
std::string Bytes(const grpc::ByteBuffer& buffer) {
    std::vector<grpc::Slice> slices;
    std::string out;
    if (!buffer.Dump(&slices).ok()) return out;
    out.reserve(buffer.Length());
    for (const grpc::Slice& s : slices) out.append(reinterpret_cast<const char*>(s.begin()), s.size());
    return out;
}

// failure and result are set only when the note has them, so those fields stay absent on the wire
// otherwise.
void PutNote(const Note& note, service::Notification& out) {
    out.set_seq(note.seq);
    out.set_msg(note.msg);
    out.set_wparam(note.wParam);
    out.set_lparam(note.lParam);
    out.set_ends_job(note.endsJob);
    if (!note.failure.empty()) out.set_failure(note.failure);
    if (note.result) *out.mutable_result() = *note.result;
}

// The whole message is serialised into a single slice.
void Put(const google::protobuf::Message& message, grpc::ByteBuffer& out) {
    const std::string bytes = message.SerializeAsString();
    grpc::Slice slice(bytes);
    out = grpc::ByteBuffer(&slice, 1);
}

// A missing logger is replaced by one that does nothing, so later code calls it without a check.
// The pump thread starts last, once every member it uses is built.
ControllerService::ControllerService(SharedController& shared, ServiceOptions options, DescribePeer describe)
    : m_shared(shared), m_options(std::move(options)), m_describe(std::move(describe)),
      m_callList(service::CallListFingerprint()), m_random(std::random_device{}()) {
    if (!m_options.log) m_options.log = [](const std::string&, Priority) {};
    m_pump = std::thread([this] { RunPump(); });
}

// Joins the pump, which first runs every stream and task still queued.
ControllerService::~ControllerService() { StopPump(); }

// m_hurry makes delayed answers go out at once instead of waiting out their latency, and the
// reason stored here is what DoOpen and Notifications return from then on.
void ControllerService::Closing(const std::string& why) {
    {
        std::lock_guard lock(m_pumpMutex);
        m_closing = why;
        m_hurry = true;
    }
    m_pumpWake.notify_all();
}

// Returns false if the deadline passes while a stream is still registered or a call is still
// counted; Forget and CallDone wake the wait.
bool ControllerService::AwaitIdle(Clock::time_point until) {
    std::unique_lock lock(m_pumpMutex);
    return m_idle.wait_until(lock, until, [&] { return m_streams.empty() && m_calls == 0; });
}

void ControllerService::CallBegun() {
    std::lock_guard lock(m_pumpMutex);
    ++m_calls;
}

std::string ControllerService::Closed() {
    std::lock_guard lock(m_pumpMutex);
    return m_closing;
}

void ControllerService::CallDone() {
    {
        std::lock_guard lock(m_pumpMutex);
        --m_calls;
    }
    m_idle.notify_all();
}

// Without a configured token every caller is admitted. Otherwise the metadata must equal "Bearer "
// + token exactly, and each refusal is logged with the peer's description.
Status ControllerService::Authorize(grpc::ServerContextBase* context) const {
    if (m_options.token.empty()) return Status::OK;
    const auto& metadata = context->client_metadata();
    const auto it = metadata.find("authorization");
    if (it == metadata.end()) {
        m_options.log("refused " + m_describe(context->peer()).second + ": no token", Priority::Warning);
        return Status(StatusCode::UNAUTHENTICATED, "this controller asks for a token: send the metadata \"authorization: Bearer TOKEN\"");
    }
    if (!SameSecret(std::string_view(it->second.data(), it->second.size()), "Bearer " + m_options.token)) {
        m_options.log("refused " + m_describe(context->peer()).second + ": wrong token", Priority::Warning);
        return Status(StatusCode::UNAUTHENTICATED, "the token sent is not this controller's");
    }
    return Status::OK;
}

// Authorization comes before the bytes are read, so a caller without the token only ever learns
// UNAUTHENTICATED.
template <class M>
Status ControllerService::Admit(grpc::ServerContextBase* context, const grpc::ByteBuffer& in, M& request,
                                std::string_view rpc) const {
    if (Status status = Authorize(context); !status.ok()) return status;
    return Parse(Bytes(in), request, rpc);
}

grpc::ServerUnaryReactor* ControllerService::Answer(const Status& status, const google::protobuf::Message& reply, grpc::ByteBuffer* out,
                                                    bool delay) {
    // The reactor is created first so the call is counted even when it finishes at once, and the
    // reply is only serialised on success.
    grpc::ServerUnaryReactor* reactor = new UnaryCall(*this);
    if (status.ok()) Put(reply, *out);
    int ms = 0;
    // The delay is drawn uniformly between the two ends, both included: with 10..200, any whole
    // millisecond from 10 to 200. m_randomMutex is needed because answers are built on many
    // threads.
    if (delay && m_options.latencyMaxMs > 0) {
        std::lock_guard lock(m_randomMutex);
        ms = std::uniform_int_distribution<int>(m_options.latencyMinMs, m_options.latencyMaxMs)(m_random);
    }
    if (ms == 0) {
        reactor->Finish(status);
    } else {
        // Finish runs later on the pump thread; the status is copied into the task because this
        // frame will be gone by then.
        After(std::chrono::milliseconds(ms), [reactor, status] { reactor->Finish(status); });
    }
    return reactor;
}

grpc::ServerUnaryReactor* ControllerService::Open(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in,
                                                  grpc::ByteBuffer* out) {
    service::OpenReply reply;
    // Open is never delayed.
    return Answer(DoOpen(context, *in, reply), reply, out, false);
}

Status ControllerService::DoOpen(grpc::CallbackServerContext* context, const grpc::ByteBuffer& in, service::OpenReply& reply) {
    service::OpenRequest request;
    if (Status status = Admit(context, in, request, "Open"); !status.ok()) return status;
    if (const std::string why = Closed(); !why.empty()) return Status(StatusCode::UNAVAILABLE, why);
    const auto [peer, peerText] = m_describe(context->peer());
    const std::string client =
        (request.client().empty() ? std::string("a client") : "\"" + LogText(request.client(), 80) + "\"") + " (" + peerText + ")";
    // The fingerprint must match this controller's exactly; an empty one gets its own message,
    // which tells the client how to obtain the right fingerprint.
    if (request.call_list().empty()) {
        m_options.log("refused " + client + ": no call list", Priority::Warning);
        return Status(StatusCode::FAILED_PRECONDITION, "Open needs the call list's fingerprint (call_list): call Describe first, "
                                                       "it answers the fingerprint with the calls (this controller's is " + m_callList + ")");
    }
    if (request.call_list() != m_callList) {
        m_options.log("refused " + client + ": call list " + LogText(request.call_list(), 60) + ", ours " + m_callList, Priority::Warning);
        return Status(StatusCode::FAILED_PRECONDITION, "the client's call list (" + LogText(request.call_list(), 60) +
                                                           ") is not this controller's (" + m_callList +
                                                           "): use a client and a controller of the same version");
    }
    // A failed Open counts as a bound being reached (RESOURCE_EXHAUSTED), unless Closing happened
    // in between, in which case it is UNAVAILABLE.
    const Expected<std::string> session = m_shared.Open(client, peer);
    // Closed meanwhile: the controller ended every session and opens none.
    if (!session) return Status(Closed().empty() ? StatusCode::RESOURCE_EXHAUSTED : StatusCode::UNAVAILABLE, session.Why());
    reply.set_session(*session);
    reply.set_controller(m_options.name);
    {
        std::lock_guard lock(m_pumpMutex);
        // The grace check is pulled to about now, so the pump calls EndStale soon and learns the
        // new session's deadline; min keeps any earlier deadline.
        m_nextGrace = std::min(m_nextGrace, Clock::now() + std::chrono::milliseconds(1));
    }
    m_pumpWake.notify_all();
    return Status::OK;
}

grpc::ServerUnaryReactor* ControllerService::Call(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in,
                                                  grpc::ByteBuffer* out) {
    service::CallReply reply;
    Status status;
    {
        // While DoCall runs, Ready queues streams without waking the pump, and PumpReady below
        // writes them on this thread.
        const PumpsHere here;
        status = DoCall(context, *in, reply);
    }
    // A notification the call set off leaves before the call's answer, so both arrive together.
    PumpReady();
    // A call refused unread is answered at once; only what the controller carried out is slow.
    return Answer(status, reply, out,
                  status.error_code() != StatusCode::UNAUTHENTICATED && status.error_code() != StatusCode::INVALID_ARGUMENT);
}

Status ControllerService::DoCall(grpc::CallbackServerContext* context, const grpc::ByteBuffer& in, service::CallReply& reply) {
    if (Status status = Authorize(context); !status.ok()) return status;
    const std::string bytes = Bytes(in);
    // ScanCall reads only the call's shape (the call number, and per argument its item count and
    // longest text), so limits can be checked before any values are built.
    const Expected<service::CallShape> scanned = service::ScanCall(bytes);
    if (!scanned) return Status(StatusCode::INVALID_ARGUMENT, "Call: " + scanned.Why());
    const service::CallShape& shape = *scanned;
    // Checked before the name is looked up in kCallNames.
    if (shape.call >= link::kCallCount) {
        return Status(StatusCode::INVALID_ARGUMENT, "Call: no call " + std::to_string(shape.call) + " in this controller's call list (" +
                                                        std::to_string(link::kCallCount) + " calls, from 0)");
    }
    const auto id = static_cast<CallId>(shape.call);
    const std::string_view name = link::kCallNames[shape.call];
    // Refused before the values are built: a list of millions of empty texts is a few bytes each
    // on the wire and many times that once read.
    std::string problem;
    // Stops at the first argument over a limit. Texts are measured in UTF-8 bytes, and since one
    // character takes at most four bytes, more than 4 × kMaxTextChars bytes must be over the
    // character limit.
    for (std::size_t i = 0; i < shape.args.size() && problem.empty(); ++i) {
        if (shape.args[i].items > link::kMaxListItems) {
            problem = link::TooManyItems(name, i + 1, shape.args[i].items);
        } else if (shape.args[i].longestText > 4 * link::kMaxTextChars) {
            problem = fmt::format("argument {} of {} holds a text of {} bytes; a call carries at most {} characters in one text", i + 1,
                                  name, shape.args[i].longestText, link::kMaxTextChars);
        }
    }
    if (!problem.empty()) {
        // The refusal is reported to the shared controller as well as answered with
        // RESOURCE_EXHAUSTED.
        m_shared.NoteRefusal(id, problem);
        return Status(StatusCode::RESOURCE_EXHAUSTED, problem);
    }
    service::CallRequest request;
    if (Status status = Parse(bytes, request, "Call"); !status.ok()) return status;
    // A view into request's repeated field; it stays valid because request outlives the call made
    // below.
    const std::span<const std::uint64_t> taken(request.taken().data(), static_cast<std::size_t>(request.taken_size()));
    Status status;
    // WithFreshArgs supplies this call's argument slots; Exchange fills them from the request and
    // invokes the shared controller with the session id and taken.
    service::WithFreshArgs(id, [&](std::span<const LinkArg> args) {
        status = Exchange(request, reply, [&](std::span<const LinkArg> in) { return m_shared.Call(request.session(), id, in, taken); }, args);
    });
    if (status.error_code() == StatusCode::NOT_FOUND) status = NoSession(request.session(), m_shared.WhyEnded(request.session()));
    if (status.ok() && request.notes_with_reply()) {
        // What the call set off leaves with its answer: no stream write, no hop on either side.
        const std::size_t answer = reply.ByteSizeLong();
        // The notes get 1 MiB minus the answer's size, or nothing if the answer is already larger.
        // For example, an answer of 300 bytes leaves 1048576 − 300 = 1048276 bytes.
        const std::size_t room = answer < kNotesWithReplyBytes ? kNotesWithReplyBytes - answer : 0;
        for (const Note& note : m_shared.TakeNotes(request.session(), room)) PutNote(note, *reply.add_notes());
    }
    return status;
}

grpc::ServerWriteReactor<grpc::ByteBuffer>* ControllerService::Notifications(grpc::CallbackServerContext* context,
                                                                            const grpc::ByteBuffer* in) {
    service::SessionRequest request;
    Status status = Admit(context, *in, request, "Notifications");
    // Closing only replaces an OK status, so token and parse failures keep their own messages.
    if (const std::string why = Closed(); status.ok() && !why.empty()) status = Status(StatusCode::UNAVAILABLE, why);
    if (!status.ok()) return new Refusal(*this, status);
    auto stream = std::make_shared<NoteStream>(*this, context);
    {
        std::lock_guard lock(m_pumpMutex);
        // The stream is registered before Attach so that a Ready set off while attaching finds it.
        // The map owns the stream, and the raw pointer given to gRPC stays valid until Forget in
        // OnDone.
        m_streams.emplace(stream.get(), stream);
    }
    auto attached = m_shared.Attach(request.session(), *stream);
    if (!attached) {
        // A stream that was refused stays registered until gRPC calls its OnDone.
        stream->Refuse(Status(StatusCode::FAILED_PRECONDITION, "no session \"" + LogText(request.session(), 40) +
                                                                   "\" without its stream on this controller: open a new one"));
    } else {
        stream->Begin(*attached);
    }
    return stream.get();
}

// Used for the plain RPCs: the body runs only once the request is admitted, and the answer is
// never delayed.
template <class Request, class Reply, class Body>
grpc::ServerUnaryReactor* ControllerService::Unary(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in,
                                                   grpc::ByteBuffer* out, std::string_view rpc, Body body) {
    Request request;
    Reply reply;
    Status status = Admit(context, *in, request, rpc);
    if (status.ok()) status = body(request, reply);
    return Answer(status, reply, out, false);
}

grpc::ServerUnaryReactor* ControllerService::InFlight(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in,
                                                      grpc::ByteBuffer* out) {
    return Unary<service::SessionRequest, service::InFlightReply>(context, in, out, "InFlight", [&](const auto& request, auto& reply) {
        // No flight means no such session, answered the same way as in DoCall.
        const auto flight = m_shared.Flight(request.session());
        if (!flight) return NoSession(request.session(), m_shared.WhyEnded(request.session()));
        reply.set_jobs(flight->jobs);
        reply.set_last_notification(flight->lastNote);
        return Status::OK;
    });
}

grpc::ServerUnaryReactor* ControllerService::Close(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in,
                                                   grpc::ByteBuffer* out) {
    return Unary<service::SessionRequest, service::Empty>(context, in, out, "Close", [&](const auto& request, auto&) {
        // End runs whether or not the session exists, and the answer is always OK.
        m_shared.End(request.session(), "closed by its client");  // closed either way
        return Status::OK;
    });
}

grpc::ServerUnaryReactor* ControllerService::Describe(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in,
                                                      grpc::ByteBuffer* out) {
    return Unary<service::DescribeRequest, service::DescribeReply>(context, in, out, "Describe", [&](const auto&, auto& reply) {
        // The same for every client and all the daemon's life.
        static const service::DescribeReply described = [] {
            service::DescribeReply r;
            service::DescribeCallList(r);
            return r;
        }();
        reply = described;
        reply.set_controller(m_options.name);
        return Status::OK;
    });
}

}  // namespace vantel::controller
