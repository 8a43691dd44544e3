#include "dialog/vantel_dlg.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include <fmt/xchar.h>
#include <wx/accel.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/iconbndl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "commands/catalogue.h"
#include "commands/hints.h"
#include "commands/palette.h"
#include "dialog/accessible.h"
#include "dialog/vantel_icon.h"
#include "dialog/journal_wnd.h"
#include "dialog/watch_wnd.h"
#include "dialog/layout.h"
#include "dialog/message_box.h"
#include "dialog/my_combo.h"
#include "dialog/quest_dlg.h"
#include "dialog/reasons.h"
#include "dialog/script_player.h"
#include "dialog/status_line.h"
#include "dialog/stream_box.h"
#include "dialog/template_keys.h"
#include "jobs/journal_file.h"
#include "jobs/messages.h"
#include "jobs/recorder.h"
#include "platform/command_socket.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/translate.h"
#include "platform/winmsg.h"
#include "remote/remote_link.h"
#include "sim/embedded.h"

namespace vantel {
namespace {

// A posted window message, carried to the user-interface thread.
struct Posted {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};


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

constexpr int kMenuIdBase = 20000;
// Status line fields.
enum { kLinkField, kPendingField, kOutcomeField, kJournalFileField };
constexpr int kStatusDelayMs = 100;
constexpr std::wstring_view kPendingFormat = TrMark(L"{} ausstehend");
// The status line's room for it, whatever the latency.
constexpr std::wstring_view kSimulatedLink = TrMark(L"Simulierter Controller, {} ms");

// The look of the fields a highlighted command reads, and of those it leaves alone.
const wxColour kMarkedField(255, 243, 196);
const wxColour kMarkText(122, 80, 0);
const wxColour kDimmedField(236, 236, 234);
const wxColour kDimmedText(160, 160, 160);

// What assistive technology calls the window's parts, in one place for translating.
std::wstring FieldName(int n) { return L"Parameter " + std::to_wstring(n); }
constexpr std::wstring_view kStatusLineName = TrMark(L"Statuszeile");
constexpr std::wstring_view kStatusFieldNames[] = {TrMark(L"Verbindung"), TrMark(L"Ausstehende Aufträge"),
                                                   TrMark(L"Letztes Ergebnis"), TrMark(L"Protokolldatei")};

// A panel button by its group and caption ("$OV_PRO 50"), as its row's place gives them. A
// caption its group has twice is read with the caption left of it, as the eye pairs them:
// "Programm Start Off", "Programm Stop Off".
std::map<int, std::wstring> PanelButtonNames() {
    std::map<int, std::wstring> names;
    std::map<std::wstring_view, int> uses;
    for (const ControlRow& c : MainDialogControls()) {
        if (const CommandRow* row = FindCommand(c.id); c.kind == ControlKind::Button && row != nullptr) ++uses[row->path];
    }
    std::wstring_view leftGroup, left;
    for (const ControlRow& c : MainDialogControls()) {
        const CommandRow* row = FindCommand(c.id);
        if (c.kind != ControlKind::Button || row == nullptr) continue;
        const std::size_t cut = row->path.rfind(L'/');
        const std::wstring_view group = cut == std::wstring_view::npos ? std::wstring_view() : row->path.substr(0, cut);
        const std::wstring_view caption = row->path.substr(cut == std::wstring_view::npos ? 0 : cut + 1);
        std::wstring name = Tr(group);
        if (uses[row->path] > 1 && group == leftGroup) name += L" " + std::wstring(left);
        name += (name.empty() ? L"" : L" ") + std::wstring(caption);
        names[c.id] = name;
        leftGroup = group;
        left = caption;
    }
    return names;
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
    SetIcons(VantelIcons());

    m_hwnd = CreatePostTarget([this](UINT msg, WPARAM wParam, LPARAM lParam) {
        auto* event = new wxThreadEvent(wxEVT_THREAD);
        event->SetPayload(Posted{msg, wParam, lParam});
        wxQueueEvent(this, event);
    });
    Bind(wxEVT_THREAD, &CVantelDlg::OnPosted, this);
    Bind(wxEVT_MENU, &CVantelDlg::OnCommand, this);
    Bind(wxEVT_BUTTON, &CVantelDlg::OnCommand, this);
    Bind(wxEVT_CLOSE_WINDOW, &CVantelDlg::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CVantelDlg::OnCharHook, this);

    // Before anything is labelled: German unless English is kept in the user store or asked
    // for by VANTEL_LANGUAGE, which wins for this run.
    Language language = Language::German;
    std::wstring kept;
    if (CRegPair(appPair, L"Options", false).GetValue(L"Language", kept) && kept == LanguageCode(Language::English))
        language = Language::English;
    std::string error;
    if (const auto asked = LanguageFromValue(std::getenv(kLanguageVariable), error)) language = *asked;
    if (!error.empty()) std::fprintf(stderr, "vantel: %s\n", error.c_str());
    if (!UseLanguage(language, OwnCataloguePath(), error)) {
        std::fprintf(stderr, "vantel: English is not available, going on in German: %s\n", error.c_str());
        m_lastOutcome = L"Englisch nicht verf\u00fcgbar: " + FromUtf8(error);
    }

    SetMenuBar(BuildMenuBar());
    BuildControls();

    m_appPair = &appPair;
    BuildStatusLine();
    StartJournal();
}

CVantelDlg::~CVantelDlg() {
    StopListening();
    m_streams.reset();
    if (m_player) m_player->onEnd = nullptr;
    m_player.reset();
    if (m_recorder) m_console->GetJournal().Unsubscribe(m_recorderToken);
    if (m_journalWnd != nullptr) {
        m_journalWnd->Detach();
        m_journalWnd->Destroy();
    }
    if (m_watchWnd != nullptr) {
        m_watchWnd->Detach();
        m_watchWnd->Destroy();
    }
    m_watchTimer.Stop();
    m_console->GetWatch().Unsubscribe(m_watchToken);
    m_console->GetJournal().Unsubscribe(m_journalToken);
    // No post reaches this window once it is going.
    DestroyPostTarget(m_hwnd);
}

wxSize CVantelDlg::DuToPixels(int w, int h) const {
    return wxSize(static_cast<int>(w * m_duX + 0.5), static_cast<int>(h * m_duY + 0.5));
}

wxPoint CVantelDlg::DuToPixels(wxPoint p) const {
    return wxPoint(static_cast<int>(p.x * m_duX + 0.5), static_cast<int>(p.y * m_duY + 0.5));
}

wxMenuBar* CVantelDlg::BuildMenuBar() {
    auto* bar = new wxMenuBar();
    m_menuCommands.clear();
    std::map<std::wstring, wxMenu*> menus;
    for (std::wstring_view top : TopLevelMenus()) {
        auto* menu = new wxMenu();
        menus[std::wstring(top)] = menu;
        bar->Append(menu, Tr(top));
    }
    // The menu named by path, its submenus created in the order they first appear.
    const auto menuAt = [&](std::wstring_view path) -> wxMenu* {
        std::wstring key;
        wxMenu* menu = nullptr;
        std::size_t start = 0;
        while (start <= path.size()) {
            const std::size_t end = std::min(path.find(L'/', start), path.size());
            const std::wstring_view part = path.substr(start, end - start);
            const std::wstring parent = key;
            key += (key.empty() ? L"" : L"/") + std::wstring(part);
            auto it = menus.find(key);
            if (it == menus.end()) {
                auto* sub = new wxMenu();
                if (menu != nullptr) menu->AppendSubMenu(sub, Tr(part));
                it = menus.emplace(key, sub).first;
            }
            menu = it->second;
            start = end + 1;
        }
        return menu;
    };
    for (const CommandRow& row : Catalogue()) {
        switch (row.kind) {
            case RowKind::Item: {
                const std::size_t cut = row.path.rfind(L'/');
                wxMenu* menu = menuAt(row.path.substr(0, cut));
                const std::wstring_view text = row.path.substr(cut + 1);
                const int menuId = kMenuIdBase + static_cast<int>(m_menuCommands.size());
                m_menuCommands[menuId] = row.id;
                menu->Append(menuId, Tr(text), hint::Short(row, hint::WindowLang()));
                break;
            }
            case RowKind::Separator: menuAt(row.path)->AppendSeparator(); break;
            case RowKind::Submenu: menuAt(row.path); break;
            case RowKind::Button:
            case RowKind::Hidden: break;
        }
    }
    return bar;
}

void CVantelDlg::BuildControls() {
    m_panel = new wxPanel(this, wxID_ANY);

    // Dialog units from the dialog font; taller if the toolkit's fields need more room.
    const wxSize extent = m_panel->GetTextExtent(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_duX = extent.x / 52.0 / 4.0;
    m_duY = m_panel->GetCharHeight() / 8.0;
    {
        auto* probe = new wxComboBox(m_panel, wxID_ANY);
        const int comboHeight = probe->GetBestSize().y;
        probe->Destroy();
        m_duY = std::max(m_duY, comboHeight / 15.0);
    }

    // Group boxes first, so that the controls they frame are drawn above them.
    std::vector<wxStaticBox*> boxes;
    for (const ControlRow& c : MainDialogControls()) {
        if (c.kind != ControlKind::GroupBox) continue;
        boxes.push_back(new wxStaticBox(m_panel, wxID_ANY, Tr(c.text), DuToPixels({c.rect.x, c.rect.y}),
                                        DuToPixels(c.rect.w, c.rect.h)));
        m_groupBoxes.emplace_back(boxes.back(), c.text);
    }
    // A button inside a box is the box's child: as the box's sibling on top of it, the
    // toolkit never showed its tooltip.
    const auto frame = [&](const wxRect& r) -> wxStaticBox* {
        for (wxStaticBox* box : boxes) {
            if (box->GetRect().Contains(r)) return box;
        }
        return nullptr;
    };
    int field = 0;
    const std::map<int, std::wstring> buttonNames = PanelButtonNames();
    for (const ControlRow& c : MainDialogControls()) {
        const wxPoint pos = DuToPixels({c.rect.x, c.rect.y});
        if (c.kind == ControlKind::Combo) {
            auto* combo = new CMyComboBox(m_panel, c.id, pos, wxSize(DuToPixels(c.rect.w, 0).x, -1));
            combo->onLeave = [this](CMyComboBox& f) { OnFieldLeft(f); };
            m_fields[field++] = combo;
            a11y::SetName(*combo, FieldName(field));
        } else if (c.kind == ControlKind::Button) {
            const wxSize size = DuToPixels(c.rect.w, c.rect.h);
            wxStaticBox* box = frame(wxRect(pos, size));
            wxPoint at = pos;
            if (box != nullptr) {
                // Inside the box's frame, below its label; the toolkit says the frame's
                // exact border only once the box is on the screen, so it is placed again then.
                int top = 0, other = 0;
                box->GetBordersForSizer(&top, &other);
                at = pos - box->GetPosition() - wxPoint(other, top);
            }
            auto* button = new wxButton(box != nullptr ? static_cast<wxWindow*>(box) : m_panel, c.id,
                                        wxString(c.text.data(), c.text.size()), at, size, wxBU_EXACTFIT);
            if (box != nullptr) {
                box->Bind(wxEVT_SIZE, [this, button, pos](wxSizeEvent& e) {
                    e.Skip();
                    CallAfter([this, button, pos] {
                        if (!button->IsShownOnScreen()) return;
                        const wxPoint off = m_panel->ClientToScreen(pos) - button->GetScreenPosition();
                        if (off != wxPoint()) button->Move(button->GetPosition() + off);
                    });
                });
            }
            if (const auto name = buttonNames.find(c.id); name != buttonNames.end()) a11y::SetName(*button, name->second);
            if (const CommandRow* row = FindCommand(c.id)) {
                button->SetToolTip(hint::Full(*row, hint::WindowLang()));
                m_commandButtons.emplace_back(button, row);
                button->Bind(wxEVT_ENTER_WINDOW, [this, row](wxMouseEvent& e) {
                    e.Skip();
                    MarkFieldsOf(row);
                });
                button->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
                    e.Skip();
                    MarkFieldsOf(nullptr);
                });
            }
        }
    }
    // Made last, so that each lies on top of its field.
    for (auto& mark : m_fieldMarks) {
        mark = new wxStaticText(m_panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
        mark->SetForegroundColour(kMarkText);
        mark->SetBackgroundColour(kMarkedField);
        mark->Hide();
    }
    Bind(wxEVT_MENU_HIGHLIGHT, [this](wxMenuEvent& e) {
        e.Skip();
        const auto it = m_menuCommands.find(e.GetMenuId());
        MarkFieldsOf(it != m_menuCommands.end() ? FindCommand(it->second) : nullptr);
    });
    Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& e) {
        e.Skip();
        MarkFieldsOf(nullptr);
    });
    m_panel->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent&) { ShowWindowMenu(); });
    SetClientSize(DuToPixels(kMainWidthDu, kMainHeightDu));
}

