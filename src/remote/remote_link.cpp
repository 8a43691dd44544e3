// The remote link: calls as unary RPCs with a deadline, the session's notifications on one
// server stream read by a thread of its own and posted to the console's window, and a
// supervisor thread that ends a lost session's jobs and opens a new session.
#include "remote/remote_link.h"

#include <algorithm>
#include <optional>
#include <thread>

#include <grpcpp/grpcpp.h>

#include "link/bounds.h"
#include "link/call_view.h"
#include "link/init_args.h"
#include "remote/connection.h"
#include "service/address.h"
#include "service/controller.grpc.pb.h"
#include "service/credentials.h"
#include "service/wire.h"

namespace vantel::remote {

using link::CallId;
using link::LinkArg;

Expected<Endpoint> ParseEndpoint(std::string_view text) {
    const Expected<service::Address> address = service::ParseAddress(text, false);
    if (!address) return address.Result();
    return Endpoint{.kind = address->local ? Endpoint::Kind::Unix : Endpoint::Kind::Tcp,
                    .text = std::string(text),
                    .target = address->Target()};
}

namespace {

void ClearOuts(std::span<const LinkArg> args) {
    for (const LinkArg& a : args) link::ClearOut(a);
}

std::string Describe(const grpc::Status& s) {
    if (!s.error_message().empty()) return s.error_message();
    switch (s.error_code()) {
        case grpc::StatusCode::DEADLINE_EXCEEDED: return "no answer within the deadline";
        case grpc::StatusCode::UNAVAILABLE: return "unavailable";
        case grpc::StatusCode::CANCELLED: return "cancelled";
        default: return "error " + std::to_string(static_cast<int>(s.error_code()));
    }
}

// What trying again cannot mend.
bool IsRefusal(grpc::StatusCode code) {
    return code == grpc::StatusCode::FAILED_PRECONDITION || code == grpc::StatusCode::UNAUTHENTICATED ||
           code == grpc::StatusCode::PERMISSION_DENIED;
}

// What the controller says of one call, not of the session.
bool IsRefusedCall(grpc::StatusCode code) {
    return code == grpc::StatusCode::RESOURCE_EXHAUSTED || code == grpc::StatusCode::INVALID_ARGUMENT;
}

Arrival ArrivalOf(service::Notification& n) {
    std::shared_ptr<service::JobResult> result;
    if (n.has_result()) {
        result = std::make_shared<service::JobResult>();
        result->Swap(n.mutable_result());
    }
    return {n.seq(),      n.msg(),     static_cast<WPARAM>(n.wparam()), static_cast<LPARAM>(n.lparam()),
            n.ends_job(), n.failure(), std::move(result)};
}

}  // namespace

struct Session {
    std::shared_ptr<service::Controller::Stub> stub;
    std::string id;
};

struct RemoteLink::State {
    using Stub = service::Controller::Stub;

    explicit State(const RemoteOptions& o) : options(o), connection({LinkState::Lost, "not connected yet", {}}, o.post) {}

    const RemoteOptions& options;
    Connection connection;
    // The session's stream and its reader: only the thread that opens and ends sessions (the
    // supervisor, or Connect before it runs) touches them.
    std::unique_ptr<grpc::ClientContext> streamContext;
    std::thread reader;
    std::thread supervisor;

    void Prepare(grpc::ClientContext& ctx, bool deadline) const {
        if (deadline) ctx.set_deadline(std::chrono::system_clock::now() + options.callDeadline);
        if (!options.token.empty()) ctx.AddMetadata("authorization", "Bearer " + options.token);
    }

