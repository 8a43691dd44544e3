// Module information, errors, dependencies and change notifications.
#pragma once
#include "sim/engine/family.h"
#include "sim/requests/open_modules.h"

namespace vantel::sim {

class ModuleInfo final : public Family {
public:
    explicit ModuleInfo(OpenModules& modules) : m_modules(modules) {}
    void Complete(Job& job, Desk& desk) override;

private:
    OpenModules& m_modules;
};

}  // namespace vantel::sim
