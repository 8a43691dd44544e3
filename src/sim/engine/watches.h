// The standing watches by job: a family adds its own (a variable, the active interface) or
// has a target checked (a volume, an item, a module); changes to the file system finish
// every watch they concern.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "sim/engine/family.h"
#include "sim/engine/state.h"
#include "sim/model/files.h"
#include "sim/requests/open_modules.h"

namespace vantel::sim {

class Watches {
public:
    Watches(SimFileSystem& fs, OpenModules& modules, StateFile& state) : m_fs(fs), m_modules(modules), m_state(state) {}

    // job stands as a watch of target (a volume, an item, a module); refused when there is
    // no such thing to watch.
    void Watching(Desk& desk, const Job& job, Watch watch, const std::wstring& target, std::uint32_t mask, std::int64_t flags);
    // Job h stands as st, unchecked.
    void Stand(std::int16_t h, Standing st) { m_standing[h] = std::move(st); }
    const std::map<std::int16_t, Standing>& All() const { return m_standing; }
    bool Stands(std::int16_t h) const { return m_standing.count(h) != 0; }
    // h's watch ends; false when it has none.
    bool End(std::int16_t h) { return m_standing.erase(h) != 0; }
    void EndAll() { m_standing.clear(); }
    void EndAll(const std::set<std::int16_t>& jobs);
    // What the file system recorded since the last time: the state is saved, an edited
    // module analysed when so set, and each watch it concerns hears the change bits.
    void PostChanges(Desk& desk);

private:
    SimFileSystem& m_fs;
    OpenModules& m_modules;
    StateFile& m_state;
    std::map<std::int16_t, Standing> m_standing;
};

}  // namespace vantel::sim
