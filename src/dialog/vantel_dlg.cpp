#include "dialog/vantel_dlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include "commands/catalogue.h"
#include "dialog/command_menus.h"
#include "dialog/control_panel.h"
#include "dialog/layout.h"
#include "dialog/message_box.h"
#include "dialog/modal_dialog.h"
#include "dialog/my_combo.h"
#include "dialog/notification_router.h"
#include "dialog/quest_dlg.h"
#include "dialog/record_replay.h"
#include "dialog/reasons.h"
#include "dialog/session_journal.h"
#include "dialog/side_windows.h"
#include "dialog/status_report.h"
#include "dialog/stream_box.h"
#include "dialog/template_keys.h"
#include "dialog/vantel_icon.h"
#include "dialog/watch_keeper.h"
#include "dialog/window_menu.h"
#include "jobs/messages.h"
#include "platform/command_socket.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/winmsg.h"
#include "remote/console_link.h"

namespace vantel {
namespace {

// A command id from outside travels to the dialog as this message, with the id as wParam.
UINT CommandMessage() {
    static const UINT msg = RegisterWindowMessageW(L"WM_COMMAND");
    return msg;
}

// A change of the link's state waits in the dialog's LinkStateQueue.
UINT LinkStateMessage() {
    static const UINT msg = RegisterWindowMessageW(L"VantelLinkState");
    return msg;
}

// The language the dialog starts in, before anything is labelled: German unless English is
// kept in the user store or asked for by VANTEL_LANGUAGE, which wins for this run. What
// keeps it German is said; empty when nothing does.
std::wstring StartLanguage(CRegPair& appPair) {
    Language language = Language::German;
    std::wstring kept;
    if (CRegPair(appPair, L"Options", false).GetValue(L"Language", kept) && kept == LanguageCode(Language::English))
        language = Language::English;
    const Expected<std::optional<Language>> asked = LanguageFromValue(std::getenv(kLanguageVariable));
    if (!asked) std::fprintf(stderr, "vantel: %s\n", asked.Why().c_str());
    else if (*asked) language = **asked;
    const Outcome used = UseLanguage(language, OwnCataloguePath());
    if (used) return {};
    std::fprintf(stderr, "vantel: English is not available, going on in German: %s\n", used.Why().c_str());
    return L"Englisch nicht verf\u00fcgbar: " + used.WideWhy();
}

}  // namespace

struct CVantelDlg::LinkStateQueue {
    struct Change {
        std::wstring status;  // the status line's text
        CConsole::LinkReport report;
    };
    static Change Of(const remote::Endpoint& endpoint, const remote::LinkStatus& status) {
        return {remote::StatusText(endpoint, status),
                {status.state == remote::LinkState::Connected, remote::JournalText(endpoint, status),
                 FromUtf8(endpoint.text), remote::PlainReason(endpoint, status)}};
    }
    std::mutex mutex;
    std::deque<Change> changes;
};

CVantelDlg::CVantelDlg(CRegPair& appPair, std::unique_ptr<link::ILinkBackend> link, wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxString(kMainTitle.data(), kMainTitle.size()), wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX) {
    m_console = std::make_unique<CConsole>(*this, std::move(link), appPair, Catalogue());
    m_streams = std::make_unique<StreamBoxes>(*this);
    m_streams->watchable = [this](const std::wstring& source) { return m_console->CanWatchInstead(source); };
    // The source moves into the watch window, which shows where it went.
    m_streams->onWatchInstead = [this](const std::wstring& source) {
        if (!m_console->WatchInstead(source)) return;
        ShowWatchWindow();
        if (onWatchInstead) onWatchInstead(source);
    };

    m_router = std::make_unique<NotificationRouter>(*this);
    RouteNotifications();
    BindCommands();

    const std::wstring languageNote = StartLanguage(appPair);
    m_menus = std::make_unique<CommandMenus>();
    SetMenuBar(m_menus->Build(false));
    m_controls = std::make_unique<ControlPanel>(*this, *m_console);
    m_controls->Panel().Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent&) { ShowWindowMenu(); });

    m_status = std::make_unique<StatusReport>(*this, *m_console);
    if (!languageNote.empty()) {
        m_status->SetOutcome(languageNote);
        m_status->Update();
    }
    // The control layout keeps its size in dialog units; the frame grows by the line.
    SetClientSize(DuToPixels(kMainWidthDu, kMainHeightDu));

    m_side = std::make_unique<SideWindows>(*this, *m_console, appPair, *m_status, m_controls->Fields(),
                                           [this](int id) { RunAsChosen(id); });
    m_watch = std::make_unique<WatchKeeper>(*this, *m_console, appPair, *m_status);
    m_scripts = std::make_unique<RecordReplay>(*this, *m_console, m_endSignal, [this](const std::wstring& status) {
        m_status->SetScriptStatus(status);
        m_status->Update();
    });
    m_windowMenu = std::make_unique<WindowMenu>(*this, *this, *m_console, appPair, *m_side, *m_scripts, [this] { Relabel(); },
                                                [this] { OnSysCommand(kScClose); });
    m_journalFile = std::make_unique<SessionJournal>(m_console->GetJournal(),
                                                     [this](const std::wstring& text) { JournalFileFailed(text); });
    m_journalFile->Open();
    m_windowMenu->Start();
    // After the window's first paint, and long before anyone can open a menu: the window is
    // on the screen some 6 ms sooner. The paint has loaded the icon theme the icon's lookup
    // needs and set up the drawing the drawn icon needs.
    CallAfter([this] {
        m_menus->Fill();
        SetIcons(VantelIcons());
    });
}

