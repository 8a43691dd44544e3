// The file manager's volumes and names.
#pragma once
#include "sim/engine/family.h"
#include "sim/requests/open_modules.h"

namespace vantel::sim {

class Volumes final : public Family {
public:
    explicit Volumes(OpenModules& modules) : m_modules(modules) {}
    void Complete(Job& job, Desk& desk) override;

private:
    OpenModules& m_modules;
};

}  // namespace vantel::sim
