// What the main window's status line says: the link, the jobs pending, and the latest
// outcome after the script's state and a note on a field; a journal file that failed gets a
// field of its own. While a menu is open its item's hint takes the line.
#pragma once
#include <string>

#include <wx/timer.h>

class wxFrame;
class wxStatusBar;
class wxString;

namespace vantel {

class CConsole;
struct JournalEntry;

class StatusReport {
public:
    // Makes the frame's line and follows the console's journal.
    StatusReport(wxFrame& frame, CConsole& console);
    ~StatusReport();
    StatusReport(const StatusReport&) = delete;
    StatusReport& operator=(const StatusReport&) = delete;

    // The line itself, for the frame's OnCreateStatusBar: its fields are labels that
    // assistive technology can read.
    static wxStatusBar* MakeLine(wxFrame& frame, int number, long style, int id);

    // What the console talks to.
    void SetLink(const std::wstring& text, bool connected = true);
    // The simulated controller inside, with its latency.
    void SetSimulatedLink();
    // The latest outcome, shown at the next Update.
    void SetOutcome(std::wstring text) { m_outcome = std::move(text); }
    // A field the last command read that was typed for another; cleared by each command.
    void SetFieldNote(std::wstring text) { m_fieldNote = std::move(text); }
    void SetScriptStatus(std::wstring text) { m_scriptStatus = std::move(text); }
    // The session's journal file that could not be written, for as long as the console runs.
    void ShowFileFailure(const std::wstring& text);

    void Update();
    // A flood of entries updates the line once per batch.
    void UpdateSoon();
    // Every name and text again, in the language now in use.
    void Relabel();

    // A menu item's hint fills the line: its text cut to the room it has.
    wxString HelpShown(const wxString& text);
    // Its menu closed: the fields come back.
    void HelpGone();

private:
    void Observe(const JournalEntry& e);
    wxStatusBar& Line() const;

    wxFrame& m_frame;
    CConsole& m_console;
    int m_journalToken = 0;
    wxTimer m_timer;
    std::wstring m_linkText;
    bool m_linkUp = true;
    bool m_simulated = false;
    std::wstring m_outcome;
    std::wstring m_fieldNote;
    std::wstring m_scriptStatus;
    bool m_showingHelp = false;
};

}  // namespace vantel
