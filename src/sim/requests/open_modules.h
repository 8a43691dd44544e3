// Modules as the requests see them: found by name, open under a handle, in use, listed. The
// module code calls and the editor share the handles; analysis errors and the module item
// execution selected live here too, for every family that asks about a module.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/outcome.h"
#include "sim/engine/family.h"
#include "sim/model/module_language.h"

namespace vantel::sim {

class OpenModules {
public:
    // A module opened through the module code calls or the editor.
    struct OpenCode {
        std::wstring path;  // full name
        bool edit = false;  // opened to edit (else to view)
        std::vector<std::wstring> original;  // the lines at opening, for closing without saving
        std::int32_t selected = 0;
        std::int16_t job = 0;  // the request that opened it
    };

    explicit OpenModules(Desk& desk) : m_desk(desk) {}

    SimItem* Module(const std::wstring& path, std::wstring& full);
    // An item by its full path, else a module by name.
    SimItem* FindItem(const std::wstring& path, std::wstring& full);
    // A module (part 1: its data list) that may be edited now; else why not.
    Expected<SimItem*> EditableModule(const std::wstring& name, std::int64_t part, std::wstring& full);
    // Refused when the module holds errors (or no code): the count and the first.
    Outcome Analyse(const std::wstring& full, SimItem& item);
    OpenCode* Code(std::int64_t handle);
    bool EditLines(OpenCode& code, std::uint32_t mask);
    // Refused when the module's volume has no room for add in place of removed.
    Outcome RoomForLines(const std::wstring& full, std::span<const std::wstring> add,
                         std::span<const std::wstring> removed = {});
    bool OpenForEdit(const std::wstring& full) const;
    // 0 closed, 1 open to edit, 2 open to view only.
    std::int32_t OpenMode(const std::wstring& full) const;
    // Refused when an item (or a folder with what is below it) cannot go away now.
    Outcome MayRemove(const std::wstring& full) const;
    std::wstring ListDir(const std::wstring& path, const std::wstring& pattern);
    ProgramDef ProgramFrom(const std::wstring& name, const SimItem& module) const;
    std::wstring ActiveModule() const;
    std::wstring SelectedModule() const;

    const std::map<std::int32_t, OpenCode>& Opened() const { return m_code; }
    // The new module's handle; refused when too many are open.
    Expected<std::int32_t> Open(OpenCode code);
    void Close(std::int32_t handle);
    // The module code handle the editor works on; 0 when none.
    std::int32_t Editor() const { return m_editor; }
    void SetEditor(std::int32_t handle) { m_editor = handle; }
    // Module errors by full name, as the last analysis (or link) found them.
    std::map<std::wstring, std::vector<CodeError>>& Errors() { return m_errors; }
    // Whether a module is analysed again after every change to it.
    bool AutoAnalyse() const { return m_autoAnalyse; }
    void SetAutoAnalyse(bool on) { m_autoAnalyse = on; }
    // Item execution selected module full as program name.
    void Select(std::wstring full, std::wstring name);
    // A session's modules close with it (all of them at Exit); what was edited stays.
    void CloseAll();
    // Closes those the jobs opened; true when one closed.
    bool CloseOf(const std::set<std::int16_t>& jobs);

private:
    SimFileSystem& Fs() const { return m_desk.Model().fs; }

    Desk& m_desk;
    std::map<std::int32_t, OpenCode> m_code;
    std::int32_t m_nextCode = 0;
    std::int32_t m_editor = 0;
    bool m_autoAnalyse = false;
    std::map<std::wstring, std::vector<CodeError>> m_errors;  // by module full name
    std::wstring m_selectedModule;  // full name of the module item execution selected...
    std::wstring m_selectedName;    // ...and the program it became
};

}  // namespace vantel::sim
