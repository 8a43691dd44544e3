// The controller's message buffer as the sessions hear of it.
#include "sim/engine/messages.h"

#include "sim/internal.h"

namespace vantel::sim {

std::uint32_t Messages::NextMessageHandle() {
    // Counts round from 1 and skips 0: the first handle is 1, and after UINT32_MAX the next is 1
    // again.
    m_nextMsgHandle = m_nextMsgHandle == UINT32_MAX ? 1 : m_nextMsgHandle + 1;
    return m_nextMsgHandle;
}

std::uint32_t Messages::AddMessage(MsgKind kind, std::uint32_t number, std::wstring t1, std::wstring t2,
                                   std::vector<std::wstring> answers) {
    SimMessage m;
    m.handle = NextMessageHandle();
    m.kind = kind;
    m.number = number;
    m.text1 = std::move(t1);
    m.text2 = std::move(t2);
    m.answers = std::move(answers);
    m.stamp = m_desk.Stamp();
    std::optional<std::uint32_t> dropped;
    // When Add reports a message pushed out through dropped, its removal is announced right after
    // the new message is logged.
    const SimMessage& added = m_desk.Model().messages.Add(std::move(m), dropped);
    // The controller's own record of it, under the message's own time.
    m_desk.Model().log.AddOwn(added.stamp, added.text2, L"", added.number, static_cast<std::int16_t>(added.kind), added.text1);
    if (dropped) AnnounceRemoval(*dropped);
    Payload p;
    p.kind = kind == MsgKind::Dialog ? Kind::AsyncDialog : Kind::AsyncMsg;
    p.msg = added;
    // A dialog's notification goes to the completing job's session. Outside a job Completing() is
    // 0, which is kEveryone, so everyone hears it.
    const std::uint32_t handle = added.handle;
    // A dialog is a question to the session whose job raised it; the rest is for everyone.
    m_desk.Notify(m_desk.NextHandle(), AddNotificationType(kind), std::move(p), kind == MsgKind::Dialog ? m_jobs.Completing() : Desk::kEveryone);
    return handle;
}

void Messages::AnnounceRemoval(std::uint32_t handle) {
    Payload p;
    p.kind = Kind::SubMsg;
    p.msg.handle = handle;
    p.msg.stamp = m_desk.Stamp();
    m_desk.Notify(m_desk.NextHandle(), ENotifyType::AsyncSubMessage, std::move(p), Desk::kEveryone);
}

void Messages::RemoveMessage(std::uint32_t handle) {
    // Only a message the buffer actually removed is announced. An unknown handle does nothing.
    if (m_desk.Model().messages.Remove(handle)) AnnounceRemoval(handle);
}

void Messages::ConfirmMessage(std::uint32_t handle) {
    // Removes the message as RemoveMessage does, but announces a confirm instead of a removal. An
    // unknown handle is ignored without any notice.
    if (!m_desk.Model().messages.Remove(handle)) return;
    Payload p;
    p.kind = Kind::Confirm;
    p.msg.handle = handle;
    m_desk.Notify(m_desk.NextHandle(), ENotifyType::AsyncConfirm, std::move(p), Desk::kEveryone);
}

Outcome Messages::AnswerDialog(std::uint32_t handle, std::int64_t answer) {
    const SimMessage* m = m_desk.Model().messages.Find(handle);
    if (m == nullptr) return Outcome::Failed(L"No message with handle " + Hex(handle));
    if (m->kind != MsgKind::Dialog) return Outcome::Failed(L"Message " + Hex(handle) + L" is no dialog");
    // Answers are numbered from 0: a dialog with three answers accepts 0..2, and the failure text
    // names that range.
    if (answer < 0 || static_cast<std::size_t>(answer) >= m->answers.size()) {
        return Outcome::Failed(L"Dialog " + Hex(handle) + L" has no answer " + std::to_wstring(answer) + L" (0.." +
                                std::to_wstring(static_cast<std::int64_t>(m->answers.size()) - 1) + L")");
    }
    // The dialog leaves the buffer once answered, so a second answer to the same handle fails with
    // no message found.
    m_desk.Model().messages.Remove(handle);
    Payload p;
    p.kind = Kind::Answer;
    p.msg.handle = handle;
    p.values[0] = static_cast<std::int16_t>(answer);
    m_desk.Notify(m_desk.NextHandle(), ENotifyType::AsyncAnswer, std::move(p), Desk::kEveryone);
    return {};
}

void Messages::FinishWithMessage(std::int16_t h, const std::wstring& text, std::uint32_t number,
                                 const std::wstring& origin, MsgKind kind) {
    Payload p;
    p.kind = Kind::SyncMsg;
    // Takes its handle from the same counter as buffered messages, but the message is never added
    // to the buffer. It reaches only job h's session, kept under h for the synchronous fetch.
    p.msg.handle = NextMessageHandle();
    p.msg.kind = kind;
    p.msg.number = number;
    p.msg.text1 = text;
    p.msg.text2 = origin;
    p.msg.stamp = m_desk.Stamp();
    m_desk.Notify(h, ENotifyType::SyncAddMessage, std::move(p));
}

}  // namespace vantel::sim