void CVantelDlg::OnInitDialog() {
    Centre();
    m_console->LoadHistories();
    for (int n = 1; n <= kFieldCount; ++n) {
        const FieldHistory& h = m_console->Field(n);
        FieldControl(n).ShowHistory(h.items, h.selection, h.text);
    }
    m_console->Start(m_hwnd);
    StartWatch();
    if (m_fields[0] != nullptr) m_fields[0]->SetFocus();
}

int CVantelDlg::DoModal() {
    OnInitDialog();
    Show();
    Raise();
    StartListening();
    wxGUIEventLoop loop;
    m_loop = &loop;
    loop.Run();
    m_loop = nullptr;
    StopListening();
    SaveAndDestroy();
    return m_result;
}

// The listener's thread only queues: the command runs on this thread, in its turn.
void CVantelDlg::StartListening() {
    const HWND hwnd = m_hwnd;
    const UINT msg = CommandMessage();
    auto listener = std::make_unique<remote::CommandListener>();
    std::string error;
    const bool listening = listener->Start(
        [hwnd, msg](int id) { return FindCommand(id) != nullptr && PostMessageW(hwnd, msg, static_cast<WPARAM>(id), 0); },
        error);
    if (listening) {
        m_listener = std::move(listener);
    } else {
        // The console works without it; only the commands from outside are missing.
        std::fprintf(stderr, "vantel: not listening for commands: %s\n", error.c_str());
    }
}

