/*
 * Tells every session the operating mode key switch's position by mapping $MODE_OP's current value
 * to a position number.
 */
#include "sim/engine/key_switch.h"

#include <map>

#include "sim/internal.h"

namespace vantel::sim {

void KeySwitch::Post() {
    static const std::map<std::wstring, std::int16_t> positions = {{L"#T1", 1}, {L"#T2", 2}, {L"#AUT", 3}, {L"#EX", 4}};
    const auto it = positions.find(m_desk.Model().vars.Show(L"$MODE_OP").value_or(L""));
    Payload p;
    p.kind = Kind::Key;
    // A missing or unknown mode reads as position 0.
    p.values[0] = it == positions.end() ? 0 : it->second;
    m_desk.Notify(m_desk.NextHandle(), ENotifyType::KeySwitch, std::move(p), Desk::kEveryone);
}

}  // namespace vantel::sim
