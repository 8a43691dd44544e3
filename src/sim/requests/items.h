// The file manager's items: properties, names, attributes, lists, creation, copies.
#pragma once
#include "sim/engine/family.h"
#include "sim/requests/open_modules.h"

namespace vantel::sim {

class Items final : public Family {
public:
    explicit Items(OpenModules& modules) : m_modules(modules) {}
    void Complete(Job& job, Desk& desk) override;

private:
    void CreateItem(Job& job, Desk& desk);
    OpenModules& m_modules;
};

}  // namespace vantel::sim
