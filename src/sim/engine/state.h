// The file system kept between runs in SimConfig::stateDir: read at the start, written after
// each change. A file that cannot be read is never overwritten.
#pragma once
#include <string>

#include "sim/engine/family.h"

namespace vantel::sim {

class StateFile {
public:
    explicit StateFile(Desk& desk) : m_desk(desk) {}
    void LoadState();
    void SaveState();

private:
    void TellState(const std::wstring& what, const std::wstring& detail);

    Desk& m_desk;
    bool m_stateOff = false;      // the state file there could be neither read nor moved aside
    bool m_stateFailing = false;  // the last save failed
};

}  // namespace vantel::sim
