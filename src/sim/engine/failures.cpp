#include "sim/engine/failures.h"

#include "link/bounds.h"
#include "sim/internal.h"

namespace vantel::sim {

void FailureRecord::NoteFailure(std::int16_t h, CallId call, const std::wstring& why) {
    // The record takes the time without moving the fixed clock on: what the job tells its
    // client reads the same whether or not the log was written on the way.
    m_log.AddOwn(m_clock.StampNow(), CallName(call), L"", kLogRefused, 2, why);
    Forget(h);
    // As much of it as the log keeps.
    m_reasons.emplace_back(h, why.substr(0, kMaxLogText));
    if (m_reasons.size() > kKeptReasons) m_reasons.pop_front();
}

void FailureRecord::NoteRefusal(CallId call, const std::wstring& why) {
    m_log.AddOwn(m_clock.Stamp(), CallName(call), L"", kLogRefused, 2, why);
}

std::wstring FailureRecord::Reason(std::int16_t h) const {
    for (auto it = m_reasons.rbegin(); it != m_reasons.rend(); ++it) {
        if (it->first == h) return it->second;
    }
    return {};
}

void FailureRecord::Forget(std::int16_t h) {
    std::erase_if(m_reasons, [h](const auto& r) { return r.first == h; });
}

void FailureRecord::Trace(CallId id, std::int32_t ret) {
    if (!m_log.TracesCalls()) return;
    m_log.TraceCall(link::kCallNames[static_cast<std::size_t>(id)], ret);
}

}  // namespace vantel::sim
