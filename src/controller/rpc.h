// The controller service's RPCs as the daemon serves them: requests read by the service itself
// (gRPC's raw callback methods), calls carried out in turns between connections, and every
// notification stream written by one thread for all.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include <grpcpp/grpcpp.h>

#include "controller/service.h"
#include "controller/shared_controller.h"
#include "service/controller.grpc.pb.h"

namespace vantel::controller {

using grpc::Status;
using Clock = std::chrono::steady_clock;

// Calls carried out one at a time, taking turns between connections: a connection that sends
// a flood of calls waits behind its own, not the others behind it. A call finds the controller
// free is carried out at once, on the thread it came on.
class Turns {
public:
    // Calls one connection may have waiting for their turn.
    static constexpr std::size_t kMaxWaiting = 64;

    Turns();
    ~Turns();
    Turns(const Turns&) = delete;
    Turns& operator=(const Turns&) = delete;

    // False, and work not done, when who has kMaxWaiting calls waiting already.
    bool Take(const std::string& who, std::function<void()> work);

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, std::deque<std::function<void()>>> m_waiting;
    std::deque<std::string> m_turns;  // connections with calls waiting, in turn
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

using RawService = service::Controller::WithRawCallbackMethod_Open<service::Controller::WithRawCallbackMethod_Call<
    service::Controller::WithRawCallbackMethod_Notifications<service::Controller::WithRawCallbackMethod_InFlight<
        service::Controller::WithRawCallbackMethod_Close<service::Controller::Service>>>>>;

class NoteStream;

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
    // work runs in its connection's turn and answers; a connection with too many calls
    // waiting is refused at once.
    grpc::ServerUnaryReactor* InTurn(grpc::CallbackServerContext* context, std::function<void(grpc::ServerUnaryReactor*)> work);
    Status DoOpen(grpc::CallbackServerContext* context, const grpc::ByteBuffer& in, service::OpenReply& reply);
    Status DoCall(grpc::CallbackServerContext* context, const grpc::ByteBuffer& in, service::CallReply& reply);
    // Finishes the call, after the latency fault's wait when delay.
    void Answer(grpc::ServerUnaryReactor* reactor, const Status& status, const google::protobuf::Message& reply,
                grpc::ByteBuffer* out, bool delay);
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
    std::map<NoteStream*, std::shared_ptr<NoteStream>> m_streams;
    std::deque<std::shared_ptr<NoteStream>> m_ready;
    std::multimap<Clock::time_point, std::function<void()>> m_timed;
    Clock::time_point m_nextGrace = Clock::now();
    bool m_hurry = false;
    bool m_stop = false;
    std::thread m_pump;

    Turns m_turns;  // last: its thread goes first, while the rest still stands
};

}  // namespace vantel::controller
