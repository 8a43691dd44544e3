// The main dialog: a frame (only frames carry a menu bar) that runs modally, laid out
// from its template in dialog units, and the wx surface of the console.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>
#include <wx/timer.h>

#include "jobs/console.h"
#include "platform/translate.h"
#include "platform/wintypes.h"

class wxGUIEventLoop;
class wxMenu;
class wxMenuBar;
class wxPanel;
class wxStaticText;
class wxStaticBox;
class wxButton;
class CRegPair;

namespace vantel {

namespace remote {
class CommandListener;
class RemoteLink;
}

class CMyComboBox;
class CommandPalette;
class CJournalWnd;
class CWatchWnd;
class CScriptPlayer;
class StreamBoxes;
class JournalFile;
class Recorder;

class CVantelDlg : public wxFrame, public ISurface {
public:
    // link: what stands behind the dialog's CPlexa.
    CVantelDlg(CRegPair& appPair, std::unique_ptr<link::ILinkBackend> link, wxWindow* parent = nullptr);
    ~CVantelDlg() override;

    // Shows the window and runs until EndDialog; returns its code.
    int DoModal();
    // Ends the boxes and the question still open first: the dialog's loop exits after theirs.
    void EndDialog(int code);

    // Posted to Handle() from any thread, asks the dialog to close as its Close does;
    // wParam: the signal that asked for it, 0 for none.
    static UINT CloseRequestMessage();

    CConsole& Console() { return *m_console; }
    CMyComboBox& FieldControl(int n) { return *m_fields.at(n - 1); }
    // The label in field n that names what the highlighted command reads from it ("2 start
    // line"); shown only while the field is marked.
    wxStaticText& FieldMark(int n) { return *m_fieldMarks.at(n - 1); }
    HWND Handle() const { return m_hwnd; }

    // ISurface
    FieldTexts ReadFields() override;
    void MessageBox(const std::wstring& text) override;
    int RunQuestion(const std::wstring& question, const AnswerCaptions& captions) override;
    void Pause(unsigned ms) override;
    bool ShowStream(const std::wstring& source, const std::wstring& text) override;
    void ShowProgress(const std::wstring& text) override;
    void CommandRan(const CommandRow& row) override;

    // The window menu (the platform's own is the window manager's): Close, Minimise, the
    // journal, the watch, the palette, recording and replay, About. Its items read as the state of the dialog is now.
    void ShowWindowMenu();
    std::unique_ptr<wxMenu> MakeWindowMenu() const;
    void OnSysCommand(int command);
    static constexpr int kScClose = 0xF060;
    static constexpr int kScMinimize = 0xF020;

    // The toolkit takes menu ids below 0x7FFF only; command ids above that are mapped.
    int MenuIdOf(int commandId) const;

    // The socket on which command ids arrive from outside while the dialog runs; empty
    // when it is not listening.
    std::string CommandSocketPath() const;

    // The boxes of the streams' readings, one per source, modeless.
    StreamBoxes& Streams() { return *m_streams; }
    // A stream box's "Nur noch beobachten" sent its source to the watch.
    std::function<void(const std::wstring& source)> onWatchInstead;

    // The journal window ("Protokoll...", Ctrl+J): opened on first use, then shown again.
    void ShowJournalWindow();
    CJournalWnd* JournalWindow() const { return m_journalWnd; }
    // The watch window ("Beobachten...", Ctrl+B), likewise.
    void ShowWatchWindow();
    CWatchWnd* WatchWindow() const { return m_watchWnd; }
    // The command palette ("Befehl suchen...", Ctrl+K): runs the command chosen in it. Only
    // while no box or question is open, as the menu.
    void ShowPalette();
    // Runs a command the way its own control does: the menu item's event, the button's
    // click, a hidden command's message.
    void RunAsChosen(int id);
    // "Fortschritt nur in der Statuszeile": kept in the user store and passed to the console.
    void SetProgressInStatus(bool on);
    // "Meldungen nur im Protokoll": kept in the user store and passed to the console.
    void SetJournalOnly(bool on);
    // "Sprache: English": the dialog speaks the language from now on, and it is kept in the
    // user store for the next start. English without its catalogue is said in a box.
    void SetLanguage(Language language);
    // The simulated controller inside, for the status line.
    void ShowSimulatedLink();
    // What the console talks to, for the status line.
    void SetLinkDescription(const std::wstring& text, bool connected = true);
    // The link to a controller of its own (the dialog's link or inside it): its state, now
    // and at every change, in the status line and the journal.
    void FollowLink(remote::RemoteLink& link);

