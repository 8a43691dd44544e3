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

// Files: list, down- and upload, copy, delete, attributes.
class Files final : public ModuleFamily {
public:
    using ModuleFamily::ModuleFamily;
    void Complete(Job& job, Desk& desk) override;
};

// The editor: open, change and close a module, in one request or over several.
class Editor final : public ModuleFamily {
public:
    using ModuleFamily::ModuleFamily;
    void Complete(Job& job, Desk& desk) override;

private:
    bool m_descrMode = false;  // prints only the outline of the module
};

// The file manager's volumes and names.
class Volumes final : public ModuleFamily {
public:
    using ModuleFamily::ModuleFamily;
    void Complete(Job& job, Desk& desk) override;
};

// The file manager's items: properties, names, attributes, lists, creation, copies.
class Items final : public ModuleFamily {
public:
    using ModuleFamily::ModuleFamily;
    void Complete(Job& job, Desk& desk) override;

private:
    void CreateItem(Job& job, Desk& desk);
};

// Item execution: a module runs as the selected program.
class ItemExec final : public ModuleFamily {
public:
    using ModuleFamily::ModuleFamily;
    void Complete(Job& job, Desk& desk) override;
};

// Module code: a module open under a handle, its lines read, changed, searched.
class ModuleCode final : public ModuleFamily {
public:
    using ModuleFamily::ModuleFamily;
    void Complete(Job& job, Desk& desk) override;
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