void CVantelDlg::StopListening() { m_listener.reset(); }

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
    if (m_player) m_player->PutHistoriesBack();
    const bool saved = m_console->SaveHistories();
    const std::wstring reason = saved ? std::wstring() : StoreFailure();
    std::wstring note(saved ? kSavedNote : kNotSavedNote);
    if (!saved) note += L": " + reason;
    if (!m_endSignal.empty()) note += L" (" + m_endSignal + L")";
    m_console->End(note);
    if (!saved) {
        std::fprintf(stderr, "vantel: histories not saved: %s\n", reg::LastError().c_str());
        // A close by signal may come from a session that is ending: nobody to press OK.
        if (m_endSignal.empty()) {
            MessageBox(Tr(L"Die Histories der Parameterfelder konnten nicht gespeichert werden; die Eingaben "
                          "dieser Sitzung gehen verloren.\n\n") +
                       reason);
        }
    }
    // After the histories, whose failure the box above names; this one is a convenience.
    if (!m_chosen.empty() && !SavePaletteRecent(*m_appPair, Palette().Recent())) {
        std::fprintf(stderr, "vantel: the palette's last used commands could not be saved: %s\n", reg::LastError().c_str());
    }
    Hide();
}

FieldTexts CVantelDlg::ReadFields() {
    FieldTexts texts;
    for (int n = 1; n <= kFieldCount; ++n) texts[n - 1] = FieldControl(n).GetValue().ToStdWstring();
    return texts;
}

