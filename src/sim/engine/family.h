// What a request family sees of the engine, and how it joins it: the engine hands each job to
// the family its call's PLEXA_FAMILY mark names; the family answers through the desk.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/engine/job.h"
#include "sim/engine/mailbox.h"

namespace vantel::sim {

class Desk {
public:
    // The job's one result: outs fill the result call's out-values in order.
    virtual void Finish(std::int16_t h, std::vector<Out> outs = {}) = 0;
    // The job fails (result 0); the log and FailureReason say why.
    virtual void Refuse(const Job& job, const std::wstring& why) = 0;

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
