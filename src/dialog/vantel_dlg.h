// The main dialog: a frame (only frames carry a menu bar) that runs modally, laid out
// from its template in dialog units, and the wx surface of the console. Each of its jobs is
// a part of its own; the frame ties them together.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include <wx/frame.h>

#include "jobs/console.h"
#include "platform/translate.h"
#include "platform/wintypes.h"

class wxGUIEventLoop;
class wxMenu;
class wxStaticText;
class CRegPair;

namespace vantel {

namespace remote {
class CommandListener;
class IRemoteLink;
}

class CMyComboBox;
class CJournalWnd;
class CWatchWnd;
class CommandMenus;
class ControlPanel;
class NotificationRouter;
class RecordReplay;
class SessionJournal;
class SideWindows;
class StatusReport;
class StreamBoxes;
class WatchKeeper;
class WindowMenu;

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
    CMyComboBox& FieldControl(int n);
    // The label in field n that names what the highlighted command reads from it ("2 start
    // line"); shown only while the field is marked.
    wxStaticText& FieldMark(int n);
    HWND Handle() const;

    // ISurface
    FieldTexts ReadFields() override;
    void MessageBox(const std::wstring& text) override;
    int RunQuestion(const std::wstring& question, const AnswerCaptions& captions) override;
    void Pause(unsigned ms) override;
    bool ShowStream(const std::wstring& source, const std::wstring& text) override;
    void ShowProgress(const std::wstring& text) override;
    void CommandRan(const CommandRow& row) override;

    // The window menu (Alt+Space, a right click on the panel).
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
    CJournalWnd* JournalWindow() const;
    // The watch window ("Beobachten...", Ctrl+B), likewise.
    void ShowWatchWindow();
    CWatchWnd* WatchWindow() const;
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
    void FollowLink(remote::IRemoteLink& link);

    // "Aufzeichnen...": the user's actions from now on become a script in path, written when
    // the recording ends. False (and said in a box) when the file cannot be written.
    bool StartRecording(const std::string& path);
    // "Aufzeichnung beenden"; closing: the window closes (a "close" line). A file that
    // cannot be written is said in a box that offers another file or to discard the
    // recording; closed without a choice, or when a signal closes the window (standard
    // error says so), it goes to a file in the state folder. True when it was written
    // where the user chose.
    bool StopRecording(bool closing = false);
    bool Recording() const;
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
    const std::wstring& ScriptStatus() const;

protected:
    // The highlighted menu item's hint, cut to the status line's width.
    void DoGiveHelp(const wxString& text, bool show) override;
    // The status line's fields are labels that assistive technology can read.
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;

private:
    void RouteNotifications();
    void BindCommands();
    // Every text the dialog shows, again in the language now in use.
    void Relabel();
    void SaveAndDestroy();
    void OnCommand(wxCommandEvent& e);
    void OnPostedCommand(int id);
    void OnLinkStates();
    void OnCloseRequest(int signal);
    void OnClose(wxCloseEvent& e);
    void OnCharHook(wxKeyEvent& e);
    void StartListening();
    void JournalFileFailed(const std::wstring& text);

    std::unique_ptr<CConsole> m_console;
    std::unique_ptr<NotificationRouter> m_router;
    std::unique_ptr<ControlPanel> m_controls;
    std::unique_ptr<CommandMenus> m_menus;
    std::unique_ptr<StatusReport> m_status;
    std::unique_ptr<SessionJournal> m_journalFile;
    std::unique_ptr<WindowMenu> m_windowMenu;
    std::unique_ptr<SideWindows> m_side;
    std::unique_ptr<WatchKeeper> m_watch;
    std::unique_ptr<RecordReplay> m_scripts;
    std::unique_ptr<StreamBoxes> m_streams;
    std::unique_ptr<remote::CommandListener> m_listener;
    struct LinkStateQueue;
    std::shared_ptr<LinkStateQueue> m_linkStates;
    wxGUIEventLoop* m_loop = nullptr;
    int m_result = 0;
    std::wstring m_endSignal;  // "SIGTERM" and the like when a signal closed it
    bool m_saved = false;
};

}  // namespace vantel