void CVantelDlg::MessageBox(const std::wstring& text) {
    CMessageBox box(this, text);
    box.ShowModal();
}

int CVantelDlg::RunQuestion(const std::wstring& question, const AnswerCaptions& captions) {
    // A replay's queued answer ends the question without showing it, as vantel-batch does.
    std::optional<int> code = m_player ? m_player->TakeAnswer() : std::nullopt;
    if (!code) {
        CQuestDlg dlg(this);
        dlg.m_question = question;
        dlg.m_captions = captions;
        code = dlg.DoModal();
    }
    if (m_recorder && (*code < kFirstAnswerCode || *code > kFirstAnswerCode + 2)) m_recorder->QuestionClosed();
    return *code;
}

void CVantelDlg::Pause(unsigned ms) { wxMilliSleep(ms); }

bool CVantelDlg::ShowStream(const std::wstring& source, const std::wstring& text) {
    return m_streams->Show(source, text);
}

void CVantelDlg::ShowProgress(const std::wstring& text) {
    m_lastOutcome = text;
    UpdateStatusLine();
}

void CVantelDlg::OnFieldLeft(CMyComboBox& control) {
    for (int n = 1; n <= kFieldCount; ++n) {
        if (m_fields[n - 1] != &control) continue;
        FieldHistory& h = m_console->Field(n);
        h.text = control.GetValue().ToStdWstring();
        h.selection = control.HistorySelection();
        // The list may have been changed by nobody but us; keep the control's entries.
        h.LeaveField();
        control.ShowHistory(h.items, h.selection, h.text);
        return;
    }
}

