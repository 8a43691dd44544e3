// The test's end of a controller service: a daemon in this process on a socket of the test's
// own, and a console's session talked to with the generated stub.
#pragma once
#include <gtest/gtest.h>
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controller/service.h"
#include "controller/shared_controller.h"
#include "service/controller.grpc.pb.h"
#include "service/wire.h"
#include "bounded.h"
#include "temp_stores.h"

namespace vantel::controller::test {

using namespace vantel::test;
using link::CallId;
using link::ENotifyType;
using service::Value;
using Clock = std::chrono::steady_clock;


// Text and Num each build a Value with a single field set; calls below pass their arguments as
// ordered lists of these, matched to the call's parameters by position.
inline Value Text(const std::string& s) {
    Value v;
    v.set_text(s);
    return v;
}
inline Value Num(std::int64_t n) {
    Value v;
    v.set_number(n);
    return v;
}
// A default Value placed where a call has an out-argument, so the list keeps the call's full
// length; what comes back is read from the reply's outs, counted among the out-arguments only.
inline const Value kOut;  // an out-value's slot

// Latency and step at zero let simulated jobs finish without waiting; a test that needs a job to
// stay pending raises latency on a copy of this config.
inline sim::SimConfig QuickConfig() {
    sim::SimConfig c;
    c.latency = std::chrono::milliseconds(0);
    c.step = std::chrono::milliseconds(0);
    c.fixedClockMs = 0;
    return c;
}

// A daemon in this process on a socket in a folder of the test's own; what it logs is kept.
struct Served {
    // The lambdas capture this and call Note, so temp, logMutex and log are declared before shared
    // and daemon: they are built first and destroyed last, and nothing logs into a vector that is
    // not there.
    explicit Served(sim::SimConfig config = QuickConfig(), SharedController::Faults faults = {}, std::string token = {},
                    Limits limits = {})
        : shared(config, faults, [this](const std::string& line, Priority) { Note(line); }, limits),
          daemon(shared, ServiceOptions{.token = token, .name = "test controller", .log = [this](const std::string& line, Priority) { Note(line); }}) {
        Listen listen;
        listen.path = temp.Dir() + "/controller.sock";
        // A failed start is recorded with EXPECT, not ASSERT, so construction finishes and the
        // reason from Why() appears in the test output.
        const Outcome started = daemon.Start({listen}, std::nullopt);
        EXPECT_TRUE(started) << started.Why();
    }
    // Guarded by logMutex because the controller may log from threads other than the test's.
    void Note(const std::string& line) {
        std::lock_guard lock(logMutex);
        log.push_back(line);
    }
    // Returns a copy taken under the lock, so a test can scan it while the daemon keeps logging.
    std::vector<std::string> Log() {
        std::lock_guard lock(logMutex);
        return log;
    }
    // Each call makes a new channel to the socket path the constructor listened on; both paths
    // must stay the same.
    std::shared_ptr<grpc::Channel> Channel() const {
        return grpc::CreateChannel("unix:" + temp.Dir() + "/controller.sock", grpc::InsecureChannelCredentials());
    }

    TempStores temp;
    std::mutex logMutex;
    std::vector<std::string> log;
    SharedController shared;
    Daemon daemon;
};

// One console's end: a session, its calls and the notifications it receives.
class Client {
public:
    explicit Client(std::shared_ptr<grpc::Channel> channel, std::string token = {})
        : m_stub(service::Controller::NewStub(channel)), m_token(std::move(token)) {}
    // Stops the reader thread first; destroying a std::thread that is still joinable would end the
    // program.
    ~Client() { Disconnect(); }

    // The session is taken from the reply even when the status fails, and the status is returned
    // for the test to check.
    grpc::Status Open(const std::string& callList = service::CallListFingerprint()) {
        service::OpenRequest request;
        request.set_call_list(callList);
        request.set_client("test");
        service::OpenReply reply;
        auto context = Context();
        const grpc::Status status = m_stub->Open(context.get(), request, &reply);
        m_session = reply.session();
        return status;
    }

    grpc::Status Describe(service::DescribeReply& reply) {
        auto context = Context();
        return m_stub->Describe(context.get(), service::DescribeRequest(), &reply);
    }

    // Opens the session, reads its notifications on a thread of its own and inits the link.
    void Start() {
        // A failing ASSERT here returns only from Start, so the calling test carries on with a
        // session that did not open.
        ASSERT_TRUE(Open().ok());
        // Kept as a member because the stream needs its context for as long as it runs, and
        // Disconnect cancels through it.
        m_streamContext = Context();
        service::SessionRequest request;
        request.set_session(m_session);
        m_reader = m_stub->Notifications(m_streamContext.get(), request);
        // Each notification is appended under m_mutex and waiters are woken; when Read returns
        // false, Finish gives the stream's status and m_streamEnded tells Settle and StreamEnd it
        // is over.
        m_thread = std::thread([this] {
            service::Notification n;
            while (m_reader->Read(&n)) {
                std::lock_guard lock(m_mutex);
                m_notes.push_back(n);
                m_arrived.notify_all();
            }
            std::lock_guard lock(m_mutex);
            m_streamStatus = m_reader->Finish();
            m_streamEnded = true;
            m_arrived.notify_all();
        });
        // Init must return 1 before the session accepts requests; a request made before Init
        // returns 0.
        ASSERT_EQ(Call(CallId::Init, {Text("Vantel"), Text(""), Num(0xC100), Num(0), Num(223), Num(0xC101)}).ret(), 1);
    }

