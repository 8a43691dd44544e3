// Variables: show, set and info, globally or in a program's own data. A checked write tells
// the variable's watches, and what the variable stands for hears of it too.
#pragma once
#include <string>

#include "platform/outcome.h"
#include "sim/engine/family.h"
#include "sim/engine/key_switch.h"
#include "sim/engine/mouse.h"
#include "sim/engine/outbox.h"
#include "sim/engine/watches.h"
#include "sim/requests/program.h"

namespace vantel::sim {

class VariableFamily final : public Family {
public:
    VariableFamily(Desk& desk, Outbox& outbox, Watches& watches, KeySwitch& keySwitch, ProgramRun& run, Mouse& mouse)
        : m_desk(desk), m_outbox(outbox), m_watches(watches), m_keySwitch(keySwitch), m_run(run), m_mouse(mouse) {}
    void Complete(Job& job, Desk& desk) override;

    Outcome Write(const std::wstring& key, const std::wstring& value);  // checked, notifies
    // The watches of variable key hear its value.
    void Changed(const std::wstring& key);

private:
    // The variable a request names: a global one, or with a data path one of a program's
    // own (key "PROGRAM:NAME"). The further arguments of the show and info requests (a
    // display option on other controllers) are not used here.
    Expected<std::wstring> VarKey(const std::wstring& path, const std::wstring& name) const;

    Desk& m_desk;
    Outbox& m_outbox;
    Watches& m_watches;
    KeySwitch& m_keySwitch;
    ProgramRun& m_run;
    Mouse& m_mouse;
};

}  // namespace vantel::sim
