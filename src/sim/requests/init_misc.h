// Initialisation and miscellaneous requests: messages confirmed and answered, the buffer
// replayed, start disabled, power, the I/O buses, the active interface and Tandix.
#pragma once
#include <cstdint>

#include "sim/engine/family.h"
#include "sim/engine/messages.h"
#include "sim/engine/mouse.h"
#include "sim/engine/watches.h"
#include "sim/requests/program.h"

namespace vantel::sim {

class MiscFamily final : public Family {
public:
    MiscFamily(Desk& desk, Messages& msgs, ProgramRun& run, Mouse& mouse, Watches& watches)
        : m_desk(desk), m_msgs(msgs), m_run(run), m_mouse(mouse), m_watches(watches) {}
    void Complete(Job& job, Desk& desk) override;

    // Off after PowerOff: every job is refused until a session's Init switches it on.
    bool Powered() const { return m_powered; }
    // After a power-off the controller boots again with nothing selected.
    void SwitchOn();

private:
    Desk& m_desk;
    Messages& m_msgs;
    ProgramRun& m_run;
    Mouse& m_mouse;
    Watches& m_watches;
    bool m_powered = true;
    std::int32_t m_busMask = 0x7;  // bus 4 is down until restarted
    std::int32_t m_activeInterface = 1;
    std::int32_t m_tandixConfig = 0;
};

}  // namespace vantel::sim
