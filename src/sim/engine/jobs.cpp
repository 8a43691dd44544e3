/*
 * Holds the jobs waiting on their first result in a deque in start order, and the jobs waiting on
 * an answer in two maps keyed by handle. TakeDue gives the engine the front job once it is due and
 * records it as the one completing. Answer moves an answered job back to the end of the deque.
 */
#include "sim/engine/jobs.h"

#include <algorithm>

namespace vantel::sim {

std::optional<Job> Jobs::TakeDue(Clock::time_point now) {
    // Only the front is checked. Start and Answer both append without sorting, so a job appended
    // later with an earlier due time still waits behind the front.
    if (m_pending.empty() || m_pending.front().due > now) return std::nullopt;
    Job job = std::move(m_pending.front());
    m_pending.pop_front();
    m_completing = job.handle;
    m_completingCall = job.call;
    return job;
}

std::optional<Clock::time_point> Jobs::NextDue() const {
    if (m_pending.empty()) return std::nullopt;
    return m_pending.front().due;
}

void Jobs::Ask(const Job& job, std::uint32_t dialog) {
    m_asking[job.handle] = dialog;
    m_askJobs[job.handle] = job;
}

bool Jobs::Answer(std::int16_t h, std::uint32_t dialog, int answer, Clock::time_point due) {
    const auto asking = m_asking.find(h);
    if (asking == m_asking.end() || asking->second != dialog) return false;
    Job& waiting = m_askJobs.at(h);
    // An answer outside the job's list leaves the job asking. For example, 3 is refused when there
    // are three answers (0..2).
    if (answer < 0 || static_cast<std::size_t>(answer) >= waiting.answers.size()) return false;
    Job job = std::move(waiting);
    m_asking.erase(asking);
    m_askJobs.erase(h);
    job.answer = answer;
    job.due = due;
    m_pending.push_back(std::move(job));
    return true;
}

bool Jobs::Pending(std::int16_t h) const {
    return std::any_of(m_pending.begin(), m_pending.end(), [h](const Job& j) { return j.handle == h; });
}

bool Jobs::Abort(std::int16_t h) {
    const auto pending = std::find_if(m_pending.begin(), m_pending.end(), [&](const Job& j) { return j.handle == h; });
    if (pending != m_pending.end()) {
        m_pending.erase(pending);
        return true;
    }
    // A job not found pending may be asking. Both maps drop it, and the result says whether a
    // waiting job was there.
    m_asking.erase(h);
    return m_askJobs.erase(h) != 0;
}

void Jobs::DropAll() {
    m_pending.clear();
    m_askJobs.clear();
    m_asking.clear();
}

void Jobs::Drop(const std::set<std::int16_t>& jobs) {
    const auto mine = [&](std::int16_t h) { return jobs.count(h) != 0; };
    std::erase_if(m_pending, [&](const Job& j) { return mine(j.handle); });
    std::erase_if(m_askJobs, [&](const auto& a) { return mine(a.first); });
    std::erase_if(m_asking, [&](const auto& a) { return mine(a.first); });
}

}  // namespace vantel::sim
