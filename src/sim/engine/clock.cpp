/*
 * With a fixed clock, each Stamp moves one millisecond past the fixed start, so runs stamp alike;
 * without one, stamps follow the wall clock.
 */
#include "sim/engine/clock.h"

#include "sim/internal.h"

namespace vantel::sim {

std::uint64_t Timekeeper::Stamp() {
    const std::uint64_t now = StampNow();
    if (m_fixedMs) ++m_stampCount;
    return now;
}

std::uint64_t Timekeeper::StampNow() const {
    if (m_fixedMs) return CFileTime::FromUnixMillis(*m_fixedMs + static_cast<std::int64_t>(m_stampCount)).GetTime();
    return CFileTime::GetCurrentTime().GetTime();
}

}  // namespace vantel::sim
