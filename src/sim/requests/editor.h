// The editor: open, change and close a module, in one request or over several.
#pragma once
#include "sim/engine/family.h"
#include "sim/requests/open_modules.h"

namespace vantel::sim {

class Editor final : public Family {
public:
    explicit Editor(OpenModules& modules) : m_modules(modules) {}
    void Complete(Job& job, Desk& desk) override;

private:
    bool m_descrMode = false;  // prints only the outline of the module
    OpenModules& m_modules;
};

}  // namespace vantel::sim