    std::shared_ptr<grpc::Channel> MakeChannel() const {
        grpc::ChannelArguments args;
        // Our own backoff decides when to try again; a channel shared with an earlier
        // attempt would wait out gRPC's.
        args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
        args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 100);
        args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, static_cast<int>(options.lastRetry.count()));
        // Within what a server allows by default (one ping in five minutes without data).
        args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 330'000);
        args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 20'000);
        // A file up or down fills a message; the controller refuses any call past it.
        args.SetMaxReceiveMessageSize(static_cast<int>(link::kMaxMessageBytes));
        args.SetMaxSendMessageSize(static_cast<int>(link::kMaxMessageBytes));
        std::shared_ptr<grpc::ChannelCredentials> credentials;
        if (options.endpoint.kind == Endpoint::Kind::Tcp && !options.caPem.empty()) {
            grpc::SslCredentialsOptions ssl;
            ssl.pem_root_certs = options.caPem;
            credentials = grpc::SslCredentials(ssl);
        } else {
            credentials = grpc::InsecureChannelCredentials();
        }
        return grpc::CreateCustomChannel(options.endpoint.target, credentials, args);
    }

    // Asks the controller to end a session, waiting at most wait; whether it could is no matter.
    void CloseSession(Stub& on, const std::string& sessionId, std::chrono::milliseconds wait) const {
        service::SessionRequest request;
        request.set_session(sessionId);
        service::Empty none;
        grpc::ClientContext ctx;
        Prepare(ctx, false);
        ctx.set_deadline(std::chrono::system_clock::now() + wait);
        (void)on.Close(&ctx, request, &none);
    }

    // One call over the wire; out-values filled from the answer. taken: see CallRequest.taken;
    // notes, when given, receives the notifications that came with the answer.
    grpc::Status Call(Stub& on, const std::string& sessionId, CallId id, std::span<const LinkArg> args, std::int32_t& ret,
                      std::span<const std::uint64_t> taken = {}, std::vector<Arrival>* notes = nullptr) const {
        service::CallRequest request;
        request.set_session(sessionId);
        request.set_call(static_cast<std::uint32_t>(id));
        request.mutable_taken()->Add(taken.begin(), taken.end());
        request.set_notes_with_reply(notes != nullptr);
        std::size_t outs = 0;
        for (const LinkArg& a : args) {
            service::Value* v = request.add_args();
            if (a.out) {
                ++outs;
            } else {
                service::PutValue(a, *v);
            }
        }
        service::CallReply reply;
        grpc::ClientContext ctx;
        Prepare(ctx, true);
        const grpc::Status s = on.Call(&ctx, request, &reply);
        if (!s.ok()) return s;
        if (notes != nullptr) {
            for (service::Notification& n : *reply.mutable_notes()) notes->push_back(ArrivalOf(n));
        }
        return Fill(id, reply, outs, args, ret);
    }

    // The controller's answer to call id into its out-values, whether it came as the call's
    // answer or with a notification.
    static grpc::Status Fill(CallId id, const service::CallReply& reply, std::size_t outs, std::span<const LinkArg> args,
                             std::int32_t& ret) {
        const std::string name(link::kCallNames[static_cast<std::size_t>(id)]);
        if (reply.outs_size() == 0) {
            ClearOuts(args);
        } else if (static_cast<std::size_t>(reply.outs_size()) != outs) {
            return {grpc::StatusCode::INTERNAL, "the controller answered " + name + " with " +
                                                    std::to_string(reply.outs_size()) + " out-values, not " +
                                                    std::to_string(outs)};
        } else {
            int k = 0;
            for (const LinkArg& a : args) {
                if (!a.out) continue;
                if (!service::TakeValue(reply.outs(k), a)) {
                    return {grpc::StatusCode::INTERNAL,
                            "the controller answered " + name + " with a value of the wrong kind"};
                }
                ++k;
            }
        }
        ret = reply.ret();
        return grpc::Status::OK;
    }

    void Read(std::uint64_t g, std::shared_ptr<Stub> on, std::string sessionId, grpc::ClientContext* ctx) {
        service::SessionRequest request;
        request.set_session(sessionId);
        auto stream = on->Notifications(ctx, request);
        service::Notification n;
        while (stream->Read(&n)) {
            if (!connection.Deliver(g, ArrivalOf(n))) break;
        }
        const grpc::Status s = stream->Finish();
        connection.Lose(g, s.ok() ? "the controller ended the session" : Describe(s));
    }

    // A lost session ends: its stream stops, and every job it had pending is ended with an
    // abort, so that no slot of the console waits forever.
    void EndSession() {
        std::unique_ptr<grpc::ClientContext> ctx = std::move(streamContext);
        std::thread was = std::move(reader);
        const std::shared_ptr<Session> old = connection.Held();
        if (ctx) ctx->TryCancel();
        if (was.joinable()) was.join();
        // Should the controller still be there (a call ran out of time), it frees the
        // session's jobs too.
        if (old && old->stub) CloseSession(*old->stub, old->id, std::chrono::milliseconds(200));
        // The loss is told before the aborts it caused, so that the console knows them for its.
        connection.Tell();
        connection.Closed();
        connection.Tell();
    }

    // Opens a session and starts its stream; a session that had Init gets it again. A
    // refusal fails with the code kRefusal.
    static constexpr int kRefusal = 1;
    Outcome Open() {
        const auto channel = MakeChannel();
        std::shared_ptr<Stub> fresh = service::Controller::NewStub(channel);
        service::OpenRequest request;
        request.set_call_list(options.callList.empty() ? service::CallListFingerprint() : options.callList);
        request.set_client(options.client);
        service::OpenReply reply;
        grpc::ClientContext ctx;
        Prepare(ctx, true);
        const grpc::Status s = fresh->Open(&ctx, request, &reply);
        if (!s.ok()) return Outcome::Failed(Describe(s), IsRefusal(s.error_code()) ? kRefusal : 0);
        // A session that had Init gets it again before anyone may call on it: a request made
        // in between would find the controller not open for this session.
        if (const std::optional<link::InitArgs> again = connection.InitToRepeat()) {
            const link::InitArgList init(*again);
            std::int32_t ret = 0;
            const grpc::Status repeated = Call(*fresh, reply.session(), CallId::Init, init.Args(), ret);
            if (!repeated.ok()) {
                CloseSession(*fresh, reply.session(), std::chrono::milliseconds(200));
                return Outcome::Failed(Describe(repeated));
            }
        }
        std::uint64_t g = 0;
        if (!connection.Opened(std::make_shared<Session>(Session{fresh, reply.session()}), reply.controller(), g)) {
            return Outcome::Failed("");  // stopped meanwhile: nothing to say
        }
        streamContext = std::make_unique<grpc::ClientContext>();
        Prepare(*streamContext, false);
        reader = std::thread(&State::Read, this, g, fresh, reply.session(), streamContext.get());
        return {};
    }

    // Connects once; the status says why when it could not.
    Outcome TryConnect(LinkState failed) {
        if (!connection.BeginConnecting()) return Outcome::Failed("");  // stopped, or connecting already
        Outcome opened = Open();
        if (!opened) connection.ConnectFailed(opened.Code() == kRefusal ? LinkState::Refused : failed, opened.Why());
        return opened;
    }

    void Supervise() {
        auto retry = options.firstRetry;
        for (;;) {
            switch (connection.AwaitWork(options.reconnect, retry)) {
                case Connection::Work::Stop: return;
                case Connection::Work::EndSession:
                    EndSession();
                    retry = options.firstRetry;
                    continue;
                case Connection::Work::Connect: break;
            }
            if (TryConnect(LinkState::Reconnecting)) {
                retry = options.firstRetry;
            } else {
                retry = std::min(retry * 2, options.lastRetry);
            }
            connection.Tell();
        }
    }
};