int CVantelDlg::MenuIdOf(int commandId) const {
    for (const auto& [menuId, command] : m_menuCommands) {
        if (command == commandId) return menuId;
    }
    return wxID_NONE;
}

void CVantelDlg::OnCommand(wxCommandEvent& e) {
    int id = e.GetId();
    if (e.GetEventType() == wxEVT_MENU) {
        const auto it = m_menuCommands.find(id);
        if (it == m_menuCommands.end()) {
            e.Skip();
            return;
        }
        id = it->second;
    }
    if (!m_console->Command(id)) e.Skip();
}

void CVantelDlg::RunAsChosen(int id) {
    const CommandRow* row = FindCommand(id);
    if (row == nullptr) return;
    if (row->kind == RowKind::Hidden) {
        PostMessageW(m_hwnd, CommandMessage(), static_cast<WPARAM>(id), 0);
        return;
    }
    const bool button = row->kind == RowKind::Button;
    wxCommandEvent e(button ? wxEVT_BUTTON : wxEVT_MENU, button ? id : MenuIdOf(id));
    e.SetEventObject(button ? FindWindow(id) : this);
    ProcessWindowEvent(e);
}

void CVantelDlg::OnPosted(wxThreadEvent& e) {
    const auto posted = e.GetPayload<Posted>();
    if (posted.msg == CommandMessage()) {
        // Checked again here: only ids the dialog handles run, whoever posted them, and
        // only while the dialog runs.
        const int id = static_cast<int>(posted.wParam);
        if (m_loop != nullptr && !m_console->Closing() && posted.wParam <= 0xFFFF && FindCommand(id) != nullptr) {
            m_console->Command(id);
        }
        return;
    }
    if (posted.msg == LinkStateMessage() && m_linkStates) {
        std::deque<LinkStateQueue::Change> changes;
        {
            std::lock_guard lock(m_linkStates->mutex);
            changes.swap(m_linkStates->changes);
        }
        for (const auto& change : changes) {
            SetLinkDescription(change.status, change.report.connected);
            m_console->LinkChanged(change.report);
        }
        return;
    }
    if (posted.msg == CloseRequestMessage()) {
        const char* name = posted.wParam != 0 ? sigabbrev_np(static_cast<int>(posted.wParam)) : nullptr;
        if (name != nullptr && m_endSignal.empty()) m_endSignal = L"SIG" + FromUtf8(name);
        OnSysCommand(kScClose);
        return;
    }
    m_console->OnMessage(posted.msg, posted.wParam, posted.lParam);
}

