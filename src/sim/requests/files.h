// Files: list, down- and upload, copy, delete, attributes.
#pragma once
#include "sim/engine/family.h"
#include "sim/requests/open_modules.h"

namespace vantel::sim {

class Files final : public Family {
public:
    explicit Files(OpenModules& modules) : m_modules(modules) {}
    void Complete(Job& job, Desk& desk) override;

private:
    OpenModules& m_modules;
};

}  // namespace vantel::sim
