// The jobs: handles and which of them are taken, the jobs whose first result is still due
// (in start order), those that wait for an answer to their question, and the one being
// completed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "sim/engine/job.h"

namespace vantel::sim {

class Jobs {
public:
    // A free handle, taken by nothing live; 0 when every one is.
    std::int16_t NextHandle();
    // Handle h stands (a job of the controller's own, as the 6D mouse's): no job may take it.
    void Hold(std::int16_t h) { m_live.insert(h); }
    // h ended: its handle may be taken again.
    void Release(std::int16_t h) { m_live.erase(h); }

    // A new job, due at job.due; its handle is taken until it ends.
    void Start(Job job);
    // The earliest job due by now, taken out; it is the one completing until the next.
    std::optional<Job> TakeDue(Clock::time_point now);
    std::optional<Clock::time_point> NextDue() const;
    std::size_t PendingCount() const { return m_pending.size(); }
    // The job being completed, 0 outside of one, and the request of the last one (a standing
    // job's later results come under it).
    std::int16_t Completing() const { return m_completing; }
    CallId CompletingCall() const { return m_completingCall; }
    void Completed() { m_completing = 0; }

    // job waits with a question (dialog): the answer brings it back, due at due.
    void Ask(const Job& job, std::uint32_t dialog);
    // False when h asks no such question, or the answer is none of its answers.
    bool Answer(std::int16_t h, std::uint32_t dialog, int answer, Clock::time_point due);
    // Whether h's first result is due (pending) or it waits for an answer (asking).
    bool Pending(std::int16_t h) const;
    bool Asking(std::int16_t h) const { return m_askJobs.count(h) != 0; }
    // Ends h when it is pending or asking; false when it is neither.
    bool Abort(std::int16_t h);
    // Every job ends without a word; only the handles in keep stay taken.
    void DropAll(const std::set<std::int16_t>& keep);
    // These jobs end without a word; their handles stay taken only where live(h) says so.
    template <class Live>
    void Drop(const std::set<std::int16_t>& jobs, Live live) {
        const auto mine = [&](std::int16_t h) { return jobs.count(h) != 0; };
        std::erase_if(m_pending, [&](const Job& j) { return mine(j.handle); });
        std::erase_if(m_askJobs, [&](const auto& a) { return mine(a.first); });
        std::erase_if(m_asking, [&](const auto& a) { return mine(a.first); });
        for (const std::int16_t h : jobs) {
            if (!live(h)) m_live.erase(h);
        }
    }

private:
    std::set<std::int16_t> m_live;  // handles no new job may take
    int m_nextHandle = 0;
    std::deque<Job> m_pending;                       // first result still due, in start order
    std::map<std::int16_t, std::uint32_t> m_asking;  // EditExec jobs waiting for SyncAnswer
    std::map<std::int16_t, Job> m_askJobs;
    std::int16_t m_completing = 0;
    CallId m_completingCall{};
};

}  // namespace vantel::sim
