// The controller's message buffer as the sessions hear of it: messages and dialogs added,
// removed, confirmed and answered, each announced to everyone (a dialog to the session whose
// job raised it).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/outcome.h"
#include "sim/engine/family.h"
#include "sim/engine/jobs.h"

namespace vantel::sim {

class Messages {
public:
    Messages(Desk& desk, Jobs& jobs) : m_desk(desk), m_jobs(jobs) {}

    std::uint32_t NextMessageHandle();
    std::uint32_t AddMessage(MsgKind kind, std::uint32_t number, std::wstring t1, std::wstring t2,
                             std::vector<std::wstring> answers = {});
    void RemoveMessage(std::uint32_t handle);
    void ConfirmMessage(std::uint32_t handle);
    Outcome AnswerDialog(std::uint32_t handle, std::int64_t answer);
    // Ends job h with a synchronous message (type 1).
    void FinishWithMessage(std::int16_t h, const std::wstring& text, std::uint32_t number, const std::wstring& origin,
                           MsgKind kind);

private:
    void AnnounceRemoval(std::uint32_t handle);

    Desk& m_desk;
    Jobs& m_jobs;  // a dialog goes to the session of the job that raises it
    std::uint32_t m_nextMsgHandle = 0;
};

}  // namespace vantel::sim
