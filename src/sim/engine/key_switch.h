// The operating mode key switch: every session hears where it stands after each turn.
#pragma once
#include "sim/engine/family.h"

namespace vantel::sim {

class KeySwitch {
public:
    explicit KeySwitch(Desk& desk) : m_desk(desk) {}
    // Tells everyone the position $MODE_OP names now.
    void Post();

private:
    Desk& m_desk;
};

}  // namespace vantel::sim
