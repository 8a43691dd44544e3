/*
 * Runs the simulated controller on a thread of its own. Run holds the owner's mutex and waits on
 * m_wake, without a deadline or until the next due time. When that time comes it ticks the
 * controller and calls afterTick. Wake starts the thread once, on the first call that has
 * something due. The destructor sets m_stop under the lock, so Run cannot miss it between its
 * check and its wait.
 */
#include "sim/driver.h"

namespace vantel::sim {

Driver::Driver(std::mutex& mutex, SimController& sim, std::function<void()> afterTick, bool started)
    : m_mutex(mutex), m_sim(sim), m_afterTick(std::move(afterTick)) {
    if (started) Wake();
}

void Driver::Wake(bool due) {
    // While the thread is not started, a call with nothing due returns without notifying.
    if (!m_started.load(std::memory_order_acquire)) {
        if (!due) return;
        std::call_once(m_starting, [this] {
            m_thread = std::thread([this] { Run(); });
            m_started.store(true, std::memory_order_release);
        });
    }
    m_wake.notify_all();
}

Driver::~Driver() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void Driver::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        const auto due = m_sim.NextDue();
        if (!due) {
            m_wake.wait(lock);
            continue;
        }
        const auto now = Clock::now();
        if (now < *due) {
            // A notify that comes before the deadline ends this wait early, and NextDue is read
            // again.
            m_wake.wait_until(lock, *due);
            continue;
        }
        m_sim.Tick(now);
        m_afterTick();
    }
}

}  // namespace vantel::sim
