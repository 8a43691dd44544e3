// Initialisation and miscellaneous requests.
#include "sim/controller.h"
#include "sim/internal.h"

namespace vantel::sim {

void SimController::CompleteMisc(Job& job) {
    const std::int16_t h = job.handle;
    switch (job.call) {
        case CallId::AsyncConfirm: {
            const std::uint32_t handle = Arg<CallId::AsyncConfirm, 0>(job);
            const SimMessage* m = m_messages.Find(handle);
            if (m == nullptr) return Refuse(job, L"No message with handle " + Hex(handle));
            if (!SimMessageBuffer::Confirmable(*m)) return Refuse(job, L"Message " + Hex(handle) + L" cannot be confirmed");
            ConfirmMessage(m->handle);
            return Finish(h);
        }
        case CallId::AsyncAnswer: {
            const Outcome answered = AnswerDialog(Arg<CallId::AsyncAnswer, 0>(job), Arg<CallId::AsyncAnswer, 1>(job));
            return answered ? Finish(h) : Refuse(job, answered.WideWhy());
        }
        case CallId::Confirm: {
            // 0 confirms every confirmable message, another number those with that number.
            const std::int64_t number = Arg<CallId::Confirm, 0>(job);
            if (number < 0) return Refuse(job, L"Message number " + std::to_wstring(number) + L" is negative");
            std::vector<std::uint32_t> handles;
            for (const auto& m : m_messages.All()) {
                if (SimMessageBuffer::Confirmable(m) && (number == 0 || m.number == number)) handles.push_back(m.handle);
            }
            if (number != 0 && handles.empty()) return Refuse(job, L"No confirmable message with number " + std::to_wstring(number));
            for (const auto handle : handles) ConfirmMessage(handle);
            return Finish(h);
        }
        case CallId::GetMessageBuffer:
            for (const auto& m : m_messages.All()) {
                Payload p;
                p.kind = m.kind == MsgKind::Dialog ? Kind::AsyncDialog : Kind::AsyncMsg;
                p.msg = m;
                Deliver(NextHandle(), AddNotificationType(m.kind), std::move(p), h);  // a replay for the one who asked
            }
            return Finish(h);
        case CallId::DisableStart: {
            const std::int64_t flag = Arg<CallId::DisableStart, 0>(job);
            if (flag != 0 && flag != 1) return Refuse(job, L"Disable takes 0 (start allowed) or 1 (start disabled), not " + std::to_wstring(flag));
            if (Arg<CallId::DisableStart, 1>(job).size() > kMaxReason) {
                return Refuse(job, L"Reason longer than " + std::to_wstring(kMaxReason) + L" characters");
            }
            m_startDisabled = flag == 1;
            if (m_startDisabled) {
                m_disableReason = Arg<CallId::DisableStart, 1>(job);
                if (m_disableMessage != 0) RemoveMessage(m_disableMessage);
                m_disableMessage = AddMessage(MsgKind::State, kMsgStartDisabled, L"Start disabled", m_disableReason);
            } else if (m_disableMessage != 0) {
                RemoveMessage(m_disableMessage);
                m_disableMessage = 0;
            }
            SetState(L"$START_DISABLED", m_startDisabled ? L"TRUE" : L"FALSE");
            return Finish(h);
        }
        case CallId::EditMaDaOk: SetState(L"$MADA_OK", L"TRUE"); return Finish(h);
        case CallId::VDXOk: SetState(L"$VDX_OK", L"TRUE"); return Finish(h);
        case CallId::AkkuOff: SetState(L"$ACCU", L"#OFF"); return Finish(h);
        case CallId::PowerOff:
            Finish(h);
            if (m_program.State() == ProgState::Active) HaltProgram();
            StopMouse();
            m_powered = false;
            return;
        case CallId::IORestart: {
            const std::int64_t bus = Arg<CallId::IORestart, 0>(job);
            if (bus < 0 || bus > 4) return Refuse(job, L"Bus " + std::to_wstring(bus) + L" is outside 0..4");
            m_busMask |= bus == 0 ? 0xF : 1 << (bus - 1);
            return Finish(h);
        }
        case CallId::IOBusInfo: return Finish(h, {std::int64_t{m_busMask}});
        case CallId::GetActiveInterface: return Finish(h, {std::int64_t{m_activeInterface}});
        case CallId::SetActiveInterface: {
            const std::int64_t v = Arg<CallId::SetActiveInterface, 0>(job);
            if (v != 0 && v != 1) return Refuse(job, L"Interface " + std::to_wstring(v) + L" is neither 0 nor 1");
            const bool changed = m_activeInterface != v;
            m_activeInterface = static_cast<std::int32_t>(v);
            Finish(h);
            if (changed) {
                for (const auto& [sh, standing] : m_standing) {
                    if (standing.watch == Watch::Interface) Finish(sh, {std::int64_t{m_activeInterface}});
                }
            }
            return;
        }
        case CallId::NotifyActiveInterface:
            m_standing[h] = {Watch::Interface, {}};
            return Finish(h, {std::int64_t{m_activeInterface}});
        case CallId::Tandix: {
            const std::int64_t v = Arg<CallId::Tandix, 0>(job);
            if (v != eTandixOff && v != eTandixOn) return Refuse(job, L"Tandix takes 0 (off) or 1 (on), not " + std::to_wstring(v));
            if (v == eTandixOn && m_tandixConfig == 0) {
                return RefuseWithMessage(job, L"Tandix is not configured: set its configuration first", kMsgRefused);
            }
            SetState(L"$TANDIX", v == eTandixOn ? L"#ON" : L"#OFF");
            return Finish(h);
        }
        case CallId::TandixGetConfig: return Finish(h, {std::int64_t{m_tandixConfig}});
        case CallId::TandixSetConfig: {
            const std::int64_t v = Arg<CallId::TandixSetConfig, 0>(job);
            if (v != 0 && v != 1) return Refuse(job, L"Tandix configuration " + std::to_wstring(v) + L" is neither 0 nor 1");
            m_tandixConfig = static_cast<std::int32_t>(v);
            if (v == 0) SetState(L"$TANDIX", L"#OFF");
            return Finish(h);
        }
        default: return Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

}  // namespace vantel::sim
