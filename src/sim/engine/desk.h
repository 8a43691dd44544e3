// The desk the families answer through, over the engine's units: results and refusals go
// out through the outbox (the failure record says why), changes of state reach the watches,
// and each job goes to the family its call's family mark names.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/engine/clock.h"
#include "sim/engine/failures.h"
#include "sim/engine/family.h"
#include "sim/engine/handles.h"
#include "sim/engine/jobs.h"
#include "sim/engine/outbox.h"
#include "sim/engine/watches.h"

namespace vantel::sim {

class Messages;
class Mouse;
class VariableFamily;
class MiscFamily;

// The units the desk hands work on to; they answer through the desk in turn, so the desk
// only keeps them (they may be made after it).
struct Crew {
    Timekeeper& clock;
    Outbox& outbox;
    FailureRecord& failures;
    Handles& handles;
    Jobs& jobs;
    Watches& watches;
    Messages& msgs;
    Mouse& mouse;
    VariableFamily& variables;
    MiscFamily& misc;  // whether the controller is on, and the family of the rest
};

class EngineDesk final : public Desk {
public:
    EngineDesk(const SimConfig& config, World world, Crew crew) : m_cfg(config), m_world(world), m_crew(crew) {}
    EngineDesk(const EngineDesk&) = delete;
    EngineDesk& operator=(const EngineDesk&) = delete;

    // Jobs of that family go to handler from now on.
    void Register(CallFamily family, Family& handler) { m_families[static_cast<std::size_t>(family)] = &handler; }

    // A job fails only through Refuse, which says why.
    using Desk::Finish;
    void Finish(std::int16_t h, std::vector<Out> outs = {}) override;
    void Refuse(const Job& job, const std::wstring& why) override { Refuse(job.handle, job.call, why); }
    void RefuseWithMessage(const Job& job, const std::wstring& why, std::uint32_t number) override;
    using Desk::Notify;
    void Notify(std::int16_t h, ENotifyType type, Payload p, std::int16_t job) override;
    bool PostRaw(std::int16_t h, ENotifyType type, std::int16_t job) override { return m_crew.outbox.PostRaw(h, type, job); }
    void SetState(const std::wstring& key, std::wstring value) override;
    Clock::time_point Now() const override { return m_crew.clock.Now(); }
    std::uint64_t Stamp() override { return m_crew.clock.Stamp(); }
    void Complete(Job& job) override;
    const SimConfig& Config() const override { return m_cfg; }
    World Model() override { return m_world; }
    std::int16_t NextHandle() override;

private:
    // The job fails (result 0); the log and FailureReason say why.
    void Refuse(std::int16_t h, CallId call, const std::wstring& why);

    const SimConfig& m_cfg;
    World m_world;
    Crew m_crew;
    std::array<Family*, kCallFamilyCount> m_families{};
};

}  // namespace vantel::sim