RemoteLink::RemoteLink(RemoteOptions options) : m_options(std::move(options)), m_state(std::make_unique<State>(m_options)) {}

RemoteLink::~RemoteLink() {
    State& s = *m_state;
    s.connection.Stop();
    if (s.supervisor.joinable()) s.supervisor.join();
    const std::shared_ptr<Session> open = s.connection.Shutdown();  // nothing more is posted
    if (open && open->stub) s.CloseSession(*open->stub, open->id, m_options.callDeadline);
    if (s.streamContext) s.streamContext->TryCancel();
    if (s.reader.joinable()) s.reader.join();
}

Outcome RemoteLink::Connect() {
    State& s = *m_state;
    Outcome opened = s.TryConnect(s.options.reconnect ? LinkState::Reconnecting : LinkState::Lost);
    if (!s.supervisor.joinable()) s.supervisor = std::thread(&State::Supervise, &s);
    return opened;
}

LinkStatus RemoteLink::SetObserver(LinkObserver observer) { return m_state->connection.SetObserver(std::move(observer)); }

LinkStatus RemoteLink::Status() const { return m_state->connection.Status(); }

std::int32_t RemoteLink::Invoke(CallId id, std::span<const LinkArg> args) {
    State& s = *m_state;
    // The window and its message numbers stay here: the controller's posts for this session
    // arrive on the stream and are posted from here.
    if (id == CallId::Init && !s.connection.Console(link::ReadInitArgs(args))) return 0;
    const auto current = s.connection.Current();
    if (!current) {
        ClearOuts(args);
        return 0;
    }
    const auto& [g, session] = *current;
    std::int32_t ret = 0;
    if (link::KindOf(id) == link::CallKind::Result) {
        // The result came with the notification that ended the job: no need to ask.
        if (const auto sent = s.connection.TakeResult(g, id, link::JobOf(id, args))) {
            const std::size_t outs = std::count_if(args.begin(), args.end(), [](const LinkArg& a) { return a.out; });
            const grpc::Status filled = State::Fill(id, sent->reply(), outs, args, ret);
            if (!filled.ok()) {
                s.connection.Lose(g, Describe(filled));
                ClearOuts(args);
                return 0;
            }
            return ret;
        }
    }
    const std::vector<std::uint64_t> taken = s.connection.TakenResults(g);
    // What the call sets off comes with its answer and is posted from here: the reader and the
    // console's thread are not woken for it.
    std::vector<Arrival> notes;
    const grpc::Status status = s.Call(*session->stub, session->id, id, args, ret, taken, &notes);
    if (IsRefusedCall(status.error_code())) {
        // A call past a bound, or one the controller cannot read: refused, as the embedded
        // controller refuses it; the session goes on.
        s.connection.Untold(g, taken);
        ClearOuts(args);
        return 0;
    }
    if (!status.ok()) {
        s.connection.Lose(g, Describe(status));
        ClearOuts(args);
        return 0;
    }
    if (!s.connection.Answered(g, id, ret)) {
        ClearOuts(args);
        return 0;
    }
    for (const Arrival& arrival : notes) {
        if (!s.connection.Deliver(g, arrival)) break;
    }
    return ret;
}