CVantelDlg::~CVantelDlg() {
    m_listener.reset();
    m_streams.reset();
    m_scripts.reset();
    m_side.reset();
    m_watch.reset();
    m_journalFile.reset();
    m_status.reset();
    // No post reaches this window once it is going.
    m_router.reset();
}

// The messages posted to the dialog, by their id; any other is dropped.
void CVantelDlg::RouteNotifications() {
    m_router->Route(CommandMessage(), [this](WPARAM id, LPARAM) {
        // Checked again here: only ids the dialog handles run, whoever posted them.
        if (id <= 0xFFFF) OnPostedCommand(static_cast<int>(id));
    });
    m_router->Route(LinkStateMessage(), [this](WPARAM, LPARAM) { OnLinkStates(); });
    m_router->Route(CloseRequestMessage(), [this](WPARAM signal, LPARAM) { OnCloseRequest(static_cast<int>(signal)); });
    m_router->Route(WM_PLEXA, [this](WPARAM wParam, LPARAM lParam) { m_console->OnPlexa(wParam, lParam); });
    m_router->Route(WM_BOFKEY, [this](WPARAM wParam, LPARAM) { m_console->OnBofKey(wParam); });
}

void CVantelDlg::BindCommands() {
    Bind(wxEVT_MENU, &CVantelDlg::OnCommand, this);
    Bind(wxEVT_BUTTON, &CVantelDlg::OnCommand, this);
    Bind(wxEVT_CLOSE_WINDOW, &CVantelDlg::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CVantelDlg::OnCharHook, this);
    Bind(wxEVT_MENU_HIGHLIGHT, [this](wxMenuEvent& e) {
        e.Skip();
        const int id = m_menus->CommandOf(e.GetMenuId());
        m_controls->Fields().MarkFor(id != 0 ? FindCommand(id) : nullptr);
    });
    Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& e) {
        e.Skip();
        m_controls->Fields().MarkFor(nullptr);
    });
}

CMyComboBox& CVantelDlg::FieldControl(int n) { return m_controls->Fields().Control(n); }
wxStaticText& CVantelDlg::FieldMark(int n) { return m_controls->Fields().Mark(n); }
HWND CVantelDlg::Handle() const { return m_router->Handle(); }
wxSize CVantelDlg::DuToPixels(int w, int h) const { return m_controls->DuToPixels(w, h); }
wxPoint CVantelDlg::DuToPixels(wxPoint p) const { return m_controls->DuToPixels(p); }
int CVantelDlg::MenuIdOf(int commandId) const { return m_menus->MenuIdOf(commandId); }

