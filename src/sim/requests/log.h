// The controller's log.
#pragma once
#include "sim/engine/family.h"

namespace vantel::sim {

class Log final : public Family {
public:
    void Complete(Job& job, Desk& desk) override;
};

}  // namespace vantel::sim