    // Never-started or already-joined threads are not joinable, so a second call or the
    // destructor's call does nothing; cancelling makes Read return false so the join can finish.
    void Disconnect() {
        if (!m_thread.joinable()) return;
        m_streamContext->TryCancel();
        m_thread.join();
    }

    // notesWithReply: see CallRequest.notes_with_reply.
    service::CallReply Call(CallId call, std::vector<Value> args, grpc::Status* status = nullptr, bool notesWithReply = false) {
        // With a status pointer, a failed RPC is handed back unreported; without one it fails the
        // test and the default reply is returned.
        service::CallRequest request;
        request.set_session(m_session);
        request.set_call(static_cast<std::uint32_t>(call));
        request.set_notes_with_reply(notesWithReply);
        for (auto& a : args) *request.add_args() = a;
        service::CallReply reply;
        auto context = Context();
        const grpc::Status s = m_stub->Call(context.get(), request, &reply);
        if (status) *status = s;
        else EXPECT_TRUE(s.ok()) << s.error_message();
        return reply;
    }

    // The handle narrowed to 16 bits; the tests read 0 as a refusal.
    std::int16_t Request(CallId call, std::vector<Value> args) { return static_cast<std::int16_t>(Call(call, std::move(args)).ret()); }

    service::InFlightReply Flight() {
        service::SessionRequest request;
        request.set_session(m_session);
        service::InFlightReply reply;
        auto context = Context();
        EXPECT_TRUE(m_stub->InFlight(context.get(), request, &reply).ok());
        return reply;
    }

    // Until the controller has nothing in flight and every notification sent has come.
    void Settle() {
        // Flight is a blocking RPC, so it runs before m_mutex is taken; holding the lock across it
        // would stall the reader thread. Notifications are numbered from 1 without gaps, so
        // holding as many as the last number means all have come: with last_notification 3 and two
        // received, it waits. Finished jobs send no wakeup, so the wait is capped at 5 ms and
        // InFlight is asked again.
        const auto end = Clock::now() + kBound;
        while (Clock::now() < end) {
            const auto flight = Flight();
            std::unique_lock lock(m_mutex);
            if (flight.jobs() == 0 && m_notes.size() >= flight.last_notification()) return;
            m_arrived.wait_for(lock, std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the controller did not settle";
    }

    std::vector<service::Notification> Notes() {
        std::lock_guard lock(m_mutex);
        return m_notes;
    }
    // (handle, type) of every notification so far.
    std::vector<std::pair<std::int16_t, std::int64_t>> Heard() {
        std::vector<std::pair<std::int16_t, std::int64_t>> out;
        // The handle is the low 16 bits of wparam read as signed; a wparam of 0x00010005 gives
        // handle 5. lparam carries the notification type.
        for (const auto& n : Notes()) out.emplace_back(static_cast<std::int16_t>(n.wparam() & 0xFFFF), n.lparam());
        return out;
    }

    // The status the notification stream ended with, once it has.
    std::optional<grpc::Status> StreamEnd() {
        std::unique_lock lock(m_mutex);
        // The predicate covers a stream that has already ended and spurious wakeups; after kBound
        // without an end, the result is nullopt.
        m_arrived.wait_for(lock, kBound, [&] { return m_streamEnded; });
        return m_streamEnded ? std::optional(m_streamStatus) : std::nullopt;
    }

private:
    std::unique_ptr<grpc::ClientContext> Context() const {
        auto context = std::make_unique<grpc::ClientContext>();
        // With no token, no metadata is sent; otherwise every call, the stream included, carries
        // the bearer header.
        if (!m_token.empty()) context->AddMetadata("authorization", "Bearer " + m_token);
        return context;
    }

    // m_session is empty until Open; m_streamContext and m_reader are set only by Start; m_mutex
    // guards m_notes, m_streamEnded and m_streamStatus.
    std::unique_ptr<service::Controller::Stub> m_stub;
    std::string m_token;
    std::string m_session;
    std::unique_ptr<grpc::ClientContext> m_streamContext;
    std::unique_ptr<grpc::ClientReader<service::Notification>> m_reader;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<service::Notification> m_notes;
    bool m_streamEnded = false;
    grpc::Status m_streamStatus;
};

}  // namespace vantel::controller::test
