// Module information, errors, dependencies and change notifications.
#include "sim/requests/module_families.h"

#include "sim/internal.h"

namespace vantel::sim {

// Handles the requests in two passes. The notify and error calls come first and need no single
// module. Every other call names a module, which is resolved once through m_modules.Module. Each
// path ends the job with desk.Finish or desk.Refuse.
void ModuleInfo::Complete(Job& job, Desk& desk) {
    const World model = desk.Model();

    switch (job.call) {
        // Each notify call hands the job to m_watches.Watching with its own watch kind, target and
        // mask. NotifyItem passes below() as the last argument where the other three pass flag().
        case CallId::NotifyVolume: { const auto in = In<CallId::NotifyVolume>(job); return m_watches.Watching(desk, job, Watch::Volume, in.volume(), in.mask(), in.flag()); }
        case CallId::NotifyItem: { const auto in = In<CallId::NotifyItem>(job); return m_watches.Watching(desk, job, Watch::Item, in.path(), in.mask(), in.below()); }
        case CallId::NotifyModuleInformation: { const auto in = In<CallId::NotifyModuleInformation>(job); return m_watches.Watching(desk, job, Watch::Info, in.module(), in.mask(), in.flag()); }
        case CallId::NotifyModuleCode: { const auto in = In<CallId::NotifyModuleCode>(job); return m_watches.Watching(desk, job, Watch::Code, in.module(), in.mask(), in.flag()); }
        case CallId::ErrorList: {
            // One module, or every module with errors when empty.
            const auto in = In<CallId::ErrorList>(job);
            StringArray modules, texts;
            DWordArray lineNos, columns, numbers;
            std::wstring full;
            // A named module that cannot be found is refused. An empty name leaves full empty, so
            // the loop below takes errors of every path.
            if (!in.module().empty() && m_modules.Module(in.module(), full) == nullptr) return desk.Refuse(job, L"No module '" + in.module() + L"'");
            // Each error becomes one row across the five parallel arrays, so index i of every
            // array describes the same error, grouped by module path.
            for (const auto& [path, errors] : m_modules.Errors()) {
                if (!full.empty() && path != full) continue;
                for (const auto& e : errors) {
                    modules.push_back(path);
                    lineNos.push_back(static_cast<std::uint32_t>(e.line));
                    columns.push_back(static_cast<std::uint32_t>(e.column));
                    numbers.push_back(static_cast<std::uint32_t>(e.number));
                    texts.push_back(L"line " + std::to_wstring(e.line) + L": " + e.text);
                }
            }
            return desk.Finish(job, {modules, lineNos, columns, numbers, texts});
        }
        case CallId::ErrorGetProp: {
            // The n-th error (from 1) of a module -> module, line, column, number, text.
            const auto in = In<CallId::ErrorGetProp>(job);
            std::wstring full;
            if (m_modules.Module(in.module(), full) == nullptr) return desk.Refuse(job, L"No module '" + in.module() + L"'");
            const auto it = m_modules.Errors().find(full);
            // The index counts from 1: with three errors only 1 to 3 pass, and index 3 reads
            // element 2. A module with no entry in Errors() is refused for every index.
            if (it == m_modules.Errors().end() || in.index() < 1 || in.index() > static_cast<std::int64_t>(it->second.size()))
                return desk.Refuse(job, L"No error " + std::to_wstring(in.index()) + L" in " + full);
            const CodeError& e = it->second[static_cast<std::size_t>(in.index() - 1)];
            return desk.Finish(job, {full, std::int64_t{e.line}, std::int64_t{e.column}, std::int64_t{e.number}, e.text});
        }
        default: break;
    }

    // The rest name their module first.
    const std::wstring name =
        Common<CallId::ModuleInformationGetProp, CallId::ModuleInformationSetProp, CallId::ModuleInformationGetUserAttribute,
               CallId::ModuleInformationSetUserAttribute, CallId::ModuleInformationUserAttributesList,
               CallId::ModuleDependenciesList>(job, [](auto in) { return in.module(); });
    std::wstring full;
    SimItem* item = m_modules.Module(name, full);
    if (item == nullptr) return desk.Refuse(job, L"No module '" + name + L"'");
    switch (job.call) {
        case CallId::ModuleInformationGetProp: {
            // Source type 1: code with data list, 2: code alone, 3: data list, 0: other file.
            // Numbers: code lines, data lines, bytes, errors. Integers: read-only, hidden,
            // system, linked, open (1 edit, 2 view), selected, analysed clean, user attributes.
            // Texts: comment, user. States (code, data list): 0 missing, 1 not analysed, 2 clean, 3 errors.
            const std::wstring stem = full.substr(0, full.rfind(L'.'));
            // A code item is the item itself when it is a module, else its .SRC sibling. The data
            // item follows the same rule with .DAT.
            SimItem* codeItem = item->type == ItemType::Module ? item : model.fs.Find(stem + L".SRC");
            SimItem* dataItem = item->type == ItemType::Data ? item : model.fs.Find(stem + L".DAT");
            // A plain file has neither part, so its source is 0 and both states below are 0.
            if (item->type == ItemType::File) codeItem = dataItem = nullptr;
            // DEMO.SRC beside DEMO.DAT gives 1, DEMO.SRC alone gives 2, and DEMO.DAT alone gives
            // 3.
            const std::int64_t source = item->type == ItemType::File ? 0 : codeItem && dataItem ? 1 : codeItem ? 2 : 3;
            // Recorded errors take precedence over analysedClean, so a part with errors reports 3
            // whatever its flag says.
            const auto state = [&](const SimItem* it, const std::wstring& path) -> std::int64_t {
                if (it == nullptr) return 0;
                if (m_modules.Errors().count(path)) return 3;
                return it->analysedClean ? 2 : 1;
            };
            const std::int64_t open = m_modules.OpenMode(full);
            // operator[] runs only after count confirms the key, so the map gains no empty entry
            // here.
            const auto errors = m_modules.Errors().count(full) ? static_cast<std::int64_t>(m_modules.Errors()[full].size()) : 0;
            const auto a = item->attributes;
            // The order of these sixteen values is the reply layout set out at the top of this
            // case.
            return desk.Finish(job, {source, codeItem ? static_cast<std::int64_t>(codeItem->lines.size()) : 0,
                                  dataItem ? static_cast<std::int64_t>(dataItem->lines.size()) : 0, ItemSize(*item), errors,
                                  std::int64_t{(a & attr::kReadOnly) != 0}, std::int64_t{(a & attr::kHidden) != 0},
                                  std::int64_t{(a & attr::kSystem) != 0}, std::int64_t{(a & attr::kLinked) != 0}, open,
                                  std::int64_t{full == m_modules.SelectedModule()},
                                  std::int64_t{item->analysedClean},
                                  static_cast<std::int64_t>(item->userAttributes.size()), item->comment, item->user,
                                  state(codeItem, stem + L".SRC"), state(dataItem, stem + L".DAT")});
        }
        case CallId::ModuleInformationSetProp: {
            // (module, flags, read-only, hidden, comment, user).
            const auto in = In<CallId::ModuleInformationSetProp>(job);
            // System items are refused before any length check.
            if (item->attributes & attr::kSystem) return desk.Refuse(job, full + L" belongs to the controller");
            if (in.comment().size() > kMaxText) return desk.Refuse(job, L"Comment longer than 256 characters");
            if (in.user().size() > kMaxUser) return desk.Refuse(job, L"User name longer than 32 characters");
            // Only the read-only and hidden bits are replaced. Every other attribute bit, system
            // and linked among them, is kept as it was.
            item->attributes = (item->attributes & ~(attr::kReadOnly | attr::kHidden)) | (in.readOnly() ? attr::kReadOnly : 0) |
                               (in.hidden() ? attr::kHidden : 0);
            item->comment = in.comment();
            item->user = in.user();
            // Touch with kProperties lets watches on the module see the change.
            model.fs.Touch(full, change::kProperties);
            return desk.Finish(job);
        }
        case CallId::ModuleInformationGetUserAttribute: {
            // Keys are stored uppercased, so the lookup ignores case. The refusal echoes the name
            // as the caller gave it.
            const auto it = item->userAttributes.find(Upper(In<CallId::ModuleInformationGetUserAttribute>(job).name()));
            if (it == item->userAttributes.end()) return desk.Refuse(job, full + L" has no user attribute '" + In<CallId::ModuleInformationGetUserAttribute>(job).name() + L"'");
            return desk.Finish(job, {it->second});
        }
        case CallId::ModuleInformationSetUserAttribute: {
            // An empty value removes the attribute.
            const auto in = In<CallId::ModuleInformationSetUserAttribute>(job);
            const std::wstring key = Upper(in.name());
            // The 1 to 32 character limit is checked on the uppercased key. Unlike in SetProp, the
            // system check comes after the length checks.
            if (key.empty() || key.size() > 32) return desk.Refuse(job, L"User attribute names have 1 to 32 characters");
            if (in.value().size() > kMaxText) return desk.Refuse(job, L"User attribute value longer than 256 characters");
            if (item->attributes & attr::kSystem) return desk.Refuse(job, full + L" belongs to the controller");
            if (in.value().empty()) {
                // Removing an attribute that does not exist is refused, not ignored.
                if (item->userAttributes.erase(key) == 0) return desk.Refuse(job, full + L" has no user attribute '" + in.name() + L"'");
            } else {
                // Only a new key is refused at kMaxUserAttributes. Replacing the value of an
                // existing key is allowed even at the limit.
                if (!item->userAttributes.count(key) && item->userAttributes.size() >= kMaxUserAttributes)
                    return desk.Refuse(job, full + L" has 32 user attributes already");
                item->userAttributes[key] = in.value();
            }
            // Both removal and setting notify watches with kUserAttr.
            model.fs.Touch(full, change::kUserAttr);
            return desk.Finish(job);
        }
        case CallId::ModuleInformationUserAttributesList: {
            StringArray names, values;
            for (const auto& [k, v] : item->userAttributes) {
                names.push_back(k);
                values.push_back(v);
            }
            return desk.Finish(job, {names, values});
        }
        case CallId::ModuleDependenciesList: {
            // Only a code module has dependencies; a data list or a plain file is refused.
            if (item->type != ItemType::Module) return desk.Refuse(job, full + L" holds no code");
            StringArray deps;
            for (const auto& d : Dependencies(item->lines)) {
                std::wstring depFull;
                // A dependency that resolves gets its full name. One that does not keeps its name
                // with a suffix, as in "TOOLS (not found)".
                deps.push_back(m_modules.Module(d, depFull) != nullptr ? depFull : d + L" (not found)");
            }
            return desk.Finish(job, {deps});
        }
        default: return desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

}  // namespace vantel::sim
