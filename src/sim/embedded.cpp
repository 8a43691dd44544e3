// The simulated controller behind the link: one lock around the model, one worker thread
// that completes jobs and advances the program when they fall due later. A call from the
// user-interface thread never waits for the worker.
#include <mutex>

#include "sim/embedded.h"
#include "sim/controller.h"
#include "sim/driver.h"
#include "platform/winmsg.h"

namespace vantel::link {
namespace {

class SimLink final : public ILinkBackend {
public:
    // The clock's thread starts with the first job: a console that only shows its window
    // has none.
    explicit SimLink(const sim::SimConfig& config)
        : m_sim(config), m_driver(m_mutex, m_sim, [this] { Flush(); }, false) {
        bool due = false;
        {
            std::lock_guard lock(m_mutex);
            due = m_sim.NextDue().has_value();
        }
        m_driver.Wake(due);
    }

    std::int32_t Invoke(CallId id, std::span<const LinkArg> args) override {
        std::int32_t ret;
        bool sooner;
        {
            std::lock_guard lock(m_mutex);
            const auto before = m_sim.NextDue();
            const auto now = sim::Clock::now();
            ret = m_sim.Invoke(id, args, now);
            // What the call made due at once (every job at latency 0) is done before the call
            // returns: its notification waits in the queue for the console's loop, as it would
            // a thread switch later, and the worker is not woken for it.
            if (const auto due = m_sim.NextDue(); due && *due <= now) m_sim.Tick(now);
            Flush();
            const auto after = m_sim.NextDue();
            sooner = after && (!before || *after < *before);
        }
        // A call that brought nothing due sooner (a result fetched, a value read) leaves the
        // driver asleep: waking it for nothing costs a thread switch per call.
        if (sooner) m_driver.Wake();
        return ret;
    }

    std::size_t JobsInFlight() const override {
        std::lock_guard lock(m_mutex);
        return m_sim.JobsInFlight();
    }

    std::wstring FailureReason(std::int16_t h) const override {
        std::lock_guard lock(m_mutex);
        return m_sim.FailureReason(h);
    }

private:
    // Posting under the lock keeps JobsInFlight honest: a job stops counting only once
    // its notification is queued.
    void Flush() {
        for (const auto& p : m_sim.TakePosts()) PostMessageW(p.window, p.msg, p.wParam, p.lParam);
    }

    mutable std::mutex m_mutex;
    sim::SimController m_sim;
    sim::Driver m_driver;  // last: it stops before the rest goes
};

}  // namespace

int DefaultLatencyMs() {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sim::ConfigFromEnvironment().latency).count());
}

std::unique_ptr<ILinkBackend> MakeEmbeddedLink(int latencyMs) {
    sim::SimConfig config = sim::ConfigFromEnvironment();
    config.latency = std::chrono::milliseconds(latencyMs < 0 ? 0 : latencyMs);
    return MakeSimLink(config);
}

std::unique_ptr<ILinkBackend> MakeSimLink(const sim::SimConfig& config) { return std::make_unique<SimLink>(config); }

}  // namespace vantel::link
