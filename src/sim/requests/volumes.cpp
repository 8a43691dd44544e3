// The file manager's volumes and names.
#include <functional>

#include "sim/requests/module_families.h"

#include "sim/internal.h"

namespace vantel::sim {

template <>
void Volumes::Complete(Job& job, Desk& desk) {
    const World model = desk.Model();
    const std::int16_t h = job.handle;
    switch (job.call) {
        case CallId::GetActiveModule:
            if (!In<CallId::GetActiveModule>(job).robot().empty() && Upper(In<CallId::GetActiveModule>(job).robot()) != L"ARM_1") return desk.Refuse(job, L"No robot '" + In<CallId::GetActiveModule>(job).robot() + L"'");
            return desk.Finish(h, {m_modules.ActiveModule()});
        case CallId::VolumeGetProp: {
            const SimVolume* v = model.fs.Volume(In<CallId::VolumeGetProp>(job).volume());
            if (v == nullptr) return desk.Refuse(job, L"No volume '" + In<CallId::VolumeGetProp>(job).volume() + L"'");
            const std::int64_t used = model.fs.Used(*v);
            return desk.Finish(h, {v->label, std::int64_t{v->type}, v->capacity, used, v->capacity - used});
        }
        case CallId::VolumeSetName:
            if (Outcome o = model.fs.SetLabel(In<CallId::VolumeSetName>(job).volume(), In<CallId::VolumeSetName>(job).label()); !o) return desk.Refuse(job, o.WideWhy());
            return desk.Finish(h);
        case CallId::VolumeFormat: {
            const SimVolume* v = model.fs.Volume(In<CallId::VolumeFormat>(job).volume());
            if (v == nullptr) return desk.Refuse(job, L"No volume '" + In<CallId::VolumeFormat>(job).volume() + L"'");
            const std::wstring prefix = v->name + L":/";
            for (const auto& [ch, c] : m_modules.Opened()) {
                if (c.path.rfind(prefix, 0) == 0) return desk.Refuse(job, c.path + L" is open");
            }
            if (m_modules.SelectedModule().rfind(prefix, 0) == 0) return desk.Refuse(job, m_modules.SelectedModule() + L" is the selected program");
            // Both kinds of format clear the volume here; the flag (quick) only saves time on
            // a real controller.
            if (Outcome o = model.fs.Format(In<CallId::VolumeFormat>(job).volume(), In<CallId::VolumeFormat>(job).label()); !o) return desk.Refuse(job, o.WideWhy());
            for (auto it = m_modules.Errors().begin(); it != m_modules.Errors().end();) it = it->first.rfind(prefix, 0) == 0 ? m_modules.Errors().erase(it) : std::next(it);
            return desk.Finish(h);
        }
        case CallId::VolumeNameList: {
            StringArray names;
            for (const SimVolume* v : model.fs.Volumes()) names.push_back(v->name + L":");
            return desk.Finish(h, {names});
        }
        case CallId::GetFullName: {
            std::wstring full;
            if (m_modules.FindItem(In<CallId::GetFullName>(job).name(), full) == nullptr) {
                const auto hits = model.fs.Search(In<CallId::GetFullName>(job).name());
                if (hits.empty() || In<CallId::GetFullName>(job).name().empty()) return desk.Refuse(job, L"No item '" + In<CallId::GetFullName>(job).name() + L"'");
                full = hits.front();
            }
            return desk.Finish(h, {full});
        }
        case CallId::GetVDXName: return desk.Finish(h, {std::wstring(L"CELL_07")});
        default: return desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

}  // namespace vantel::sim