void CVantelDlg::OnClose(wxCloseEvent& e) {
    if (e.CanVeto()) e.Veto();
    OnSysCommand(kScClose);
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
    if (MoveFocusByTemplate(*m_panel, MainDialogControls(), e)) return;
    e.Skip();
}

// The journal's observers on the dialog's side: the session's file and the status line. The
// option "Meldungen nur im Protokoll" is read here, before the console starts.
void CVantelDlg::StartJournal() {
    m_optionsPair = std::make_unique<CRegPair>(*m_appPair, L"Options", false);
    std::wstring journalOnly;
    if (m_optionsPair->GetValue(L"JournalOnly", journalOnly)) m_console->SetJournalOnly(journalOnly == L"1");

    if (JournalFileWanted()) {
        m_journalFile = std::make_unique<JournalFile>();
        std::string error;
        if (!m_journalFile->OpenSession(DefaultJournalFolder(), {}, error)) JournalFileFailed(DefaultJournalFolder(), error);
    }
    m_journalToken = m_console->GetJournal().Subscribe([this](const JournalEntry& e) { OnJournalEntry(e); });

    wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'J', kJournalWindowCommand},
                                 {wxACCEL_CTRL, 'B', kWatchWindowCommand},
                                 {wxACCEL_CTRL, 'K', kPaletteCommand}};
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
    // Also sent by an open box when Ctrl+J or Ctrl+B is pressed in it.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ShowJournalWindow(); }, kJournalWindowCommand);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ShowWatchWindow(); }, kWatchWindowCommand);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ShowPalette(); }, kPaletteCommand);
    std::wstring progressInStatus;
    if (m_optionsPair->GetValue(L"ProgressInStatus", progressInStatus)) m_console->SetProgressInStatus(progressInStatus == L"1");
}

void CVantelDlg::OnJournalEntry(const JournalEntry& e) {
    if (m_journalFile && !m_journalFile->Write(e)) JournalFileFailed(m_journalFile->Path(), m_journalFile->Error());
    if (e.kind == JournalKind::Field) m_fieldNote = e.text;
    if (e.kind == JournalKind::NotStarted) m_lastOutcome = TrPath(e.path) + L" " + e.text;
    if (e.kind == JournalKind::Box || e.kind == JournalKind::Busy || e.kind == JournalKind::Diverted) {
        m_lastOutcome = e.StatusOutcome();
    }
    // A flood of entries updates the line once per batch.
    if (!m_statusTimer.IsRunning()) m_statusTimer.StartOnce(kStatusDelayMs);
}

// Said in the status line for as long as the console runs, and once in a box.
void CVantelDlg::JournalFileFailed(const std::string& path, const std::string& error) {
    const bool diskFull = m_journalFile && m_journalFile->DiskFull();
    m_journalFile.reset();
    std::fprintf(stderr, "vantel: journal file: %s\n", error.c_str());
    wxStatusBar* bar = GetStatusBar();
    bar->SetFieldsCount(4);
    SetLinkDescription(m_linkText, m_linkUp);
    const std::wstring text = Tr(L"Protokolldatei: ") + FileFailure(path, diskFull);
    bar->SetStatusText(text, kJournalFileField);
    CallAfter([this, text] {
        MessageBox(Tr(L"Die Protokolldatei kann nicht geschrieben werden; das Protokoll steht nur im Fenster "
                      "\"Protokoll\".\n\n") +
                   text);
    });
}

void CVantelDlg::CommandRan(const CommandRow& row) {
    ShowFieldUses(row);
    m_fieldNote.clear();
    // What a script runs is not the user's choice.
    if (!ScriptRunning()) {
        // Only the latest count: the palette keeps no more of them.
        m_chosen.push_back(row.id);
        if (m_chosen.size() > 2 * kPaletteRecentLimit) m_chosen.erase(m_chosen.begin(), m_chosen.end() - kPaletteRecentLimit);
        if (m_palette) m_palette->Used(row.id);
    }
}

