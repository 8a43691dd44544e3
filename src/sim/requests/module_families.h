// The request families that work on the file system and the modules open on it; each reaches
// the open modules through the one unit that keeps them.
#pragma once
#include "sim/engine/family.h"
#include "sim/engine/watches.h"
#include "sim/requests/open_modules.h"

namespace vantel::sim {

class ModuleFamily : public Family {
public:
    explicit ModuleFamily(OpenModules& modules) : m_modules(modules) {}

protected:
    OpenModules& m_modules;
};

// A family that keeps no state besides the open modules', told apart by its family mark.
template <CallFamily>
class ModulesOnly final : public ModuleFamily {
public:
    using ModuleFamily::ModuleFamily;
    void Complete(Job& job, Desk& desk) override;
};

// Files: list, down- and upload, copy, delete, attributes.
using Files = ModulesOnly<CallFamily::Files>;
// The file manager's volumes and names.
using Volumes = ModulesOnly<CallFamily::Volumes>;
// Item execution: a module runs as the selected program.
using ItemExec = ModulesOnly<CallFamily::ItemExec>;
// Module code: a module open under a handle, its lines read, changed, searched.
using ModuleCode = ModulesOnly<CallFamily::ModuleCode>;
// Each is defined with its requests.
template <> void Files::Complete(Job& job, Desk& desk);
template <> void Volumes::Complete(Job& job, Desk& desk);
template <> void ItemExec::Complete(Job& job, Desk& desk);
template <> void ModuleCode::Complete(Job& job, Desk& desk);

// The editor: open, change and close a module, in one request or over several.
class Editor final : public ModuleFamily {
public:
    using ModuleFamily::ModuleFamily;
    void Complete(Job& job, Desk& desk) override;

private:
    bool m_descrMode = false;  // prints only the outline of the module
};

// The file manager's items: properties, names, attributes, lists, creation, copies.
class Items final : public ModuleFamily {
public:
    using ModuleFamily::ModuleFamily;
    void Complete(Job& job, Desk& desk) override;

private:
    void CreateItem(Job& job, Desk& desk);
};

// Module information, errors, dependencies and change notifications.
class ModuleInfo final : public ModuleFamily {
public:
    ModuleInfo(OpenModules& modules, Watches& watches) : ModuleFamily(modules), m_watches(watches) {}
    void Complete(Job& job, Desk& desk) override;

private:
    Watches& m_watches;
};

}  // namespace vantel::sim