    // "Aufzeichnen...": the user's actions from now on become a script in path, written when
    // the recording ends. False (and said in a box) when the file cannot be written.
    bool StartRecording(const std::string& path);
    // "Aufzeichnung beenden"; closing: the window closes (a "close" line). A file that
    // cannot be written is said in a box that offers another file or to discard the
    // recording; closed without a choice, or when a signal closes the window (standard
    // error says so), it goes to a file in the state folder. True when it was written
    // where the user chose.
    bool StopRecording(bool closing = false);
    bool Recording() const { return m_recorder != nullptr; }
    // The template's dialog units in pixels of this window's font.
    wxSize DuToPixels(int w, int h) const;
    wxPoint DuToPixels(wxPoint p) const;
    // "Skript ausführen...": runs the script in the dialog; false (and said in a box, naming
    // the line) when it cannot be read, with nothing run.
    bool RunScript(const std::string& path);
    // "Skript anhalten": ends after the line being carried out.
    void StopScript();
    bool ScriptRunning() const;
    // The text the status line shows about a recording or a replay; empty when none runs.
    const std::wstring& ScriptStatus() const { return m_scriptStatus; }

protected:
    // The highlighted menu item's hint, cut to the status line's width.
    void DoGiveHelp(const wxString& text, bool show) override;
    // The status line's fields are labels that assistive technology can read.
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;

private:
    void OnInitDialog();
    void BuildControls();
    wxMenuBar* BuildMenuBar();
    // Every text the dialog shows, again in the language now in use.
    void Relabel();
    void SaveAndDestroy();
    void OnFieldLeft(CMyComboBox& field);
    void OnCommand(wxCommandEvent& e);
    void OnPosted(wxThreadEvent& e);
    void OnClose(wxCloseEvent& e);
    void OnCharHook(wxKeyEvent& e);
    void StartListening();
    void StopListening();
    void StartJournal();
    // The watch list from the user store, kept there as it changes; the timer of its polls.
    void StartWatch();
    void OnWatchChange(const WatchChange& change);
    void KickWatchTimer();
    void BuildStatusLine();
    void OnJournalEntry(const JournalEntry& e);
    void UpdateStatusLine();
    void JournalFileFailed(const std::string& path, const std::string& error);
    void UpdateScriptStatus();
    // A recording that could not go where it was meant to, written to the state folder.
    bool SaveUnsavedRecording(const std::string& text);
    void ShowFieldUses(const CommandRow& row);
    // Marks the fields row reads (tinted, named) and dims the others; null gives them their
    // own look back.
    void MarkFieldsOf(const CommandRow* row);

    std::unique_ptr<CConsole> m_console;
    std::unique_ptr<StreamBoxes> m_streams;
    std::unique_ptr<remote::CommandListener> m_listener;
    std::map<int, int> m_menuCommands;  // toolkit menu id -> command id
    std::vector<std::pair<wxStaticBox*, std::wstring_view>> m_groupBoxes;  // with their German label
    std::vector<std::pair<wxButton*, const CommandRow*>> m_commandButtons;
    bool m_simulatedLink = false;
    wxPanel* m_panel = nullptr;
    std::array<CMyComboBox*, kFieldCount> m_fields{};
    std::array<wxStaticText*, kFieldCount> m_fieldMarks{};
    const CommandRow* m_marked = nullptr;
    wxGUIEventLoop* m_loop = nullptr;
    int m_result = 0;
    std::wstring m_endSignal;  // "SIGTERM" and the like when a signal closed it
    bool m_saved = false;
    HWND m_hwnd = 0;
    double m_duX = 1.5, m_duY = 1.625;  // pixels per dialog unit

    CRegPair* m_appPair = nullptr;
    std::unique_ptr<CRegPair> m_optionsPair;
    CJournalWnd* m_journalWnd = nullptr;  // top-level of its own; destroyed with the dialog
    CWatchWnd* m_watchWnd = nullptr;      // likewise
    std::unique_ptr<CommandPalette> m_palette;  // made when first needed
    // The commands the user chose this session, by any route, oldest first: the palette's
    // last used, kept in the store at the end.
    std::vector<int> m_chosen;
    CommandPalette& Palette();
    bool m_paletteSaveSaid = false;
    wxTimer m_watchTimer;                 // the watch's polls
    int m_watchToken = 0;
    bool m_loadingWatch = false;
    bool m_watchSaveSaid = false;
    std::unique_ptr<JournalFile> m_journalFile;
    int m_journalToken = 0;
    wxTimer m_statusTimer;
    std::wstring m_linkText;
    bool m_linkUp = true;
    struct LinkStateQueue;
    std::shared_ptr<LinkStateQueue> m_linkStates;
    std::wstring m_lastOutcome;
    std::wstring m_fieldNote;  // a field the last command read that was typed for another
    bool m_showingHelp = false;  // a menu item's hint is in the status line

    std::unique_ptr<Recorder> m_recorder;
    std::string m_recordPath;
    int m_recorderToken = 0;
    std::unique_ptr<CScriptPlayer> m_player;
    std::string m_scriptPath;
    std::wstring m_scriptStatus;
};

}  // namespace vantel
