// Initialisation and miscellaneous requests.
#include "sim/requests/init_misc.h"

#include "sim/internal.h"

namespace vantel::sim {

// Calling SwitchOn again while powered does nothing. PowerOff clears m_powered, so the next
// SwitchOn boots again.
void MiscFamily::SwitchOn() {
    if (m_powered) return;
    // The controller boots with nothing selected.
    m_powered = true;
    (void)m_desk.Model().program.Cancel(true);
    m_run.SyncProgramVars();
}

void MiscFamily::Complete(Job& job, Desk&) {
    const std::int16_t h = job.handle;
    switch (job.call) {
        case CallId::AsyncConfirm: {
            const std::uint32_t handle = In<CallId::AsyncConfirm>(job).message();
            const SimMessage* m = m_desk.Model().messages.Find(handle);
            if (m == nullptr) return m_desk.Refuse(job, L"No message with handle " + Hex(handle));
            if (!SimMessageBuffer::Confirmable(*m)) return m_desk.Refuse(job, L"Message " + Hex(handle) + L" cannot be confirmed");
            m_msgs.ConfirmMessage(m->handle);
            return m_desk.Finish(job);
        }
        case CallId::AsyncAnswer: {
            const Outcome answered = m_msgs.AnswerDialog(In<CallId::AsyncAnswer>(job).message(), In<CallId::AsyncAnswer>(job).answer());
            return answered ? m_desk.Finish(job) : m_desk.Refuse(job, answered.WideWhy());
        }
        case CallId::Confirm: {
            // 0 confirms every confirmable message, another number those with that number.
            const std::int64_t number = In<CallId::Confirm>(job).number();
            // A negative number is refused before the buffer is searched.
            if (number < 0) return m_desk.Refuse(job, L"Message number " + std::to_wstring(number) + L" is negative");
            std::vector<std::uint32_t> handles;
            // Handles are collected first and confirmed afterwards, so the buffer is not changed
            // while it is being walked.
            for (const auto& m : m_desk.Model().messages.All()) {
                if (SimMessageBuffer::Confirmable(m) && (number == 0 || m.number == number)) handles.push_back(m.handle);
            }
            // Number 0 finishes even when nothing is confirmable. Only a specific number with no
            // match is refused.
            if (number != 0 && handles.empty()) return m_desk.Refuse(job, L"No confirmable message with number " + std::to_wstring(number));
            for (const auto handle : handles) m_msgs.ConfirmMessage(handle);
            return m_desk.Finish(job);
        }
        case CallId::GetMessageBuffer:
            for (const auto& m : m_desk.Model().messages.All()) {
                Payload p;
                // Dialogs are replayed as AsyncDialog and all other messages as AsyncMsg, each
                // under a fresh handle.
                p.kind = m.kind == MsgKind::Dialog ? Kind::AsyncDialog : Kind::AsyncMsg;
                p.msg = m;
                m_desk.Notify(m_desk.NextHandle(), AddNotificationType(m.kind), std::move(p), h);  // a replay for the one who asked
            }
            return m_desk.Finish(job);
        case CallId::DisableStart: {
            const auto in = In<CallId::DisableStart>(job);
            const std::int64_t flag = in.disable();
            // The flag must be 0 or 1, and the reason at most kMaxReason characters, before
            // DisableStart is called.
            if (flag != 0 && flag != 1) return m_desk.Refuse(job, L"Disable takes 0 (start allowed) or 1 (start disabled), not " + std::to_wstring(flag));
            if (in.reason().size() > kMaxReason) {
                return m_desk.Refuse(job, L"Reason longer than " + std::to_wstring(kMaxReason) + L" characters");
            }
            m_run.DisableStart(flag == 1, in.reason());
            return m_desk.Finish(job);
        }
        case CallId::EditMaDaOk: m_desk.SetState(L"$MADA_OK", L"TRUE"); return m_desk.Finish(job);
        case CallId::VDXOk: m_desk.SetState(L"$VDX_OK", L"TRUE"); return m_desk.Finish(job);
        case CallId::AkkuOff: m_desk.SetState(L"$ACCU", L"#OFF"); return m_desk.Finish(job);
        case CallId::PowerOff:
            // The job is finished before the power goes, so the reply is sent before an active
            // program is halted and the mouse is stopped.
            m_desk.Finish(job);
            if (m_desk.Model().program.State() == ProgState::Active) m_run.HaltProgram();
            m_mouse.StopMouse();
            m_powered = false;
            return;
        case CallId::IORestart: {
            const std::int64_t bus = In<CallId::IORestart>(job).bus();
            if (bus < 0 || bus > 4) return m_desk.Refuse(job, L"Bus " + std::to_wstring(bus) + L" is outside 0..4");
            // Bus 0 restarts all four buses, giving mask 0xF, and bus n sets bit n-1, so bus 3
            // sets 0x4. Bits accumulate across calls, and IOBusInfo reports the mask.
            m_busMask |= bus == 0 ? 0xF : 1 << (bus - 1);
            return m_desk.Finish(job);
        }
        case CallId::IOBusInfo: return m_desk.Finish(job, {std::int64_t{m_busMask}});
        case CallId::GetActiveInterface: return m_desk.Finish(job, {std::int64_t{m_activeInterface}});
        case CallId::SetActiveInterface: {
            const std::int64_t v = In<CallId::SetActiveInterface>(job).active();
            if (v != 0 && v != 1) return m_desk.Refuse(job, L"Interface " + std::to_wstring(v) + L" is neither 0 nor 1");
            // The setter's own job finishes first. Standing Interface watches are answered with
            // the new value only when the value actually changed.
            const bool changed = m_activeInterface != v;
            m_activeInterface = static_cast<std::int32_t>(v);
            m_desk.Finish(job);
            if (changed) {
                for (const auto& [sh, standing] : m_watches.All()) {
                    if (standing.watch == Watch::Interface) m_desk.Finish(sh, {std::int64_t{m_activeInterface}});
                }
            }
            return;
        }
        case CallId::NotifyActiveInterface:
            // A standing watch is registered for this handle, and the current value is answered at
            // once.
            m_watches.Stand(h, {Watch::Interface, {}});
            return m_desk.Finish(job, {std::int64_t{m_activeInterface}});
        case CallId::Tandix: {
            const std::int64_t v = In<CallId::Tandix>(job).on();
            if (v != eTandixOff && v != eTandixOn) return m_desk.Refuse(job, L"Tandix takes 0 (off) or 1 (on), not " + std::to_wstring(v));
            // Switching Tandix on needs a nonzero configuration and is otherwise refused with a
            // logged message. Switching it off is always accepted.
            if (v == eTandixOn && m_tandixConfig == 0) {
                return m_desk.RefuseWithMessage(job, L"Tandix is not configured: set its configuration first", kMsgRefused);
            }
            m_desk.SetState(L"$TANDIX", v == eTandixOn ? L"#ON" : L"#OFF");
            return m_desk.Finish(job);
        }
        case CallId::TandixGetConfig: return m_desk.Finish(job, {std::int64_t{m_tandixConfig}});
        case CallId::TandixSetConfig: {
            const std::int64_t v = In<CallId::TandixSetConfig>(job).config();
            if (v != 0 && v != 1) return m_desk.Refuse(job, L"Tandix configuration " + std::to_wstring(v) + L" is neither 0 nor 1");
            m_tandixConfig = static_cast<std::int32_t>(v);
            // Setting the configuration to 0 also sets $TANDIX to #OFF, so a #ON state does not
            // outlast its configuration.
            if (v == 0) m_desk.SetState(L"$TANDIX", L"#OFF");
            return m_desk.Finish(job);
        }
        // Any call not named here is refused with its name.
        default: return m_desk.Refuse(job, L"The controller does not know " + CallName(job.call));
    }
}

}  // namespace vantel::sim
