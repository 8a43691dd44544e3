// The failure record: every job that fails or is refused leaves its reason in the log and,
// for the latest of them, under its handle for FailureReason. Also the log's call trace.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "sim/engine/clock.h"
#include "sim/engine/job.h"
#include "sim/model/log.h"

namespace vantel::sim {

class FailureRecord {
public:
    static constexpr std::size_t kKeptReasons = 256;

    FailureRecord(SimLog& log, Timekeeper& clock) : m_log(log), m_clock(clock) {}

    // Job h of call failed: the log says why, and so does Reason(h).
    void NoteFailure(std::int16_t h, CallId call, const std::wstring& why);
    // A call refused before it became a job: only the log says why.
    void NoteRefusal(CallId call, const std::wstring& why);
    // Empty when h did not fail, or when kKeptReasons later failures have passed since.
    std::wstring Reason(std::int16_t h) const;
    // A new job took handle h: an earlier job's reason is not its own.
    void Forget(std::int16_t h);
    void Trace(CallId id, std::int32_t ret);

private:
    SimLog& m_log;
    Timekeeper& m_clock;
    std::deque<std::pair<std::int16_t, std::wstring>> m_reasons;  // the latest failures, oldest first
};

}  // namespace vantel::sim
