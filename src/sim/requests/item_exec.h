// Item execution: a module runs as the selected program.
#pragma once
#include "sim/engine/family.h"
#include "sim/requests/open_modules.h"

namespace vantel::sim {

class ItemExec final : public Family {
public:
    explicit ItemExec(OpenModules& modules) : m_modules(modules) {}
    void Complete(Job& job, Desk& desk) override;

private:
    OpenModules& m_modules;
};

}  // namespace vantel::sim
