// What a request family sees of the engine, and how it joins it: the engine hands each job to
// the family its call's PLEXA_FAMILY mark names; the family answers through the desk.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/config.h"
#include "sim/engine/job.h"
#include "sim/engine/mailbox.h"
#include "sim/model/files.h"
#include "sim/model/host_folder.h"
#include "sim/model/log.h"
#include "sim/model/model.h"

namespace vantel::sim {

// The controller's model as a family sees it. A change a watch should hear of goes through
// the desk (SetState), not straight into vars.
struct World {
    SimVariables& vars;
    SimMessageBuffer& messages;
    SimProgram& program;
    SimFileSystem& fs;
    SimHostFolder& host;
    SimLog& log;
};

// What a standing watch hears of.
enum class Watch { Variable, Interface, Volume, Item, Info, Code };

class Desk {
public:
    // The job's one result: outs fill the result call's out-values in order.
    virtual void Finish(std::int16_t h, std::vector<Out> outs = {}) = 0;
    // The job fails (result 0); the log and FailureReason say why.
    virtual void Refuse(const Job& job, const std::wstring& why) = 0;
    // A notification of job h, kept for the fetch call of its kind.
    virtual void Notify(std::int16_t h, ENotifyType type, Payload p) = 0;
    // A standing job ended by itself: its handle may be taken again.
    virtual void Release(std::int16_t h) = 0;

    // The controller's state. SetState writes unchecked; the variable's watches hear of a change.
    virtual const SimVariables& Variables() const = 0;
    virtual const SimProgram& Program() const = 0;
    virtual void SetState(const std::wstring& key, std::wstring value) = 0;
    virtual void SwitchMouse(bool on) = 0;
    virtual Clock::time_point Now() const = 0;
    // The time a record takes; a fixed clock (SimConfig::fixedClockMs) moves on by one.
    virtual std::uint64_t Stamp() = 0;
    // Job h stands as a watch of target (a volume, an item, a module); refused when there is
    // no such thing to watch.
    virtual void Watching(std::int16_t h, CallId call, Watch watch, const std::wstring& target, std::uint32_t mask,
                          std::int64_t flags) = 0;
    // Completes job as the family of its call does: one family's request may be another's in
    // other words.
    virtual void Complete(Job& job) = 0;
    virtual const SimConfig& Config() const = 0;
    virtual World Model() = 0;

protected:
    ~Desk() = default;
};

class Family {
public:
    virtual ~Family() = default;
    // Completes a job whose result is due; every job ends in Finish or Refuse, or stands.
    virtual void Complete(Job& job, Desk& desk) = 0;
};

}  // namespace vantel::sim
