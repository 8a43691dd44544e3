// The jobs: those whose first result is still due (in start order), those that wait for an
// answer to their question, and the one being completed. Their handles are Handles'.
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
    // A new job, due at job.due.
    void Start(Job job) { m_pending.push_back(std::move(job)); }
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
    // Every job, or these jobs, end without a word.
    void DropAll();
    void Drop(const std::set<std::int16_t>& jobs);

private:
    std::deque<Job> m_pending;                       // first result still due, in start order
    std::map<std::int16_t, std::uint32_t> m_asking;  // EditExec jobs waiting for SyncAnswer
    std::map<std::int16_t, Job> m_askJobs;
    std::int16_t m_completing = 0;
    CallId m_completingCall{};
};

}  // namespace vantel::sim
