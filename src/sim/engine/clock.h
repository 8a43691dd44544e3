// The engine's clock: the time the caller last gave (calls and ticks carry it), and the time
// stamps of records, which a fixed clock (SimConfig::fixedClockMs) makes repeatable.
#pragma once
#include <cstdint>
#include <optional>

#include "sim/config.h"

namespace vantel::sim {

class Timekeeper {
public:
    explicit Timekeeper(const SimConfig& config) : m_fixedMs(config.fixedClockMs) {}

    Clock::time_point Now() const { return m_now; }
    void Advance(Clock::time_point now) { m_now = now; }
    // The time a record takes; a fixed clock moves on by one.
    std::uint64_t Stamp();
    // The time Stamp would give, without moving a fixed clock on.
    std::uint64_t StampNow() const;

private:
    std::optional<std::int64_t> m_fixedMs;
    Clock::time_point m_now{};
    std::uint64_t m_stampCount = 0;
};

}  // namespace vantel::sim
