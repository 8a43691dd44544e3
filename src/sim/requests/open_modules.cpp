// Modules as the requests see them: found by name, open under a handle, in use, listed.
#include "sim/requests/open_modules.h"

#include "sim/internal.h"

namespace vantel::sim {

// within matches the path itself or anything below it as a folder. "USER:/R1" matches
// "USER:/R1/DEMO.SRC" but not "USER:/R10/X.SRC", thanks to the added "/".
Outcome OpenModules::MayRemove(const std::wstring& full) const {
    const auto within = [&](const std::wstring& path) { return path == full || path.rfind(full + L"/", 0) == 0; };
    // Any open handle blocks removal, whether it was opened to edit or only to view.
    for (const auto& [handle, code] : m_code) {
        if (within(code.path)) return Outcome::Failed(code.path + L" is open");
    }
    // The selected program blocks removal only while SelectedModule still reports it.
    if (const std::wstring selected = SelectedModule(); !selected.empty() && within(selected))
        return Outcome::Failed(selected + L" is the selected program");
    return {};
}

SimItem* OpenModules::Module(const std::wstring& path, std::wstring& full) {
    const auto p = ParsePath(path);
    if (!p || path.empty()) return nullptr;
    // Folders are skipped, so a folder named like a module falls through to the later lookups.
    if (SimItem* item = Fs().Find(*p); item != nullptr && item->type != ItemType::Folder) {
        full = p->Text();
        return item;
    }
    if (!p->parts.empty()) {
        SimPath code = *p;
        // For example, "USER:/R1/DEMO" becomes "USER:/R1/DEMO.SRC".
        code.parts.back() += L".SRC";
        if (SimItem* item = Fs().Find(code)) {
            full = code.Text();
            return item;
        }
    }
    // A bare name finds the module wherever it is.
    if (path.find_first_of(L":/\\") == std::wstring::npos) {
        // "DEMO" means the code, "DEMO.DAT" the data list.
        const ItemType want = TypeForName(path) == ItemType::Data ? ItemType::Data : ItemType::Module;
        // The first search hit of the wanted type wins, in the order Search returns them.
        for (const auto& candidate : Fs().Search(path)) {
            SimItem* item = Fs().Find(candidate);
            if (item != nullptr && item->type == want) {
                full = candidate;
                return item;
            }
        }
    }
    return nullptr;
}

Outcome OpenModules::Analyse(const std::wstring& full, SimItem& item) {
    if (!item.IsText()) return Outcome::Failed(full + L" holds no code");
    auto errors = sim::Analyse(item.lines, item.type == ItemType::Data ? CodeKind::Data : CodeKind::Code);
    const bool clean = errors.empty();
    // The outcome as a user sees it: not analysed since the last edit, clean, or with errors.
    const int before = m_errors.count(full) ? 2 : item.analysedClean ? 1 : 0;
    if (clean) m_errors.erase(full);
    else m_errors[full] = std::move(errors);
    item.analysedClean = clean;
    // A module with errors loses its linked attribute.
    if (!clean) item.attributes &= ~attr::kLinked;
    if (before != (clean ? 1 : 2)) Fs().Touch(full, change::kAnalysed);
    if (clean) return {};
    // The entry exists and is not empty, since errors was stored just above when not clean.
    const CodeError& first = m_errors[full].front();
    return Outcome::Failed(full + L": " + std::to_wstring(m_errors[full].size()) + L" error(s), first in line " +
                            std::to_wstring(first.line) + L": " + first.text);
}

OpenModules::OpenCode* OpenModules::Code(std::int64_t handle) {
    const auto it = m_code.find(static_cast<std::int32_t>(handle));
    if (it == m_code.end()) return nullptr;
    // A module destroyed or renamed while open closes with it.
    if (Fs().Find(it->second.path) == nullptr) {
        // The stale handle is dropped without a kOpened touch, unlike in CloseOf and CloseAll.
        m_code.erase(it);
        return nullptr;
    }
    return &it->second;
}

std::int32_t OpenModules::OpenMode(const std::wstring& full) const {
    std::int32_t mode = 0;
    for (const auto& [handle, code] : m_code) {
        // An edit handle takes precedence: once mode is 1 a later view handle keeps it at 1. Only
        // view handles give 2.
        if (code.path == full) mode = code.edit ? 1 : (mode == 1 ? 1 : 2);
    }
    return mode;
}

bool OpenModules::OpenForEdit(const std::wstring& full) const {
    return std::any_of(m_code.begin(), m_code.end(), [&](const auto& c) { return c.second.edit && c.second.path == full; });
}

Outcome OpenModules::RoomForLines(const std::wstring& full, std::span<const std::wstring> add,
                                    std::span<const std::wstring> removed) {
    const auto p = ParsePath(full);
    if (!p) return Outcome::Failed(L"Bad name '" + full + L"'");
    // The volume is asked for room for the net footprint, which is negative when lines shrink.
    return Fs().Room(*p, LinesFootprint(add) - LinesFootprint(removed));
}

bool OpenModules::EditLines(OpenCode& code, std::uint32_t mask) {
    SimItem* item = Fs().Find(code.path);
    if (item == nullptr) return false;
    // Every edit stamps modified and accessed alike and clears analysedClean, so the module reads
    // as not analysed until Analyse runs again.
    item->modified = item->accessed = m_desk.Stamp();
    item->analysedClean = false;
    Fs().Touch(code.path, mask);
    return true;
}

std::wstring OpenModules::ListDir(const std::wstring& path, const std::wstring& pattern) {
    // An empty path lists USER:/.
    const auto p = ParsePath(path.empty() ? L"USER:/" : path);
    if (!p) return {};
    const SimItem* folder = Fs().Find(*p);
    if (folder == nullptr) return {};
    const SimVolume* volume = Fs().Volume(p->volume);
    std::vector<const SimItem*> items;
    // A folder lists the children that match pattern, or all of them when pattern is empty. Any
    // other item lists only itself.
    if (folder->type == ItemType::Folder) {
        for (const auto& [key, child] : folder->children) {
            if (pattern.empty() || Matches(child->name, pattern)) items.push_back(child.get());
        }
    } else {
        items.push_back(folder);
    }
    std::wstring out = L"Directory of " + p->Text() + L"\n";
    std::int64_t total = 0;
    for (const SimItem* item : items) {
        const std::int64_t size = ItemSize(*item);
        total += size;
        // Fields two blanks apart, no columns: the listing is read in a proportional font.
        const bool folderItem = item->type == ItemType::Folder;
        out += (folderItem ? item->name + L"/" : item->name) + L"  " +
               (folderItem ? std::wstring(L"folder") : std::to_wstring(size) + L" bytes") + L"  " + DateText(item->modified) +
               L"  " + ((item->attributes & (attr::kReadOnly | attr::kSystem)) ? L"R" : L"RW") + L"  " + item->user;
        if (!item->comment.empty()) out += L"  ; " + item->comment;
        out += L"\n";
    }
    // Free space is the volume's capacity minus what the file system reports as used.
    out += std::to_wstring(items.size()) + L" item(s), " + std::to_wstring(total) + L" bytes, " +
           std::to_wstring(volume->capacity - Fs().Used(*volume)) + L" bytes free";
    return out;
}

// Unlike Module, an exact path may name a folder here. Only when the exact path fails does it fall
// back to a module lookup by name.
SimItem* OpenModules::FindItem(const std::wstring& path, std::wstring& full) {
    if (const auto p = ParsePath(path); p && !path.empty()) {
        if (SimItem* item = Fs().Find(*p)) {
            full = p->Text();
            return item;
        }
    }
    return Module(path, full);
}

Expected<SimItem*> OpenModules::EditableModule(const std::wstring& name, std::int64_t part, std::wstring& full) {
    // Part 0 is the code, 1 the data list.
    std::wstring path = name;
    // Only a name that TypeForName reports as a plain file gets .DAT, so "DEMO" with part 1
    // becomes "DEMO.DAT".
    if (part == 1 && TypeForName(path) == ItemType::File) path += L".DAT";
    SimItem* item = Module(path, full);
    if (item == nullptr || !item->IsText()) return Outcome::Failed(L"No module '" + name + L"'");
    // Writability is checked before the edit lock, so a read-only module is refused for that
    // reason first.
    if (Outcome o = Fs().Writable(*item, full); !o) return o;
    if (OpenForEdit(full)) return Outcome::Failed(full + L" is open for editing");
    return item;
}

ProgramDef OpenModules::ProgramFrom(const std::wstring& name, const SimItem& module) const {
    ProgramDef def;
    def.name = name;
    for (const auto& raw : module.lines) {
        // Text from the first ';' on is a comment and dropped. Blank lines and DEF lines are
        // skipped.
        std::wstring line = raw.substr(0, raw.find(L';'));
        line = Trim(line);
        const std::wstring up = Upper(line);
        if (line.empty() || up.starts_with(L"DEF ") || up.starts_with(L"DEF(")) continue;
        ProgramLine pl;
        pl.text = line;
        const auto space = up.find(L' ');
        const std::wstring verb = up.substr(0, space);
        // For example, "PTP home ; start" keeps the text "PTP home" and the point "HOME".
        if ((verb == L"PTP" || verb == L"LIN") && space != std::wstring::npos) pl.point = Upper(Trim(line.substr(space + 1)));
        def.lines.push_back(std::move(pl));
    }
    // END is appended unless the last kept line already reads END in any case.
    if (def.lines.empty() || Upper(def.lines.back().text) != L"END") def.lines.push_back({L"END", {}, {}, {}, {}});
    return def;
}

std::wstring OpenModules::SelectedModule() const {
    // Only while the program item execution selected is still the one selected.
    if (m_desk.Model().program.State() == ProgState::Free || m_desk.Model().program.Name() != m_selectedName) return {};
    return m_selectedModule;
}

// Empty while no program is selected. The item-execution module is returned while it is still
// selected; otherwise the program's own name.
std::wstring OpenModules::ActiveModule() const {
    if (m_desk.Model().program.State() == ProgState::Free) return {};
    if (const std::wstring selected = SelectedModule(); !selected.empty()) return selected;
    return m_desk.Model().program.Name();
}

Expected<std::int32_t> OpenModules::Open(OpenCode code) {
    // The limit is checked before the handle counter advances.
    if (m_code.size() >= kMaxOpenCode) return Outcome::Failed(L"Too many modules open");
    // Handles count from 1 and wrap back to 1 after INT32_MAX.
    m_nextCode = m_nextCode >= INT32_MAX ? 1 : m_nextCode + 1;
    m_code[m_nextCode] = std::move(code);
    return m_nextCode;
}

// Closing by handle sends no kOpened touch, unlike CloseAll and CloseOf.
void OpenModules::Close(std::int32_t handle) { m_code.erase(handle); }

void OpenModules::Select(std::wstring full, std::wstring name) {
    m_selectedModule = std::move(full);
    m_selectedName = std::move(name);
}

void OpenModules::CloseAll() {
    // Every open module is touched with kOpened before the map is cleared. Edits stay, since they
    // were written to the items themselves.
    for (const auto& [handle, code] : m_code) Fs().Touch(code.path, change::kOpened);
    m_code.clear();
    m_editor = 0;
}

bool OpenModules::CloseOf(const std::set<std::int16_t>& jobs) {
    bool closed = false;
    for (auto it = m_code.begin(); it != m_code.end();) {
        if (!jobs.count(it->second.job)) {
            ++it;
            continue;
        }
        Fs().Touch(it->second.path, change::kOpened);
        // The editor loses its handle when that handle closes, so Editor() then reports 0.
        if (it->first == m_editor) m_editor = 0;
        // erase returns the next iterator, which keeps the loop valid while entries are removed.
        it = m_code.erase(it);
        closed = true;
    }
    return closed;
}

}  // namespace vantel::sim
