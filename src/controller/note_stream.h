// One session's notification stream, and the one thread that writes every stream.
#pragma once
#include <mutex>
#include <optional>
#include <utility>

#include "controller/rpc.h"

namespace vantel::controller {

// One session's notification stream: written by the pump whenever the session has a
// notification and no write is on its way, so a client that does not read holds one
// message of ours, not a thread.
class NoteStream final : public grpc::ServerWriteReactor<grpc::ByteBuffer>, public SharedController::Sink {
public:
    NoteStream(ControllerService& owner, grpc::CallbackServerContext* context) : m_owner(owner), m_context(context) {}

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

    void Wake() override { m_owner.Ready(this); }

    // On the pump's thread, on a call's that has just queued something, or where the last
    // write was done: one at a time, and what came meanwhile is pumped by the one that pumps.
    void Pump() {
        {
            std::lock_guard lock(m_mutex);
            if (m_pumping) {
                m_again = true;
                return;
            }
            m_pumping = true;
        }
        for (;;) {
            PumpOnce();
            std::lock_guard lock(m_mutex);
            if (!std::exchange(m_again, false)) {
                m_pumping = false;
                return;
            }
        }
    }

private:
    void PumpOnce() {
        std::optional<SharedController::Stream> stream;
        bool broken = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_finished || !m_stream) return;
            if (m_writing) {
                // A client that does not read is not waited for once a bound has ended it.
                if (m_stream->EndedByBound() && !m_cancelled) {
                    m_cancelled = true;
                    m_context->TryCancel();
                }
                return;
            }
            stream = m_stream;
            broken = m_broken;
        }
        if (broken) {
            stream->End("its client is gone");
            End(Status(grpc::StatusCode::CANCELLED, "the client is gone"));
            return;
        }
        const SharedController::Stream::Taken taken = stream->Take();
        switch (taken.got) {
            case SharedController::Stream::Got::Note: {
                service::Notification out;
                PutNote(taken.note, out);
                {
                    std::lock_guard lock(m_mutex);
                    m_writing = true;
                    Put(out, m_buffer);
                }
                StartWrite(&m_buffer);
                return;
            }
            case SharedController::Stream::Got::Ended:
                End(Status(taken.bound ? grpc::StatusCode::RESOURCE_EXHAUSTED : grpc::StatusCode::UNAVAILABLE, taken.why));
                return;
            case SharedController::Stream::Got::Nothing: return;
        }
    }

public:
    void OnWriteDone(bool ok) override {
        {
            std::lock_guard lock(m_mutex);
            m_writing = false;
            if (!ok) m_broken = true;
        }
        // The next notification leaves from here, without a hop to the pump; a broken
        // stream is ended there.
        if (ok) {
            Pump();
        } else {
            m_owner.Ready(this);
        }
    }
    void OnCancel() override {
        {
            std::lock_guard lock(m_mutex);
            m_broken = true;
        }
        m_owner.Ready(this);
    }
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
    bool m_writing = false, m_broken = false, m_finished = false, m_cancelled = false;
    bool m_pumping = false, m_again = false;
};

}  // namespace vantel::controller
