// The simulated controller's clock, on a thread of its own: whenever a job or a program step
// falls due it ticks the controller under its owner's lock and lets the owner hand on what
// the controller posted. Used by the embedded link and by the controller service alike.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "sim/controller.h"

namespace vantel::sim {

class Driver {
public:
    // afterTick runs on the driver's thread with mutex held. Not started: the thread waits
    // for the first Wake that has something due.
    Driver(std::mutex& mutex, SimController& sim, std::function<void()> afterTick, bool started = true);
    // Stops the thread; mutex must not be held.
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // After a call that may have made something due sooner (due: whether anything is due at
    // all); mutex need not be held.
    void Wake(bool due = true);

private:
    void Run();

    std::mutex& m_mutex;
    SimController& m_sim;
    std::function<void()> m_afterTick;
    std::condition_variable m_wake;
    bool m_stop = false;  // under m_mutex
    std::once_flag m_starting;
    std::atomic<bool> m_started{false};
    std::thread m_thread;
};

}  // namespace vantel::sim
