/*
 * Keeps the main frame's side windows. The journal and watch windows are made on their first show
 * and destroyed here. The command palette's model is built on first use, from the recent commands
 * saved through appPair and the ids chosen since. Relabel rebuilds all three in the current
 * language.
 */
#include "dialog/side_windows.h"

#include <cstdio>

#include <wx/frame.h>

#include "commands/catalogue.h"
#include "commands/palette.h"
#include "dialog/field_set.h"
#include "dialog/journal_wnd.h"
#include "dialog/modal_dialog.h"
#include "dialog/my_combo.h"
#include "dialog/palette_wnd.h"
#include "dialog/reasons.h"
#include "dialog/status_report.h"
#include "dialog/watch_wnd.h"
#include "jobs/console.h"
#include "platform/registry.h"
#include "platform/translate.h"

namespace vantel {

SideWindows::SideWindows(wxFrame& owner, CConsole& console, CRegPair& appPair, StatusReport& status,
                         const FieldSet& fields, std::function<void(int id)> run)
    : m_owner(owner), m_console(console), m_appPair(appPair), m_status(status), m_fields(fields), m_run(std::move(run)) {}

SideWindows::~SideWindows() {
    if (m_journal != nullptr) {
        m_journal->Detach();
        m_journal->Destroy();
    }
    if (m_watch != nullptr) {
        m_watch->Detach();
        m_watch->Destroy();
    }
}

void SideWindows::ShowJournal() {
    if (m_journal == nullptr) {
        m_journal = new CJournalWnd(m_console, m_appPair);
        m_journal->SetIcons(m_owner.GetIcons());
    }
    m_journal->Present();
}

void SideWindows::ShowWatch() {
    if (m_watch == nullptr) {
        // The watch window reads field n's text straight from its control.
        m_watch = new CWatchWnd(m_console, m_appPair, [this](int n) { return m_fields.Control(n).GetValue().ToStdWstring(); });
        m_watch->SetIcons(m_owner.GetIcons());
    }
    m_watch->Present();
}

CommandPalette& SideWindows::Palette() {
    if (!m_palette) {
        m_palette = std::make_unique<CommandPalette>(Catalogue());
        m_palette->SetRecent(LoadPaletteRecent(m_appPair));
        // Ids chosen before the palette existed are replayed over the saved list.
        for (const int id : m_chosen) m_palette->Used(id);
    }
    return *m_palette;
}

void SideWindows::ShowPalette() {
    // No palette opens over an open box or while the console closes.
    if (CModalDialog::OpenCount() > 0 || m_console.Closing()) return;
    CPaletteWnd palette(&m_owner, Palette());
    const int id = palette.Choose();
    // A close of the console ends the palette too; then nothing runs.
    if (id == 0 || m_console.Closing()) return;
    m_palette->Used(id);
    if (const Outcome saved = SavePaletteRecent(m_appPair, m_palette->Recent()); !saved && !m_saveSaid) {
        // Said once: the palette goes on, only its order will not come back.
        m_saveSaid = true;
        std::fprintf(stderr, "vantel: the palette's last used commands could not be saved: %s\n", saved.Why().c_str());
        m_status.SetOutcome(Tr(L"Zuletzt benutzte Befehle nicht gespeichert: ") + StoreFailure(saved));
        m_status.Update();
    }
    // The command runs whether or not the save succeeded.
    m_run(id);
}

void SideWindows::Chosen(int id) {
    // Only the latest count: the palette keeps no more of them.
    m_chosen.push_back(id);
    // Trimmed only past twice the limit, back to the last kPaletteRecentLimit: with a limit of 10,
    // the 21st id cuts the list to 10, so erases stay rare.
    if (m_chosen.size() > 2 * kPaletteRecentLimit) m_chosen.erase(m_chosen.begin(), m_chosen.end() - kPaletteRecentLimit);
    if (m_palette) m_palette->Used(id);
}

void SideWindows::SaveRecent() {
    // With nothing chosen this session the stored list stays as it is; otherwise Palette() is
    // built if needed, so the chosen ids are included.
    if (m_chosen.empty()) return;
    if (const Outcome saved = SavePaletteRecent(m_appPair, Palette().Recent()); !saved)
        std::fprintf(stderr, "vantel: the palette's last used commands could not be saved: %s\n", saved.Why().c_str());
}

void SideWindows::Relabel() {
    // A shown window is destroyed and shown again, which brings it back with its labels in the
    // current language; a hidden one is only dropped.
    const auto remake = [](auto*& window, auto show) {
        if (window == nullptr) return;
        const bool shown = window->IsShown();
        window->Detach();
        window->Destroy();
        window = nullptr;
        if (shown) show();
    };
    remake(m_journal, [this] { ShowJournal(); });
    remake(m_watch, [this] { ShowWatch(); });
    // Its places and hints are made once, in the language of the time; the last used come back.
    if (m_palette) (void)SavePaletteRecent(m_appPair, m_palette->Recent());
    m_palette.reset();
}

}  // namespace vantel
