// The file system kept between runs.
#include "sim/engine/state.h"

#include "sim/internal.h"
#include "sim/model/state_file.h"

namespace vantel::sim {

// Said in the controller's log and on standard error: the console may show neither window.
void StateFile::TellState(const std::wstring& what, const std::wstring& detail) {
    m_desk.Model().log.AddOwn(m_desk.Stamp(), L"State", L"", kLogRefused, 2, what, detail);
    std::fprintf(stderr, "%s: simulated controller: %s (%s)\n", program_invocation_short_name, ToUtf8(what).c_str(),
                 ToUtf8(detail).c_str());
}

void StateFile::LoadState() {
    if (m_desk.Config().stateDir.empty()) return;
    SimStateFolder folder(m_desk.Config().stateDir);
    const auto read = folder.Read(m_desk.Model().fs.StateLimit());
    std::wstring why = read.WideWhy();
    if (read) {
        if (!*read) return;  // the first run: the samples, saved at the first change
        if (m_desk.Model().fs.Load(**read)) return;
        why = L"not a saved file system";
    }
    // Never overwritten: kept aside for a look, or, where it cannot be moved, left alone and
    // nothing saved this run.
    const std::wstring state = FromUtf8(folder.File().string());
    const auto aside = folder.MoveAside();
    if (!aside) {
        m_stateOff = true;
        TellState(L"Saved file system unreadable and not moved aside: started with the samples, changes are not saved",
                  state + L": " + why + L"; " + aside.WideWhy());
        return;
    }
    TellState(L"Saved file system unreadable: moved aside, started with the samples",
              state + L": " + why + L"; now " + FromUtf8(aside->string()));
}

void StateFile::SaveState() {
    if (m_desk.Config().stateDir.empty() || m_stateOff) return;
    const std::string text = m_desk.Model().fs.Save();
    // The next start would refuse a larger one.
    const Outcome saved = text.size() > m_desk.Model().fs.StateLimit()
                              ? Outcome::Failed(L"larger than " + std::to_wstring(m_desk.Model().fs.StateLimit()) + L" bytes")
                              : SimStateFolder(m_desk.Config().stateDir).Write(text);
    if (saved) {
        m_stateFailing = false;
        return;
    }
    const std::wstring what = L"Cannot save the file system in " + m_desk.Config().stateDir.wstring();
    // Every failure in the log; standard error hears when saving starts to fail.
    if (m_stateFailing) {
        m_desk.Model().log.AddOwn(m_desk.Stamp(), L"State", L"", kLogRefused, 2, what, saved.WideWhy());
    } else {
        TellState(what, saved.WideWhy());
    }
    m_stateFailing = true;
}

}  // namespace vantel::sim
