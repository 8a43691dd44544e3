/*
 * Runs the service's one pump thread (RunPump), which writes notification streams that have
 * something to send, runs delayed tasks, and looks for sessions past their grace time. Streams
 * live in m_streams as owning pointers. Ready puts a registered stream on m_ready once and wakes
 * the pump. PumpFront drops the lock while a stream writes, so other threads can keep queuing
 * meanwhile. Forget and the call counter wake AwaitIdle. StopPump sets m_stop and m_hurry
 * together, so every queued stream and delayed task still runs before the thread returns.
 */
#include "controller/note_stream.h"

#include <algorithm>

namespace vantel::controller {

// m_hurry makes RunPump run each timed task at once instead of at its time, and m_stop is only
// looked at once no stream is ready and nothing timed is left, so join returns after all of them
// have run.
void ControllerService::StopPump() {
    {
        std::lock_guard lock(m_pumpMutex);
        m_stop = true;
        m_hurry = true;
    }
    m_pumpWake.notify_all();
    if (m_pump.joinable()) m_pump.join();
}

namespace {
// Set for as long as a PumpsHere object lives on this thread. Call creates one around DoCall and
// then pumps m_ready itself, so waking the pump thread for those streams would only add a hop.
thread_local bool t_pumpsHere = false;
}

ControllerService::PumpsHere::PumpsHere() { t_pumpsHere = true; }
ControllerService::PumpsHere::~PumpsHere() { t_pumpsHere = false; }

void ControllerService::Ready(NoteStream* stream) {
    {
        std::lock_guard lock(m_pumpMutex);
        const auto it = m_streams.find(stream);
        // A stream Forget has already removed is not queued again, and the queued flag keeps a
        // stream in m_ready at most once however many times it is woken.
        if (it == m_streams.end() || stream->queued) return;
        stream->queued = true;
        m_ready.push_back(it->second);
    }
    if (!t_pumpsHere) m_pumpWake.notify_all();
}

void ControllerService::PumpReady() {
    std::unique_lock lock(m_pumpMutex);
    // Limited to the count at entry, so streams queued again while this thread pumps are left to
    // the pump thread and a busy session cannot keep a call's thread here.
    for (std::size_t n = m_ready.size(); n > 0 && !m_ready.empty(); --n) PumpFront(lock);
}

void ControllerService::PumpFront(std::unique_lock<std::mutex>& lock) {
    std::shared_ptr<NoteStream> stream = std::move(m_ready.front());
    m_ready.pop_front();
    stream->queued = false;
    // The lock is released while the stream writes, and the local shared_ptr keeps the stream
    // alive even if Forget erases it meanwhile. The reset comes before relocking, so a last
    // release never runs under the pump's lock.
    lock.unlock();
    stream->Pump();
    stream.reset();
    lock.lock();
}

void ControllerService::Forget(NoteStream* stream) {
    std::shared_ptr<NoteStream> last;  // released after the lock
    {
        std::lock_guard lock(m_pumpMutex);
        const auto it = m_streams.find(stream);
        if (it == m_streams.end()) return;
        last = std::move(it->second);
        m_streams.erase(it);
    }
    // AwaitIdle waits until m_streams is empty, so every removal wakes it to check again.
    m_idle.notify_all();
}

void ControllerService::After(std::chrono::milliseconds wait, std::function<void()> what) {
    {
        std::lock_guard lock(m_pumpMutex);
        m_timed.emplace(Clock::now() + wait, std::move(what));
    }
    m_pumpWake.notify_all();
}

void ControllerService::RunPump() {
    std::unique_lock lock(m_pumpMutex);
    for (;;) {
        const auto now = Clock::now();
        // Ready streams come first, then timed tasks that are due (or every task when hurrying),
        // then the stop check, then the grace check, and only then a wait.
        if (!m_ready.empty()) {
            PumpFront(lock);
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
            // EndStale runs without the lock because it reaches into the shared controller. The
            // time it returns becomes the next grace check.
            const auto next = m_shared.EndStale(now);
            lock.lock();
            // Nothing waits: the next Open says when to look again.
            m_nextGrace = next.value_or(Clock::time_point::max());
            continue;
        }
        auto until = m_nextGrace;
        if (!m_timed.empty()) until = std::min(until, m_timed.begin()->first);
        // With no grace deadline and nothing timed, the wait has no timeout; Ready, After, Open,
        // Closing and StopPump all notify m_pumpWake.
        if (until == Clock::time_point::max()) {
            m_pumpWake.wait(lock);
        } else {
            m_pumpWake.wait_until(lock, until);
        }
    }
}

}  // namespace vantel::controller
