// Module code: a module open under a handle, its lines read, changed, searched.
#pragma once
#include "sim/engine/family.h"
#include "sim/requests/open_modules.h"

namespace vantel::sim {

class ModuleCode final : public Family {
public:
    explicit ModuleCode(OpenModules& modules) : m_modules(modules) {}
    void Complete(Job& job, Desk& desk) override;

private:
    OpenModules& m_modules;
};

}  // namespace vantel::sim
