// The standing watches and what a change to the file system tells them.
#include "sim/engine/watches.h"

#include "sim/internal.h"

namespace vantel::sim {

// Volume watches use the volume's stored name as the key, or an empty key for every volume. Any
// other target is tried in order: an existing item's path, then a module name resolved by
// OpenModules, then a path on an existing volume. A target that matches none of these is refused.
void Watches::Watching(Desk& desk, const Job& job, Watch watch, const std::wstring& target, std::uint32_t mask,
                       std::int64_t flags) {
    Standing st;
    st.watch = watch;
    st.mask = mask;
    // Any nonzero flags also let the watch hear items below its key.
    st.below = flags != 0;
    if (watch == Watch::Volume && target.empty()) {
        st.key.clear();  // every volume
    } else if (watch == Watch::Volume) {
        SimVolume* v = m_fs.Volume(target);
        if (v == nullptr) return desk.Refuse(job, L"No volume " + target);
        st.key = v->name;
    } else {
        std::wstring full;
        const auto p = ParsePath(target);
        // An empty target is excluded because ParsePath would read it as the root "USER:/".
        if (p && !target.empty() && m_fs.Find(*p) != nullptr) {
            st.key = p->Text();
        } else if (m_modules.Module(target, full) != nullptr) {
            st.key = full;
        } else if (p && !target.empty() && m_fs.Volume(p->volume) != nullptr) {
            // An item may be watched before it exists.
            st.key = p->Text();
        } else {
            return desk.Refuse(job, L"Bad name '" + target + L"'");
        }
    }
    // Map assignment replaces any earlier watch of the same job.
    m_standing[job.handle] = st;
    desk.Finish(job.handle, {std::int64_t{0}});  // the watch stands
}

void Watches::EndAll(const std::set<std::int16_t>& jobs) {
    std::erase_if(m_standing, [&](const auto& s) { return jobs.count(s.first) != 0; });
}

void Watches::PostChanges(Desk& desk) {
    auto events = m_fs.TakeEvents();
    if (!events.empty()) m_state.SaveState();
    // An index is used because the analysis appends events while this loop runs; those events are
    // heard later in the same pass.
    for (std::size_t i = 0; i < events.size(); ++i) {
        // ev is a copy because push_back may reallocate events.
        const SimFileSystem::Event ev = events[i];
        if (m_modules.AutoAnalyse() && (ev.mask & (change::kWritten | change::kInserted | change::kDeleted | change::kChanged))) {
            // The analysis records its own event (kAnalysed), heard after this one.
            if (SimItem* item = m_fs.Find(ev.path); item != nullptr && item->IsText()) (void)m_modules.Analyse(ev.path, *item);
            for (auto& more : m_fs.TakeEvents()) events.push_back(std::move(more));
        }
        for (const auto& [h, st] : m_standing) {
            std::uint32_t heard = 0;
            switch (st.watch) {
                case Watch::Volume: heard = st.key.empty() || ev.volume == st.key ? ~0u : 0; break;
                case Watch::Item: {
                    // A volume's root is "USER:/", a folder "USER:/R1".
                    const std::wstring below = st.key.ends_with(L'/') ? st.key : st.key + L"/";
                    // The trailing slash keeps key "USER:/R1" from hearing "USER:/R10" while still
                    // hearing "USER:/R1/A.SRC".
                    if (ev.path == st.key || (st.below && ev.path.rfind(below, 0) == 0)) heard = change::kItemBits;
                    // Formatting a volume takes every item on it.
                    if (ev.path.empty() && st.key.rfind(ev.volume + L":", 0) == 0) heard = change::kFormatted;
                    break;
                }
                case Watch::Info: heard = ev.path == st.key ? change::kInfoBits : 0; break;
                case Watch::Code: heard = ev.path == st.key ? change::kCodeBits : 0; break;
                default: break;
            }
            // A mask of 0 accepts every bit. The result is the event's bits ANDed with the kind's
            // bits and the watch's mask, and nothing is posted when that is zero.
            const std::uint32_t bits = ev.mask & heard & (st.mask == 0 ? ~0u : st.mask);
            if (bits != 0) desk.Finish(h, {std::int64_t{bits}});
        }
    }
}

}  // namespace vantel::sim