int CVantelDlg::DoModal() {
    Centre();
    m_console->LoadHistories();
    m_controls->Fields().ShowHistories();
    m_console->Start(Handle());
    m_watch->Start();
    FieldControl(1).SetFocus();
    Show();
    Raise();
    StartListening();
    wxGUIEventLoop loop;
    m_loop = &loop;
    loop.Run();
    m_loop = nullptr;
    m_listener.reset();
    SaveAndDestroy();
    return m_result;
}

// The listener's thread only queues: the command runs on this thread, in its turn.
void CVantelDlg::StartListening() {
    const HWND hwnd = Handle();
    const UINT msg = CommandMessage();
    auto listener = std::make_unique<remote::CommandListener>();
    const Outcome listening = listener->Start(
        [hwnd, msg](int id) { return FindCommand(id) != nullptr && PostMessageW(hwnd, msg, static_cast<WPARAM>(id), 0); });
    if (listening) {
        m_listener = std::move(listener);
    } else {
        // The console works without it; only the commands from outside are missing.
        std::fprintf(stderr, "vantel: not listening for commands: %s\n", listening.Why().c_str());
    }
}

std::string CVantelDlg::CommandSocketPath() const { return m_listener ? m_listener->Path() : std::string(); }

void CVantelDlg::EndDialog(int code) {
    m_result = code;
    m_streams->CloseAll();
    CModalDialog::EndAll(wxID_CANCEL);
    CModalDialog::WhenAllClosed([this, code] {
        if (m_loop != nullptr) m_loop->ScheduleExit(code);
    });
}

UINT CVantelDlg::CloseRequestMessage() {
    static const UINT msg = RegisterWindowMessageW(L"Vantel.CloseRequest");
    return msg;
}

void CVantelDlg::SaveAndDestroy() {
    if (m_saved) return;
    m_saved = true;
    m_scripts->PutHistoriesBack();
    const Outcome saved = m_console->SaveHistories();
    const std::wstring reason = saved ? std::wstring() : StoreFailure(saved);
    std::wstring note(saved ? kSavedNote : kNotSavedNote);
    if (!saved) note += L": " + reason;
    if (!m_endSignal.empty()) note += L" (" + m_endSignal + L")";
    m_console->End(note);
    if (!saved) {
        std::fprintf(stderr, "vantel: histories not saved: %s\n", saved.Why().c_str());
        // A close by signal may come from a session that is ending: nobody to press OK.
        if (m_endSignal.empty()) {
            MessageBox(Tr(L"Die Histories der Parameterfelder konnten nicht gespeichert werden; die Eingaben "
                          "dieser Sitzung gehen verloren.\n\n") +
                       reason);
        }
    }
    // After the histories, whose failure the box above names; this one is a convenience.
    m_side->SaveRecent();
    Hide();
}

FieldTexts CVantelDlg::ReadFields() { return m_controls->Fields().Texts(); }

void CVantelDlg::MessageBox(const std::wstring& text) {
    CMessageBox box(this, text);
    box.ShowModal();
}

int CVantelDlg::RunQuestion(const std::wstring& question, const AnswerCaptions& captions) {
    // A replay's queued answer ends the question without showing it, as vantel-batch does.
    std::optional<int> code = m_scripts->TakeAnswer();
    if (!code) {
        CQuestDlg dlg(this);
        dlg.m_question = question;
        dlg.m_captions = captions;
        code = dlg.DoModal();
    }
    m_scripts->QuestionClosed(*code);
    return *code;
}

void CVantelDlg::Pause(unsigned ms) { wxMilliSleep(ms); }

bool CVantelDlg::ShowStream(const std::wstring& source, const std::wstring& text) {
    return m_streams->Show(source, text);
}

