// Variables: show, set and info, globally or in a program's own data.
#include "sim/requests/variables.h"

#include "sim/internal.h"

namespace vantel::sim {

// Builds the lookup key: the name upper-cased, and with a data path "PATH:NAME", where the path is
// upper-cased and a leading "/R1/" is cut, so path "/r1/demo" and name "count" give "DEMO:COUNT".
// The key must already exist.
Expected<std::wstring> VariableFamily::VarKey(const std::wstring& path, const std::wstring& name) const {
    if (name.empty()) return Outcome::Failed(L"No variable given");
    if (name.size() > kMaxText) return Outcome::Failed(L"Variable name longer than " + std::to_wstring(kMaxText) + L" characters");
    if (path.size() > kMaxText) return Outcome::Failed(L"Data path longer than " + std::to_wstring(kMaxText) + L" characters");
    std::wstring key = Upper(name);
    if (!path.empty()) {
        // A data path names a program whose own data the variable belongs to.
        std::wstring p = Upper(path);
        if (p.rfind(L"/R1/", 0) == 0) p.erase(0, 4);
        // A colon left in the path would make the key ambiguous, so it is refused.
        if (p.find(L':') != std::wstring::npos) return Outcome::Failed(L"Bad data path '" + path + L"'");
        key = p + L":" + key;
    }
    // A name that itself holds a colon is refused without a data path, so a program's own data is
    // reached only through its path.
    if (key.find(L':') != std::wstring::npos && path.empty()) {
        return Outcome::Failed(L"Variable " + key + L" belongs to a program: name it with its data path");
    }
    if (!m_desk.Model().vars.Exists(key)) {
        return Outcome::Failed(path.empty() ? L"Variable " + key + L" unknown"
                                             : L"Variable " + Upper(name) + L" unknown in data path " + path);
    }
    return key;
}

// Resolves the key first; any call outside the six variable calls keeps the initial failure and is
// refused with it.
void VariableFamily::Complete(Job& job, Desk&) {
    const std::int16_t h = job.handle;
    Expected<std::wstring> key = Outcome::Failed(L"No variable given");
    switch (job.call) {
        case CallId::ShowVar:
        case CallId::SetInfo:
        // The three global calls read their name through the ShowVar accessor, the three data-path
        // calls through DPShowVar's.
        case CallId::SetVar: key = VarKey(L"", In<CallId::ShowVar>(job).variable()); break;
        case CallId::DPShowVar:
        case CallId::DPSetInfo:
        case CallId::DPSetVar: key = VarKey(In<CallId::DPShowVar>(job).dataPath(), In<CallId::DPShowVar>(job).variable()); break;
        default: break;
    }
    if (!key) return m_desk.Refuse(job, key.WideWhy());
    switch (job.call) {
        case CallId::ShowVar:
        case CallId::DPShowVar: m_desk.Finish(job, {*m_desk.Model().vars.Show(*key)}); return;
        case CallId::SetVar:
        case CallId::DPSetVar: {
            // The write's own result comes before what the write sets off.
            Outcome written;
            m_outbox.ResultFirst([&] { written = Write(*key, job.call == CallId::SetVar ? In<CallId::SetVar>(job).value() : In<CallId::DPSetVar>(job).value()); },
                        [&] { written ? m_desk.Finish(job) : m_desk.Refuse(job, written.WideWhy()); });
            return;
        }
        // The info calls leave a standing watch under the job's handle and answer at once with the
        // current value; Changed later finishes the same handle again with each new value.
        default:
            m_watches.Stand(h, {Watch::Variable, *key});
            m_desk.Finish(job, {*m_desk.Model().vars.Show(*key)});
            return;
    }
}

// Compares the stored text before and after Set, so a write that leaves the same stored value
// tells no watch and sets off nothing.
Outcome VariableFamily::Write(const std::wstring& key, const std::wstring& value) {
    const std::wstring before = m_desk.Model().vars.Show(key).value_or(L"");
    if (Outcome set = m_desk.Model().vars.Set(key, value); !set) return set;
    if (*m_desk.Model().vars.Show(key) == before) return {};
    Changed(key);
    // Only these three keys have side effects: a mode change posts the key switch and halts an
    // active program, $MOUSE_ACT starts the mouse only on exactly "TRUE" and stops it on anything
    // else, and $OV_PRO reschedules the next program step.
    if (key == L"$MODE_OP") {
        m_keySwitch.Post();
        // A mode change stops a running program, as on any controller worth the name.
        if (m_desk.Model().program.State() == ProgState::Active) m_run.HaltProgram();
    } else if (key == L"$MOUSE_ACT") {
        if (*m_desk.Model().vars.Show(key) == L"TRUE") m_mouse.StartMouse();
        else m_mouse.StopMouse();
    } else if (key == L"$OV_PRO") {
        m_run.Repace();
    }
    return {};
}

// Each standing variable watch on exactly this key is finished with the current value, or an empty
// string when the variable no longer shows.
void VariableFamily::Changed(const std::wstring& key) {
    const std::wstring value = m_desk.Model().vars.Show(key).value_or(L"");
    for (const auto& [h, standing] : m_watches.All()) {
        if (standing.watch == Watch::Variable && standing.key == key) m_desk.Finish(h, {value});
    }
}

}  // namespace vantel::sim
