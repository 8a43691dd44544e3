// Item execution: a module runs as the selected program.
#include <functional>

#include "sim/requests/module_families.h"

#include "sim/internal.h"

namespace vantel::sim {

// Every call except AnalyseMode first turns its module argument into an item and its full path;
// each case then either answers itself or rewrites the job as a program call through delegate.
template <>
void ItemExec::Complete(Job& job, Desk& desk) {
    const World model = desk.Model();
    std::wstring target, full;
    SimItem* item = nullptr;
    // AnalyseMode carries no module name, so target stays empty and item stays null for it.
    if (job.call != CallId::AnalyseMode) {
        target = Common<CallId::ItemSelect, CallId::ItemRun, CallId::ItemReset, CallId::ItemStart, CallId::ItemStop,
                        CallId::ItemCancel, CallId::ItemAnalyse, CallId::ItemLink, CallId::ItemUnlink>(
            job, [](auto in) { return in.module(); });
        item = m_modules.FindItem(target, full);
    }
    // A named target must resolve to the module that is currently selected; an empty target skips
    // that test, but some module must still be selected. The lambda refuses the job itself, so
    // callers only return on false.
    const auto selectedOnly = [&]() -> bool {
        if (!target.empty() && (item == nullptr || full != m_modules.SelectedModule())) {
            desk.Refuse(job, L"'" + target + L"' is not the selected module");
            return false;
        }
        if (m_modules.SelectedModule().empty()) {
            desk.Refuse(job, L"No module selected");
            return false;
        }
        return true;
    };
    // Copies the job, swaps in the program call and its string inputs, and completes the copy
    // through the desk, so the program family answers it; the original job is handed to neither
    // Finish nor Refuse on this path.
    const auto delegate = [&](CallId call, std::vector<std::wstring> strings) {
        Job as = job;
        as.call = call;
        as.in.assign(strings.begin(), strings.end());
        desk.Complete(as);
    };
    switch (job.call) {
        case CallId::AnalyseMode:
            m_modules.SetAutoAnalyse(In<CallId::AnalyseMode>(job).on() != 0);
            return desk.Finish(job);
        case CallId::ItemAnalyse:
            if (item == nullptr || !item->IsText()) return desk.Refuse(job, L"No module '" + target + L"'");
            if (Outcome clean = m_modules.Analyse(full, *item); !clean) return desk.Refuse(job, clean.WideWhy());
            return desk.Finish(job);
        case CallId::ItemLink:
        case CallId::ItemUnlink: {
            if (item == nullptr || item->type != ItemType::Module) return desk.Refuse(job, L"No module '" + target + L"'");
            if (job.call == CallId::ItemUnlink) {
                // Unlinking only clears the flag and records the change as kAnalysed; no analysis
                // is run.
                if (!(item->attributes & attr::kLinked)) return desk.Refuse(job, full + L" is not linked");
                item->attributes &= ~attr::kLinked;
                model.fs.Touch(full, change::kAnalysed);
                return desk.Finish(job);
            }
            if (Outcome clean = m_modules.Analyse(full, *item); !clean) return desk.Refuse(job, clean.WideWhy());
            // Every module it calls must exist.
            for (const auto& dep : Dependencies(item->lines)) {
                std::wstring depFull;
                if (m_modules.Module(dep, depFull) == nullptr) {
                    m_modules.Errors()[full].push_back({0, 0, 2100, L"module " + dep + L" not found"});
                    return desk.Refuse(job, full + L" calls " + dep + L", which is not found");
                }
            }
            item->attributes |= attr::kLinked;
            model.fs.Touch(full, change::kAnalysed);
            return desk.Finish(job);
        }
        case CallId::ItemSelect:
        case CallId::ItemRun: {
            if (item == nullptr || item->type != ItemType::Module) return desk.Refuse(job, L"No module '" + target + L"'");
            if (Outcome clean = m_modules.Analyse(full, *item); !clean) return desk.Refuse(job, clean.WideWhy());
            // A running program cannot be redefined underneath itself, so selection waits until it
            // stops.
            if (model.program.State() == ProgState::Active) return desk.Refuse(job, L"Program " + model.program.Name() + L" is running: stop it first");
            // Without a declared name the file name loses its last extension and is upper-cased,
            // e.g. "conv.src" gives "CONV"; a name without a dot stays whole, since rfind gives
            // npos.
            std::wstring name = DeclaredName(item->lines);
            if (name.empty()) name = Upper(item->name.substr(0, item->name.rfind(L'.')));
            model.program.Define(m_modules.ProgramFrom(Upper(name), *item));
            // The CYCLES variable is created as "0" only when absent, so selecting the module
            // again keeps the count it has.
            if (!model.vars.Exists(Upper(name) + L":CYCLES")) model.vars.Put(Upper(name) + L":CYCLES", L"0");
            m_modules.Select(full, Upper(name));
            // ItemRun becomes Run and ItemSelect becomes Select, each given the upper-cased
            // program name and the start line.
            return delegate(job.call == CallId::ItemRun ? CallId::Run : CallId::Select, {Upper(name), In<CallId::ItemSelect>(job).startLine()});
        }
        case CallId::ItemStart:
            if (!selectedOnly()) return;
            return delegate(CallId::Start, {});
        case CallId::ItemStop:
            if (!selectedOnly()) return;
            if (model.program.State() != ProgState::Active) return desk.Refuse(job, L"Program " + model.program.Name() + L" is not running");
            // Stop and cancel are passed a single empty string as their only input.
            return delegate(CallId::StopSteu, {L""});
        case CallId::ItemCancel:
            if (!selectedOnly()) return;
            return delegate(CallId::CancelSteu, {L""});
        case CallId::ItemReset:
            if (!selectedOnly()) return;
            return delegate(CallId::Reset, {});
        default: return desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

}  // namespace vantel::sim
