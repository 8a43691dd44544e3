// The windows beside the main one: the journal and the watch, each made on first use and
// then shown again, and the command palette, which runs the command chosen in it.
#pragma once
#include <functional>
#include <memory>
#include <vector>

class CRegPair;
class wxFrame;

namespace vantel {

class CConsole;
class CJournalWnd;
class CommandPalette;
class CWatchWnd;
class FieldSet;
class StatusReport;

class SideWindows {
public:
    // owner: the main window, whose icons they take; run: runs a command as its own
    // control does.
    SideWindows(wxFrame& owner, CConsole& console, CRegPair& appPair, StatusReport& status, const FieldSet& fields,
                std::function<void(int id)> run);
    // The journal and watch windows are top-levels of their own: they go with the dialog.
    ~SideWindows();
    SideWindows(const SideWindows&) = delete;
    SideWindows& operator=(const SideWindows&) = delete;

    void ShowJournal();
    CJournalWnd* Journal() const { return m_journal; }
    void ShowWatch();
    CWatchWnd* Watch() const { return m_watch; }
    // Only while no box or question is open, as the menu.
    void ShowPalette();

    // The user chose the command, by any route: the palette's last used.
    void Chosen(int id);
    // The palette's last used, kept in the store at the end; said on standard error when
    // they cannot be.
    void SaveRecent();
    // The windows are made in one language: an open one comes back in the other where it
    // stood, showing the same journal and watch.
    void Relabel();

private:
    CommandPalette& Palette();

    wxFrame& m_owner;
    CConsole& m_console;
    CRegPair& m_appPair;
    StatusReport& m_status;
    const FieldSet& m_fields;
    std::function<void(int)> m_run;
    CJournalWnd* m_journal = nullptr;
    CWatchWnd* m_watch = nullptr;
    std::unique_ptr<CommandPalette> m_palette;  // made when first needed
    // The commands chosen this session, oldest first.
    std::vector<int> m_chosen;
    bool m_saveSaid = false;
};

}  // namespace vantel
