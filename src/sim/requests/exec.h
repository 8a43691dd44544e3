// EditExec: the controller's command language, one command per call. The operator's side of
// the controller: messages, dialogs, the key switch, the 6D mouse and the operator keys.
#pragma once
#include "sim/engine/family.h"
#include "sim/engine/jobs.h"
#include "sim/engine/key_switch.h"
#include "sim/engine/messages.h"
#include "sim/engine/mouse.h"
#include "sim/engine/outbox.h"
#include "sim/requests/variables.h"

namespace vantel::sim {

class ExecFamily final : public Family {
public:
    ExecFamily(Desk& desk, Jobs& jobs, Outbox& outbox, Messages& msgs, Mouse& mouse, KeySwitch& keySwitch, VariableFamily& variables)
        : m_desk(desk), m_jobs(jobs), m_outbox(outbox), m_msgs(msgs), m_mouse(mouse), m_keySwitch(keySwitch), m_variables(variables) {}
    void Complete(Job& job, Desk& desk) override;

private:
    Desk& m_desk;
    Jobs& m_jobs;      // a question waits there for its answer
    Outbox& m_outbox;  // operator keys
    Messages& m_msgs;
    Mouse& m_mouse;
    KeySwitch& m_keySwitch;
    VariableFamily& m_variables;
};

}  // namespace vantel::sim
