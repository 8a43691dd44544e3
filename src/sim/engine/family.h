// What a request family sees of the engine, and how it joins it: the engine hands each job to
// the family its call's PLEXA_FAMILY mark names; the family answers through the desk. What
// only some families need (the jobs, the watches, the outbox's keys) they get as a unit of
// its own.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/outcome.h"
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

// A standing job's watch: what it hears of.
enum class Watch { Variable, Interface, Volume, Item, Info, Code };
struct Standing {
    Watch watch;
    std::wstring key;  // the variable, upper case; the volume or the item's full name
    std::uint32_t mask = 0;  // change bits heard; 0 = all of the watch's kind
    bool below = false;      // an item watch on a folder also hears what lies below it
};

class Desk {
public:
    // A post's job when it is the controller's own: every session hears it.
    static constexpr std::int16_t kEveryone = 0;

    // The job's one result: outs fill the result call's out-values in order.
    virtual void Finish(std::int16_t h, std::vector<Out> outs = {}) = 0;
    void Finish(const Job& job, std::vector<Out> outs = {}) { Finish(job.handle, std::move(outs)); }
    // The job fails (result 0); the log and FailureReason say why.
    virtual void Refuse(const Job& job, const std::wstring& why) = 0;
    // ...or ends with the controller's acknowledge message (type 1) that says why.
    virtual void RefuseWithMessage(const Job& job, const std::wstring& why, std::uint32_t number) = 0;
    // A notification of job h, kept for the fetch call of its kind; the session of job hears it.
    virtual void Notify(std::int16_t h, ENotifyType type, Payload p, std::int16_t job) = 0;
    void Notify(std::int16_t h, ENotifyType type, Payload p) { Notify(h, type, std::move(p), h); }
    // Posts a notification that keeps nothing to fetch; false when nobody listens.
    virtual bool PostRaw(std::int16_t h, ENotifyType type, std::int16_t job) = 0;

    // The controller's state. SetState writes unchecked; the variable's watches hear of a change.
    virtual void SetState(const std::wstring& key, std::wstring value) = 0;
    virtual Clock::time_point Now() const = 0;
    // The time a record takes; a fixed clock (SimConfig::fixedClockMs) moves on by one.
    virtual std::uint64_t Stamp() = 0;
    // Completes job as the family of its call does: one family's request may be another's in
    // other words.
    virtual void Complete(Job& job) = 0;
    virtual const SimConfig& Config() const = 0;
    virtual World Model() = 0;

    // A handle for a notification of the controller's own.
    virtual std::int16_t NextHandle() = 0;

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