// Each field says what it fed last; a field the command did not read keeps its tip.
void CVantelDlg::ShowFieldUses(const CommandRow& row) {
    const std::wstring title = hint::Title(row, hint::WindowLang());
    for (int n = 1; n <= kFieldCount; ++n) {
        const std::wstring use = hint::FieldUse(row, n, hint::WindowLang());
        if (!use.empty() && m_fields[n - 1] != nullptr) m_fields[n - 1]->SetToolTip(title + L": " + use);
    }
}

// A command's fields are easily forgotten while choosing it: the ones it reads are tinted and
// named in their free end, left of the arrow; the others are dimmed but stay usable.
void CVantelDlg::MarkFieldsOf(const CommandRow* row) {
    if (row == m_marked) return;
    m_marked = row;
    std::array<std::wstring, kFieldCount> names;
    if (row != nullptr) {
        for (const FieldRead& read : FieldsRead(*row)) names[read.field - 1] = std::to_wstring(read.field) + L" " + read.name;
    }
    for (int n = 0; n < kFieldCount; ++n) {
        CMyComboBox* field = m_fields[n];
        wxStaticText* mark = m_fieldMarks[n];
        if (field == nullptr || mark == nullptr) continue;
        const bool read = !names[n].empty();
        field->SetBackgroundColour(row == nullptr ? wxNullColour : read ? kMarkedField : kDimmedField);
        field->SetForegroundColour(row == nullptr || read ? wxNullColour : kDimmedText);
        field->Refresh();
        if (!read) {
            mark->Hide();
            continue;
        }
        mark->SetLabel(names[n]);
        const wxRect r = field->GetRect();
        const wxSize text = mark->GetTextExtent(names[n]);
        const int pad = FromDIP(3);
        // The drop-down button is about as wide as the field is high.
        const int right = r.GetRight() - r.height - pad;
        const int width = std::min(text.x + 2 * pad, r.width / 2);
        mark->SetSize(right - width, r.y + (r.height - text.y) / 2, width, text.y);
        mark->Show();
        mark->Raise();
    }
}

// While a menu is open its hint takes the whole line; closing it brings the fields back.
void CVantelDlg::DoGiveHelp(const wxString& text, bool show) {
    wxStatusBar* bar = GetStatusBar();
    if (bar == nullptr) return wxFrame::DoGiveHelp(text, show);
    if (!show) {
        m_showingHelp = false;
        wxFrame::DoGiveHelp(text, show);
        SetLinkDescription(m_linkText, m_linkUp);
        UpdateStatusLine();
        return;
    }
    if (!m_showingHelp) {
        m_showingHelp = true;
        std::vector<int> widths(static_cast<std::size_t>(bar->GetFieldsCount()), 0);
        widths[kOutcomeField] = -1;
        bar->SetStatusWidths(static_cast<int>(widths.size()), widths.data());
    }
    wxRect pane;
    bar->GetFieldRect(kOutcomeField, pane);
    wxClientDC dc(bar);
    dc.SetFont(bar->GetFont());
    const int room = pane.width - bar->FromDIP(8);
    wxFrame::DoGiveHelp(room > 0 ? wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, room) : text, show);
}

wxStatusBar* CVantelDlg::OnCreateStatusBar(int number, long style, wxWindowID id, const wxString&) {
    auto* line = new StatusLine(this, id, style, kStatusLineName, kStatusFieldNames);
    line->SetFieldsCount(number);
    return line;
}

void CVantelDlg::BuildStatusLine() {
    m_statusTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { UpdateStatusLine(); }, m_statusTimer.GetId());
    CreateStatusBar(3);
    // The highlighted menu item's hint replaces the last outcome while its menu is open.
    SetStatusBarPane(kOutcomeField);
    SetLinkDescription(m_linkText, m_linkUp);
    UpdateStatusLine();
    // The control layout keeps its size in dialog units; the frame grows by the line.
    SetClientSize(DuToPixels(kMainWidthDu, kMainHeightDu));
}

