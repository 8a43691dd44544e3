// The file manager's volumes and names.
#include <functional>

#include "sim/requests/module_families.h"

#include "sim/internal.h"

namespace vantel::sim {

template <>
void Volumes::Complete(Job& job, Desk& desk) {
    const World model = desk.Model();
    switch (job.call) {
        case CallId::GetActiveModule: {
            const auto in = In<CallId::GetActiveModule>(job);
            // An empty robot name or "ARM_1" in any case is accepted; any other name is refused.
            if (!in.robot().empty() && Upper(in.robot()) != L"ARM_1") return desk.Refuse(job, L"No robot '" + in.robot() + L"'");
            return desk.Finish(job, {m_modules.ActiveModule()});
        }
        case CallId::VolumeGetProp: {
            const SimVolume* v = model.fs.Volume(In<CallId::VolumeGetProp>(job).volume());
            if (v == nullptr) return desk.Refuse(job, L"No volume '" + In<CallId::VolumeGetProp>(job).volume() + L"'");
            const std::int64_t used = model.fs.Used(*v);
            // Free space is capacity minus used, e.g. 1000 and 250 give 750.
            return desk.Finish(job, {v->label, std::int64_t{v->type}, v->capacity, used, v->capacity - used});
        }
        case CallId::VolumeSetName:
            if (Outcome o = model.fs.SetLabel(In<CallId::VolumeSetName>(job).volume(), In<CallId::VolumeSetName>(job).label()); !o) return desk.Refuse(job, o.WideWhy());
            return desk.Finish(job);
        case CallId::VolumeFormat: {
            const auto in = In<CallId::VolumeFormat>(job);
            const SimVolume* v = model.fs.Volume(in.volume());
            if (v == nullptr) return desk.Refuse(job, L"No volume '" + in.volume() + L"'");
            // Everything on volume "X" starts with "X:/", so an open module or the selected
            // program there blocks the format.
            const std::wstring prefix = v->name + L":/";
            for (const auto& [ch, c] : m_modules.Opened()) {
                if (c.path.rfind(prefix, 0) == 0) return desk.Refuse(job, c.path + L" is open");
            }
            if (m_modules.SelectedModule().rfind(prefix, 0) == 0) return desk.Refuse(job, m_modules.SelectedModule() + L" is the selected program");
            // Both kinds of format clear the volume here; the flag (quick) only saves time on
            // a real controller.
            if (Outcome o = model.fs.Format(in.volume(), in.label()); !o) return desk.Refuse(job, o.WideWhy());
            // After the format the module errors recorded for paths on the volume are dropped;
            // erase hands back the next iterator, so the loop advances only when it keeps an
            // entry.
            for (auto it = m_modules.Errors().begin(); it != m_modules.Errors().end();) it = it->first.rfind(prefix, 0) == 0 ? m_modules.Errors().erase(it) : std::next(it);
            return desk.Finish(job);
        }
        case CallId::VolumeNameList: {
            StringArray names;
            for (const SimVolume* v : model.fs.Volumes()) names.push_back(v->name + L":");
            return desk.Finish(job, {names});
        }
        case CallId::GetFullName: {
            const auto in = In<CallId::GetFullName>(job);
            std::wstring full;
            // The open modules are searched first; only when they don't know the name is the file
            // system searched, and its first hit is used.
            if (m_modules.FindItem(in.name(), full) == nullptr) {
                const auto hits = model.fs.Search(in.name());
                // An empty name is refused even when the search finds hits.
                if (hits.empty() || in.name().empty()) return desk.Refuse(job, L"No item '" + in.name() + L"'");
                full = hits.front();
            }
            return desk.Finish(job, {full});
        }
        case CallId::GetVDXName: return desk.Finish(job, {std::wstring(L"CELL_07")});
        default: return desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

}  // namespace vantel::sim