void CVantelDlg::ShowProgress(const std::wstring& text) {
    m_status->SetOutcome(text);
    m_status->Update();
}

void CVantelDlg::CommandRan(const CommandRow& row) {
    m_controls->Fields().ShowUses(row);
    m_status->SetFieldNote({});
    // What a script runs is not the user's choice.
    if (!ScriptRunning()) m_side->Chosen(row.id);
}

void CVantelDlg::OnCommand(wxCommandEvent& e) {
    int id = e.GetId();
    if (e.GetEventType() == wxEVT_MENU) {
        id = m_menus->CommandOf(id);
        if (id == 0) {
            e.Skip();
            return;
        }
    }
    if (!m_console->Command(id)) e.Skip();
}

void CVantelDlg::RunAsChosen(int id) {
    const CommandRow* row = FindCommand(id);
    if (row == nullptr) return;
    if (row->kind == RowKind::Hidden) {
        PostMessageW(Handle(), CommandMessage(), static_cast<WPARAM>(id), 0);
        return;
    }
    const bool button = row->kind == RowKind::Button;
    wxCommandEvent e(button ? wxEVT_BUTTON : wxEVT_MENU, button ? id : MenuIdOf(id));
    e.SetEventObject(button ? FindWindow(id) : this);
    ProcessWindowEvent(e);
}

// Only while the dialog runs.
void CVantelDlg::OnPostedCommand(int id) {
    if (m_loop != nullptr && !m_console->Closing() && FindCommand(id) != nullptr) m_console->Command(id);
}

void CVantelDlg::OnLinkStates() {
    if (!m_linkStates) return;
    std::deque<LinkStateQueue::Change> changes;
    {
        std::lock_guard lock(m_linkStates->mutex);
        changes.swap(m_linkStates->changes);
    }
    for (const auto& change : changes) {
        SetLinkDescription(change.status, change.report.connected);
        m_console->LinkChanged(change.report);
    }
}

void CVantelDlg::OnCloseRequest(int signal) {
    const char* name = signal != 0 ? sigabbrev_np(signal) : nullptr;
    if (name != nullptr && m_endSignal.empty()) m_endSignal = L"SIG" + FromUtf8(name);
    OnSysCommand(kScClose);
}

void CVantelDlg::OnClose(wxCloseEvent& e) {
    if (e.CanVeto()) e.Veto();
    OnSysCommand(kScClose);
}

void CVantelDlg::OnSysCommand(int command) {
    switch (command) {
        case kScClose:
            // The recording ends with the window, and the close is its last line.
            if (Recording()) StopRecording(true);
            if (ScriptRunning()) StopScript();
            // Nothing opens any more, what is queued goes to the journal, and the boxes and
            // the question still open are closed, the question answered 0.
            m_console->BeginClose();
            EndDialog(0);
            break;
        case kScMinimize: Iconize(true); break;
        case kAboutCommand: m_windowMenu->ShowAbout(); break;
        default: break;
    }
}

void CVantelDlg::OnCharHook(wxKeyEvent& e) {
    if (CModalDialog::OpenCount() > 0) return;  // the boxes have the keyboard
    const int key = e.GetKeyCode();
    if (key == WXK_ESCAPE) return;  // Esc never closes the dialog
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        // Enter clicks a focused button, as in any dialog, and otherwise does nothing.
        if (dynamic_cast<wxButton*>(FindFocus()) != nullptr) e.Skip();
        return;
    }
    if (key == WXK_SPACE && e.GetModifiers() == wxMOD_ALT) {
        ShowWindowMenu();
        return;
    }
    if (MoveFocusByTemplate(m_controls->Panel(), MainDialogControls(), e)) return;
    e.Skip();
}

// Said in the status line for as long as the console runs, and once in a box.
void CVantelDlg::JournalFileFailed(const std::wstring& text) {
    m_status->ShowFileFailure(text);
    CallAfter([this, text] {
        MessageBox(Tr(L"Die Protokolldatei kann nicht geschrieben werden; das Protokoll steht nur im Fenster "
                      "\"Protokoll\".\n\n") +
                   text);
    });
}