void CVantelDlg::SetLinkDescription(const std::wstring& text, bool connected) {
    m_linkText = text;
    m_linkUp = connected;
    wxStatusBar* bar = GetStatusBar();
    if (bar == nullptr) return;
    // Without its controller the whole line is red: every command fails until it is back.
    bar->SetForegroundColour(connected ? wxNullColour : wxColour(0xC0, 0, 0));
    bar->Refresh();
    const int pad = bar->FromDIP(16);
    const int linkWidth =
        std::max(bar->GetTextExtent(text).x, bar->GetTextExtent(fmt::format(fmt::runtime(Tr(kSimulatedLink)), 20)).x);
    const int widths[] = {linkWidth + pad, bar->GetTextExtent(fmt::format(fmt::runtime(Tr(kPendingFormat)), 0)).x + pad, -1, -3};
    bar->SetStatusWidths(bar->GetFieldsCount(), widths);
    bar->SetStatusText(text, kLinkField);
}

void CVantelDlg::ShowSimulatedLink() {
    m_simulatedLink = true;
    SetLinkDescription(fmt::format(fmt::runtime(Tr(kSimulatedLink)), link::DefaultLatencyMs()));
}

void CVantelDlg::Relabel() {
    wxMenuBar* old = GetMenuBar();
    SetMenuBar(BuildMenuBar());
    delete old;
    for (const auto& [box, german] : m_groupBoxes) box->SetLabel(Tr(german));
    for (const auto& [button, row] : m_commandButtons) button->SetToolTip(hint::Full(*row, hint::WindowLang()));
    for (const auto& [id, name] : PanelButtonNames()) {
        if (wxWindow* button = FindWindow(id)) a11y::SetName(*button, name);
    }
    if (auto* line = dynamic_cast<StatusLine*>(GetStatusBar())) line->Rename();
    if (m_simulatedLink) ShowSimulatedLink();
    // The journal and watch windows are made in one language: an open one comes back in the
    // other where it stood, showing the same journal and watch.
    const auto remake = [](auto*& window, auto show) {
        if (window == nullptr) return;
        const bool shown = window->IsShown();
        window->Detach();
        window->Destroy();
        window = nullptr;
        if (shown) show();
    };
    remake(m_journalWnd, [this] { ShowJournalWindow(); });
    remake(m_watchWnd, [this] { ShowWatchWindow(); });
    // Its places and hints are made once, in the language of the time; the last used come back.
    if (m_palette) SavePaletteRecent(*m_appPair, m_palette->Recent());
    m_palette.reset();
    UpdateScriptStatus();
    UpdateStatusLine();
}

void CVantelDlg::FollowLink(remote::RemoteLink& link) {
    if (!m_linkStates) m_linkStates = std::make_shared<LinkStateQueue>();
    // The observer runs on the link's thread and holds the queue, not the dialog: a post to
    // a window that is gone is dropped.
    const remote::Endpoint endpoint = link.Where();
    const remote::LinkStatus now =
        link.SetObserver([queue = m_linkStates, hwnd = m_hwnd, endpoint](const remote::LinkStatus& status) {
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

void CVantelDlg::UpdateStatusLine() {
    wxStatusBar* bar = GetStatusBar();
    const wxString pending = fmt::format(fmt::runtime(Tr(kPendingFormat)), m_console->PendingJobs().size());
    if (bar->GetStatusText(kPendingField) != pending) bar->SetStatusText(pending, kPendingField);
    std::wstring outcome = m_lastOutcome;
    // Said before the outcome, which it may explain ("No line '50'").
    if (!m_fieldNote.empty()) outcome = m_fieldNote + (outcome.empty() ? L"" : L" \u2014 " + outcome);
    if (!m_scriptStatus.empty()) outcome = m_scriptStatus + (outcome.empty() ? L"" : L" \u2014 " + outcome);
    // While a menu is open, its item's hint holds the field.
    if (!m_showingHelp && bar->GetStatusText(kOutcomeField) != outcome) bar->SetStatusText(outcome, kOutcomeField);
}

}  // namespace vantel
