// EditExec: the controller's command language, one command per call.
#include "sim/requests/exec.h"

#include "sim/internal.h"
#include "sim/model/exec_language.h"

namespace vantel::sim {

// An ask command passes through here twice. The first pass parses the command and sends a dialog.
// The second pass, which comes with job.answer set, records the reply.
void ExecFamily::Complete(Job& job, Desk&) {
    const std::int16_t h = job.handle;
    // A job.answer of 0 or more marks the return of an asked job. The chosen caption is logged as
    // an info message tied to the question, and the job finishes without the command being parsed
    // again.
    if (job.answer >= 0) {
        const std::wstring caption = job.answers[static_cast<std::size_t>(job.answer)];
        m_msgs.AddMessage(MsgKind::Info, kMsgExecAnswer, L"Answer " + std::to_wstring(job.answer) + L": " + caption, job.question);
        return m_desk.Finish(job);
    }
    const std::wstring line = In<CallId::EditExec>(job).command();
    const auto parsed = ParseExec(line);
    // A parse error both refuses the job and is logged with kMsgExecError.
    if (!parsed) return m_desk.RefuseWithMessage(job, parsed.WideWhy(), kMsgExecError);
    const ExecCommand& cmd = *parsed;
    // number() is the command's first number, or 0 when it has none. Depending on the verb it
    // serves as a message number or as a handle.
    const auto number = [&] { return cmd.numbers.empty() ? 0u : static_cast<std::uint32_t>(cmd.numbers[0]); };
    switch (cmd.verb) {
        case ExecVerb::Info: m_msgs.AddMessage(MsgKind::Info, number(), cmd.text, L"EditExec"); break;
        case ExecVerb::State: m_msgs.AddMessage(MsgKind::State, number(), cmd.text, L"EditExec"); break;
        case ExecVerb::Ack: m_msgs.AddMessage(MsgKind::Acknowledge, number(), cmd.text, L"EditExec"); break;
        case ExecVerb::Wait: m_msgs.AddMessage(MsgKind::Wait, number(), cmd.text, L"EditExec"); break;
        case ExecVerb::Remove:
            // Remove and Confirm look the handle up first, so a wrong handle refuses the job with
            // a logged message.
            if (!m_desk.Model().messages.Find(number())) {
                return m_desk.RefuseWithMessage(job, L"No message with handle " + Hex(number()), kMsgExecError);
            }
            m_msgs.RemoveMessage(number());
            break;
        case ExecVerb::Confirm: {
            const SimMessage* m = m_desk.Model().messages.Find(number());
            if (m == nullptr || !SimMessageBuffer::Confirmable(*m)) {
                return m_desk.RefuseWithMessage(job, L"No confirmable message with handle " + Hex(number()), kMsgExecError);
            }
            m_msgs.ConfirmMessage(number());
            break;
        }
        case ExecVerb::Dialog: m_msgs.AddMessage(MsgKind::Dialog, 0, cmd.text, L"EditExec", cmd.answers); break;
        case ExecVerb::Reply:
            if (!m_msgs.AnswerDialog(number(), cmd.numbers[1])) {
                return m_desk.RefuseWithMessage(job, L"No dialog with handle " + Hex(number()) + L" and that answer", kMsgExecError);
            }
            break;
        // Ask does not finish the job. It stores the question and answers on the job, parks the
        // job in m_jobs under the new dialog's handle, and notifies a synchronous dialog. The
        // reply brings the job back through the job.answer branch above.
        case ExecVerb::Ask: {
            Payload d;
            d.kind = Kind::SyncDialog;
            d.msg.handle = m_msgs.NextMessageHandle();
            d.msg.kind = MsgKind::Dialog;
            d.msg.text1 = cmd.text;
            d.msg.text2 = L"EditExec";
            d.msg.answers = cmd.answers;
            d.msg.stamp = m_desk.Stamp();
            job.question = cmd.text;
            job.answers = cmd.answers;
            m_jobs.Ask(job, d.msg.handle);
            m_desk.Notify(h, ENotifyType::SyncAddDialog, std::move(d));
            return;  // the result follows the answer
        }
        // SyncMsg leaves finishing the job to FinishWithMessage.
        case ExecVerb::SyncMsg: return m_msgs.FinishWithMessage(h, cmd.text, number(), L"EditExec", MsgKind::Info);
        case ExecVerb::Mouse: {
            // The operator moves the mouse: a reading, but only from a mouse that is on.
            if (m_mouse.Handle() == 0) {
                return m_desk.RefuseWithMessage(job, L"The 6D mouse is off: switch it on first ($MOUSE_ACT TRUE)", kMsgExecError);
            }
            std::array<std::int16_t, 6> values{};
            for (std::size_t i = 0; i < 6; ++i) values[i] = static_cast<std::int16_t>(cmd.numbers[i]);
            m_mouse.MouseReading(values);
            break;
        }
        case ExecVerb::KeySwitch: {
            // The first number picks the mode: 1 is #T1, 2 is #T2, 3 is #AUT and 4 is #EX. When
            // $MODE_OP already shows that mode, the key switch is posted. Otherwise the variable
            // is written and the write's outcome is discarded.
            static const wchar_t* modes[] = {L"#T1", L"#T2", L"#AUT", L"#EX"};
            const std::wstring mode = modes[cmd.numbers[0] - 1];
            if (m_desk.Model().vars.Show(L"$MODE_OP") == mode) m_keySwitch.Post();
            else (void)m_variables.Write(L"$MODE_OP", mode);
            break;
        }
        case ExecVerb::Key:
            if (const Outcome posted = m_outbox.PostKey(static_cast<std::int32_t>(cmd.numbers[0])); !posted) {
                return m_desk.RefuseWithMessage(job, posted.WideWhy(), kMsgExecError);
            }
            break;
        case ExecVerb::Progress: {
            Payload p;
            p.kind = Kind::Progress;
            p.values[0] = static_cast<std::int16_t>(cmd.numbers[0]);
            p.text = cmd.text;
            m_desk.Notify(h, ENotifyType::ProgressInfo, std::move(p));
            break;
        }
        // fail refuses without logging a message.
        case ExecVerb::Fail: return m_desk.Refuse(job, L"The job fails, as 'fail' asks");
        // abort posts CommandAbort for the job's own handle and returns without finishing or
        // refusing the job.
        case ExecVerb::Abort: m_desk.PostRaw(h, ENotifyType::CommandAbort, h); return;
        case ExecVerb::Help: m_msgs.AddMessage(MsgKind::Info, kMsgExecHelp, ExecHelp(), L"EditExec"); break;
    }
    // Every verb that breaks out of the switch finishes the job with no values.
    m_desk.Finish(job);
}

}  // namespace vantel::sim