// While a menu is open its hint takes the whole line; closing it brings the fields back.
void CVantelDlg::DoGiveHelp(const wxString& text, bool show) {
    if (GetStatusBar() == nullptr || !m_status) return wxFrame::DoGiveHelp(text, show);
    if (show) return wxFrame::DoGiveHelp(m_status->HelpShown(text), show);
    wxFrame::DoGiveHelp(text, show);
    m_status->HelpGone();
}

wxStatusBar* CVantelDlg::OnCreateStatusBar(int number, long style, wxWindowID id, const wxString&) {
    return StatusReport::MakeLine(*this, number, style, id);
}

void CVantelDlg::SetLinkDescription(const std::wstring& text, bool connected) { m_status->SetLink(text, connected); }

void CVantelDlg::ShowSimulatedLink() { m_status->SetSimulatedLink(); }

void CVantelDlg::FollowLink(remote::IRemoteLink& link) {
    if (!m_linkStates) m_linkStates = std::make_shared<LinkStateQueue>();
    // The observer runs on the link's thread and holds the queue, not the dialog: a post to
    // a window that is gone is dropped.
    const remote::Endpoint endpoint = link.Where();
    const remote::LinkStatus now =
        link.SetObserver([queue = m_linkStates, hwnd = Handle(), endpoint](const remote::LinkStatus& status) {
            {
                std::lock_guard lock(queue->mutex);
                queue->changes.push_back(LinkStateQueue::Of(endpoint, status));
            }
            PostMessageW(hwnd, LinkStateMessage(), 0, 0);
        });
    const LinkStateQueue::Change first = LinkStateQueue::Of(endpoint, now);
    SetLinkDescription(first.status, first.report.connected);
    // The box waits for the window to be on the screen.
    CallAfter([this, report = first.report] { m_console->LinkStarted(report); });
}

void CVantelDlg::Relabel() {
    wxMenuBar* old = GetMenuBar();
    SetMenuBar(m_menus->Build());
    delete old;
    m_controls->Relabel();
    m_status->Relabel();
    m_side->Relabel();
    m_scripts->UpdateStatus();
    m_status->Update();
}

// The window menu and the windows beside the main one are parts of their own.
void CVantelDlg::ShowWindowMenu() { m_windowMenu->Show(); }
std::unique_ptr<wxMenu> CVantelDlg::MakeWindowMenu() const { return m_windowMenu->Make(); }
void CVantelDlg::SetProgressInStatus(bool on) { m_windowMenu->SetProgressInStatus(on); }
void CVantelDlg::SetJournalOnly(bool on) { m_windowMenu->SetJournalOnly(on); }
void CVantelDlg::SetLanguage(Language language) { m_windowMenu->SetLanguage(language); }
void CVantelDlg::ShowJournalWindow() { m_side->ShowJournal(); }
CJournalWnd* CVantelDlg::JournalWindow() const { return m_side->Journal(); }
void CVantelDlg::ShowWatchWindow() { m_side->ShowWatch(); }
CWatchWnd* CVantelDlg::WatchWindow() const { return m_side->Watch(); }
void CVantelDlg::ShowPalette() { m_side->ShowPalette(); }
bool CVantelDlg::StartRecording(const std::string& path) { return m_scripts->StartRecording(path); }
bool CVantelDlg::StopRecording(bool closing) { return m_scripts->StopRecording(closing); }
bool CVantelDlg::Recording() const { return m_scripts->Recording(); }
bool CVantelDlg::RunScript(const std::string& path) { return m_scripts->RunScript(path); }
void CVantelDlg::StopScript() { m_scripts->StopScript(); }
bool CVantelDlg::ScriptRunning() const { return m_scripts->ScriptRunning(); }
const std::wstring& CVantelDlg::ScriptStatus() const { return m_scripts->Status(); }

}  // namespace vantel
