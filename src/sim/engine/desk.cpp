/*
 * Routes each job to the family registered for its call's family and sends results and refusals
 * out through the outbox. A refusal is first noted in the failure record with its reason. Finish
 * turns a result too large to carry into a refusal. After a job of any family that may change
 * files, the watches post changes. SetState tells the variables family only of real changes, and
 * NextHandle clears whatever an earlier holder of the same number left behind.
 */
#include "sim/engine/desk.h"

#include "link/bounds.h"
#include "sim/engine/messages.h"
#include "sim/engine/mouse.h"
#include "sim/internal.h"
#include "sim/requests/init_misc.h"
#include "sim/requests/variables.h"

namespace vantel::sim {

namespace {
// The families whose jobs may change the file system: the watches hear of it after each.
constexpr std::array<bool, kCallFamilyCount> kChangesFiles = [] {
    // Built at compile time; any family not listed stays false.
    std::array<bool, kCallFamilyCount> r{};
    for (const CallFamily f : {CallFamily::Files, CallFamily::Editor, CallFamily::Motion, CallFamily::Volumes, CallFamily::Items,
                               CallFamily::ItemExec, CallFamily::ModuleCode, CallFamily::ModuleInfo, CallFamily::Log}) {
        r[static_cast<std::size_t>(f)] = true;
    }
    return r;
}();
}  // namespace

void EngineDesk::Finish(std::int16_t h, std::vector<Out> outs) {
    Payload p;
    p.kind = Kind::Result;
    p.outs = std::move(outs);
    // An oversized result becomes a failure of the call being completed, with its byte count given
    // in the reason.
    if (const auto bytes = OversizedResult(p)) {
        return Refuse(h, m_crew.jobs.CompletingCall(),
                      L"The result takes " + std::to_wstring(*bytes) + L" bytes; an answer carries at most " + std::to_wstring(kMaxValueBytes));
    }
    Notify(h, ENotifyType::Result, std::move(p));
}

void EngineDesk::Refuse(std::int16_t h, CallId call, const std::wstring& why) {
    // The reason goes to the log, where "Get &Entries" shows it.
    m_crew.failures.NoteFailure(h, call, why);
    Payload p;
    p.kind = Kind::Result;
    p.ret = 0;
    Notify(h, ENotifyType::Result, std::move(p));
}

void EngineDesk::RefuseWithMessage(const Job& job, const std::wstring& why, std::uint32_t number) {
    m_crew.failures.NoteFailure(job.handle, job.call, why);
    m_crew.msgs.FinishWithMessage(job.handle, why, number, CallName(job.call), MsgKind::Acknowledge);
}

void EngineDesk::Notify(std::int16_t h, ENotifyType type, Payload p, std::int16_t job) {
    m_crew.outbox.Deliver(h, type, std::move(p), job, m_crew.watches.Stands(h));
}

void EngineDesk::SetState(const std::wstring& key, std::wstring value) {
    const std::wstring k = Upper(key);
    // The key is upper-cased before comparing. An unchanged value is not written, so the variables
    // family hears of no change.
    if (m_world.vars.Show(k) == value) return;
    m_world.vars.Put(k, std::move(value));
    m_crew.variables.Changed(k);
}

void EngineDesk::Complete(Job& job) {
    // A switched-off controller refuses the job before any family sees it, and no change is posted
    // to the watches.
    if (!m_crew.misc.Powered()) return Refuse(job, L"The controller is switched off: a new Init switches it on");
    const CallFamily family = FamilyOf(job.call);
    m_families[static_cast<std::size_t>(family)]->Complete(job, *this);
    if (kChangesFiles[static_cast<std::size_t>(family)]) m_crew.watches.PostChanges(*this);
}

std::int16_t EngineDesk::NextHandle() {
    const std::int16_t h = m_crew.handles.Next();
    // Handle 0 means no handle was free, and nothing is cleared.
    if (h != 0) {
        m_crew.outbox.Mail().Forget(h);  // whatever an earlier job of this number left unread
        m_crew.mouse.Forget(h);
        m_crew.failures.Forget(h);
    }
    return h;
}

}  // namespace vantel::sim
