// The controller service's RPCs as the daemon serves them: requests read by the service itself
// (gRPC's raw callback methods), and every notification stream written by one thread for all.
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
#include <string_view>
#include <thread>
#include <utility>

#include <grpcpp/grpcpp.h>

#include "controller/service.h"
#include "controller/shared_controller.h"
#include "service/controller.grpc.pb.h"

namespace vantel::controller {

using grpc::Status;
using Clock = std::chrono::steady_clock;

using RawService = service::Controller::WithRawCallbackMethod_Open<service::Controller::WithRawCallbackMethod_Call<
    service::Controller::WithRawCallbackMethod_Notifications<service::Controller::WithRawCallbackMethod_InFlight<
        service::Controller::WithRawCallbackMethod_Close<service::Controller::WithRawCallbackMethod_Describe<
            service::Controller::Service>>>>>>;

class NoteStream;

// A message as the raw methods take it and give it.
std::string Bytes(const grpc::ByteBuffer& buffer);
void Put(const google::protobuf::Message& message, grpc::ByteBuffer& out);
// A notification as the stream and a call's answer send it.
void PutNote(const Note& note, service::Notification& out);

class ControllerService final : public RawService {
public:
    using DescribePeer = std::function<std::pair<std::string, std::string>(const std::string& peer)>;

    ControllerService(SharedController& shared, ServiceOptions options, DescribePeer describe);
    ~ControllerService() override;

    grpc::ServerUnaryReactor* Open(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in, grpc::ByteBuffer* out) override;
    grpc::ServerUnaryReactor* Call(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in, grpc::ByteBuffer* out) override;
    grpc::ServerWriteReactor<grpc::ByteBuffer>* Notifications(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in) override;
    grpc::ServerUnaryReactor* InFlight(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in, grpc::ByteBuffer* out) override;
    grpc::ServerUnaryReactor* Close(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in, grpc::ByteBuffer* out) override;
    grpc::ServerUnaryReactor* Describe(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in, grpc::ByteBuffer* out) override;

    // The server is stopping: sessions and streams asked for from now on are refused with why,
    // and answers held back by the latency fault go out now.
    void Closing(const std::string& why);
    // Until every call and stream has been answered to the end, or until; false at until.
    bool AwaitIdle(Clock::time_point until);
    // A unary call or a refused stream is under way, and its answer has gone out.
    void CallBegun();
    void CallDone();
    // Ends the thread that serves the streams, once the server no longer serves.
    void StopPump();

    // A stream has something to send or its state changed; only queues.
    void Ready(NoteStream* stream);
    // Sends what the streams have queued so far on this thread, not waiting for the pump's.
    void PumpReady();
    // While one lives, what its thread makes ready waits for that thread's PumpReady: the
    // pump is not woken for it.
    class PumpsHere {
    public:
        PumpsHere();
        ~PumpsHere();
        PumpsHere(const PumpsHere&) = delete;
        PumpsHere& operator=(const PumpsHere&) = delete;
    };
    void Forget(NoteStream* stream);
    SharedController& Shared() { return m_shared; }

private:
    Status Authorize(grpc::ServerContextBase* context) const;
    // The token, then the request read as an rpc's message: what every rpc but Call checks first.
    template <class M>
    Status Admit(grpc::ServerContextBase* context, const grpc::ByteBuffer& in, M& request, std::string_view rpc) const;
    // A unary rpc that answers at once: body(request, reply) runs once the request is admitted.
    template <class Request, class Reply, class Body>
    grpc::ServerUnaryReactor* Unary(grpc::CallbackServerContext* context, const grpc::ByteBuffer* in, grpc::ByteBuffer* out,
                                    std::string_view rpc, Body body);
    // Why the server stops; empty while it serves.
    std::string Closed();
    Status DoOpen(grpc::CallbackServerContext* context, const grpc::ByteBuffer& in, service::OpenReply& reply);
    Status DoCall(grpc::CallbackServerContext* context, const grpc::ByteBuffer& in, service::CallReply& reply);
    // Finishes the call, after the latency fault's wait when delay.
    grpc::ServerUnaryReactor* Answer(const Status& status, const google::protobuf::Message& reply, grpc::ByteBuffer* out, bool delay);
    void After(std::chrono::milliseconds wait, std::function<void()> what);
    void RunPump();
    // Pumps the oldest ready stream, with m_pumpMutex (held by lock) let go meanwhile.
    void PumpFront(std::unique_lock<std::mutex>& lock);

    SharedController& m_shared;
    ServiceOptions m_options;
    DescribePeer m_describe;
    std::string m_callList;
    std::mutex m_randomMutex;
    std::mt19937 m_random;

    // The one thread that serves every stream, sends the answers the latency fault holds
    // back and keeps the grace period.
    std::mutex m_pumpMutex;
    std::condition_variable m_pumpWake;
    std::map<NoteStream*, std::shared_ptr<NoteStream>> m_streams;
    std::deque<std::shared_ptr<NoteStream>> m_ready;
    std::size_t m_calls = 0;  // unary calls and refused streams not done yet
    std::condition_variable m_idle;
    std::string m_closing;    // why, once the server stops
    std::multimap<Clock::time_point, std::function<void()>> m_timed;
    Clock::time_point m_nextGrace = Clock::now();
    bool m_hurry = false;
    bool m_stop = false;
    std::thread m_pump;
};

}  // namespace vantel::controller