std::wstring RemoteLink::FailureReason(std::int16_t h) const { return m_state->connection.FailureReason(h); }

std::size_t RemoteLink::JobsInFlight() const {
    State& s = *m_state;
    // A lost session's ends are posted before it counts as idle.
    const auto settled = [&] {
        s.connection.AwaitSettled(m_options.callDeadline);
        return std::size_t{0};
    };
    const auto current = s.connection.Current();
    if (!current) return settled();
    const auto& [g, session] = *current;
    service::SessionRequest request;
    request.set_session(session->id);
    service::InFlightReply reply;
    grpc::ClientContext ctx;
    s.Prepare(ctx, true);
    const grpc::Status status = session->stub->InFlight(&ctx, request, &reply);
    if (!status.ok()) {
        s.connection.Lose(g, Describe(status));
        return settled();
    }
    bool gone = false;
    const bool caughtUp = s.connection.AwaitDelivered(g, reply.last_notification(), m_options.callDeadline, gone);
    if (gone) return settled();
    // Notifications still on their way count as work in flight.
    if (!caughtUp) return std::max<std::size_t>(reply.jobs(), 1);
    return reply.jobs();
}

Expected<std::unique_ptr<RemoteLink>> MakeRemoteLink(const LinkChoice& choice, std::string client, bool reconnect,
                                                     bool (*post)(HWND, UINT, WPARAM, LPARAM)) {
    RemoteOptions options;
    Expected<Endpoint> endpoint = ParseEndpoint(choice.endpoint);
    if (!endpoint) return endpoint.Result();
    options.endpoint = std::move(*endpoint);
    if (!choice.tokenFile.empty()) {
        Expected<std::string> token = service::ReadTokenFile(choice.tokenFile);
        if (!token) return Outcome::Failed("token: " + token.Why());
        options.token = std::move(*token);
    }
    // Only TCP is encrypted; a Unix socket is guarded by its folder.
    if (!choice.caFile.empty() && options.endpoint.kind == Endpoint::Kind::Tcp) {
        Expected<std::string> ca = service::ReadWholeFile(choice.caFile);
        if (!ca) return Outcome::Failed("CA: " + ca.Why());
        options.caPem = std::move(*ca);
    }
    options.client = std::move(client);
    options.reconnect = reconnect;
    options.post = post;
    return std::make_unique<RemoteLink>(std::move(options));
}

}  // namespace vantel::remote
