// The window menu of the console (Alt+Space): minimise and close, the journal window and
// its option, the command palette, recording the user's actions as a script and replaying
// one, the about box.
#include "dialog/vantel_dlg.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include <fmt/xchar.h>
#include <wx/aboutdlg.h>
#include <wx/filedlg.h>
#include <wx/menu.h>

#include "dialog/journal_wnd.h"
#include "dialog/layout.h"
#include "dialog/my_combo.h"
#include "dialog/message_box.h"
#include "dialog/modal_dialog.h"
#include "dialog/palette_wnd.h"
#include "dialog/reasons.h"
#include "dialog/script_player.h"
#include "dialog/watch_wnd.h"
#include "commands/catalogue.h"
#include "commands/palette.h"
#include "jobs/history.h"
#include "jobs/recorder.h"
#include "link/script_value.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/translate.h"
#include "platform/version.h"

namespace vantel {
namespace {

constexpr wchar_t kAppName[] = L"Vantel";
constexpr int kWindowMenuBase = 19000;
constexpr int kJournalOnlyItem = kWindowMenuBase + 10;
constexpr int kProgressItem = kWindowMenuBase + 13;
constexpr int kRecordItem = kWindowMenuBase + 11;
constexpr int kReplayItem = kWindowMenuBase + 12;
constexpr int kLanguageItem = kWindowMenuBase + 14;
constexpr std::wstring_view kScriptWildcard = TrMark(L"Vantel-Skripte (*.vbs)|*.vbs|Alle Dateien (*)|*");

std::wstring FileName(const std::string& path) { return FromUtf8(std::filesystem::path(path).filename().string()); }

std::wstring LocalDate() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return FromUtf8(text);
}

}  // namespace

std::unique_ptr<wxMenu> CVantelDlg::MakeWindowMenu() const {
    auto menu = std::make_unique<wxMenu>();
    menu->Append(kWindowMenuBase + 0, Tr(L"Mi&nimieren"));
    menu->Append(kWindowMenuBase + 1, Tr(L"&Schließen\tAlt+F4"));
    menu->AppendSeparator();
    menu->Append(kJournalWindowCommand, Tr(L"&Protokoll...\tCtrl+J"));
    menu->Append(kWatchWindowCommand, Tr(L"&Beobachten...\tCtrl+B"));
    menu->Append(kPaletteCommand, Tr(L"Befehl s&uchen...\tCtrl+K"));
    menu->AppendSeparator();
    menu->AppendCheckItem(kJournalOnlyItem, Tr(L"&Meldungen nur im Protokoll"))->Check(m_console->JournalOnly());
    menu->AppendCheckItem(kProgressItem, Tr(L"&Fortschritt nur in der Statuszeile"))->Check(m_console->ProgressInStatus());
    menu->AppendSeparator();
    menu->Append(kRecordItem, Recording() ? Tr(L"&Aufzeichnung beenden") : Tr(L"&Aufzeichnen..."));
    menu->Append(kReplayItem, ScriptRunning() ? Tr(L"Skript an&halten") : Tr(L"Skript aus&führen..."));
    menu->AppendSeparator();
    // Not translated: it is how a reader of either language finds the other.
    menu->AppendCheckItem(kLanguageItem, L"Sprache: &English")->Check(CurrentLanguage() == Language::English);
    menu->AppendSeparator();
    menu->Append(kWindowMenuBase + 2, Tr(kAboutText));
    return menu;
}

void CVantelDlg::ShowWindowMenu() {
    const int commands[] = {kScMinimize, kScClose, kAboutCommand};
    const std::unique_ptr<wxMenu> menu = MakeWindowMenu();
    const int chosen = GetPopupMenuSelectionFromUser(*menu);
    if (chosen == kJournalWindowCommand) {
        ShowJournalWindow();
    } else if (chosen == kWatchWindowCommand) {
        ShowWatchWindow();
    } else if (chosen == kPaletteCommand) {
        ShowPalette();
    } else if (chosen == kJournalOnlyItem) {
        SetJournalOnly(!m_console->JournalOnly());
    } else if (chosen == kProgressItem) {
        SetProgressInStatus(!m_console->ProgressInStatus());
    } else if (chosen == kLanguageItem) {
        SetLanguage(CurrentLanguage() == Language::English ? Language::German : Language::English);
    } else if (chosen == kRecordItem) {
        if (Recording()) {
            StopRecording();
        } else {
            wxFileDialog dlg(this, Tr(L"Aufzeichnen in"), wxString(), Tr(L"aufzeichnung.vbs"), Tr(kScriptWildcard),
                             wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
            if (dlg.ShowModal() == wxID_OK) StartRecording(dlg.GetPath().utf8_string());
        }
    } else if (chosen == kReplayItem) {
        if (ScriptRunning()) {
            StopScript();
        } else {
            wxFileDialog dlg(this, Tr(L"Skript ausführen"), wxString(), wxString(), Tr(kScriptWildcard),
                             wxFD_OPEN | wxFD_FILE_MUST_EXIST);
            if (dlg.ShowModal() == wxID_OK) RunScript(dlg.GetPath().utf8_string());
        }
    } else if (chosen >= kWindowMenuBase && chosen < kWindowMenuBase + 3) {
        OnSysCommand(commands[chosen - kWindowMenuBase]);
    }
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
        case kAboutCommand: {
            std::wstring name, version;
            ReadVersionInfo(name, version);
            wxAboutDialogInfo info;
            info.SetName(name.empty() ? wxString(kAppName) : wxString(name));
            info.SetVersion(version);
            info.SetDescription(Tr(L"Testkonsole für den Link zum Controller"));
            info.SetIcon(GetIcons().GetIcon(wxSize(32, 32), wxIconBundle::FALLBACK_NEAREST_LARGER));
            wxAboutBox(info, this);
            break;
        }
        default: break;
    }
}

void CVantelDlg::ShowJournalWindow() {
    if (m_journalWnd == nullptr) {
        m_journalWnd = new CJournalWnd(*m_console, *m_appPair);
        m_journalWnd->SetIcons(GetIcons());
    }
    m_journalWnd->Present();
}

void CVantelDlg::ShowWatchWindow() {
    if (m_watchWnd == nullptr) {
        m_watchWnd = new CWatchWnd(*m_console, *m_appPair, [this](int n) { return FieldControl(n).GetValue().ToStdWstring(); });
        m_watchWnd->SetIcons(GetIcons());
    }
    m_watchWnd->Present();
}

CommandPalette& CVantelDlg::Palette() {
    if (!m_palette) {
        m_palette = std::make_unique<CommandPalette>(Catalogue());
        m_palette->SetRecent(LoadPaletteRecent(*m_appPair));
        for (const int id : m_chosen) m_palette->Used(id);
    }
    return *m_palette;
}

void CVantelDlg::ShowPalette() {
    if (CModalDialog::OpenCount() > 0 || m_console->Closing()) return;
    CPaletteWnd palette(this, Palette());
    const int id = palette.Choose();
    // A close of the console ends the palette too; then nothing runs.
    if (id == 0 || m_console->Closing()) return;
    m_palette->Used(id);
    if (!SavePaletteRecent(*m_appPair, m_palette->Recent()) && !m_paletteSaveSaid) {
        // Said once: the palette goes on, only its order will not come back.
        m_paletteSaveSaid = true;
        std::fprintf(stderr, "vantel: the palette's last used commands could not be saved: %s\n", reg::LastError().c_str());
        m_lastOutcome = Tr(L"Zuletzt benutzte Befehle nicht gespeichert: ") + StoreFailure();
        UpdateStatusLine();
    }
    RunAsChosen(id);
}

void CVantelDlg::SetProgressInStatus(bool on) {
    m_console->SetProgressInStatus(on);
    if (!m_optionsPair->SetValue(L"ProgressInStatus", on ? L"1" : L"0")) {
        MessageBox(Tr(L"Die Einstellung \"Fortschritt nur in der Statuszeile\" konnte nicht gespeichert werden; "
                      "sie gilt nur bis zum Ende dieser Sitzung."));
    }
}

// The list comes back with the console; with it empty the console sends nothing of its own.
void CVantelDlg::StartWatch() {
    m_watchTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { KickWatchTimer(); }, m_watchTimer.GetId());
    m_watchToken = m_console->GetWatch().Subscribe([this](const WatchChange& c) { OnWatchChange(c); });
    m_loadingWatch = true;
    for (const std::wstring& source : LoadWatchList(*m_appPair)) {
        std::wstring error;
        if (!m_console->GetWatch().Add(source, Watch::kDefaultPeriodMs, error)) {
            std::fprintf(stderr, "vantel: watch list: %s\n", link::EscapeBytes(ToUtf8(error), link::Escape::Controls).c_str());
        }
    }
    m_loadingWatch = false;
    KickWatchTimer();
}

void CVantelDlg::OnWatchChange(const WatchChange& c) {
    if (c.what == WatchChange::What::Feed) KickWatchTimer();
    if (m_loadingWatch || (c.what != WatchChange::What::Added && c.what != WatchChange::What::Removed)) return;
    std::vector<std::wstring> sources;
    for (const Watch::Entry& e : m_console->GetWatch().Entries()) sources.push_back(e.written);
    if (!SaveWatchList(*m_appPair, sources) && !m_watchSaveSaid) {
        // Said once: the watch goes on, only its list will not come back.
        m_watchSaveSaid = true;
        std::fprintf(stderr, "vantel: the watch list could not be saved: %s\n", reg::LastError().c_str());
        m_lastOutcome = Tr(L"Beobachtungsliste nicht gespeichert: ") + StoreFailure();
        UpdateStatusLine();
    }
}

// Polls are due on the console's clock; the timer wakes for the next one only.
void CVantelDlg::KickWatchTimer() {
    const auto next = m_console->TickWatch();
    if (!next) return m_watchTimer.Stop();
    const auto wait = std::clamp<std::int64_t>(*next - m_console->NowMs(), 5, Watch::kMaxPeriodMs);
    m_watchTimer.StartOnce(static_cast<int>(wait));
}

void CVantelDlg::SetJournalOnly(bool on) {
    m_console->SetJournalOnly(on);
    if (!m_optionsPair->SetValue(L"JournalOnly", on ? L"1" : L"0")) {
        MessageBox(Tr(L"Die Einstellung \"Meldungen nur im Protokoll\" konnte nicht gespeichert werden; "
                      "sie gilt nur bis zum Ende dieser Sitzung."));
    }
}

void CVantelDlg::SetLanguage(Language language) {
    std::string error;
    if (!UseLanguage(language, OwnCataloguePath(), error)) {
        std::fprintf(stderr, "vantel: English is not available: %s\n", link::EscapeBytes(error, link::Escape::Controls).c_str());
        MessageBox(L"Englisch ist nicht verf\u00fcgbar; die Konsole bleibt deutsch.\n\n" + FromUtf8(error));
        return;
    }
    Relabel();
    // A store that cannot be written costs only the next start's choice.
    if (!m_optionsPair->SetValue(L"Language", std::wstring(LanguageCode(language)))) {
        MessageBox(Tr(L"Die Einstellung \"Sprache\" konnte nicht gespeichert werden; "
                      "sie gilt nur bis zum Ende dieser Sitzung."));
    }
}

bool CVantelDlg::StartRecording(const std::string& path) {
    if (Recording()) return false;
    // Tried at once, so that a file that cannot be written is said before anything is done;
    // the file itself is made only when there is a recording to put in it.
    std::string error;
    if (!CanWriteFile(path, error)) {
        MessageBox(Tr(L"Die Aufzeichnung kann nicht beginnen: die Datei kann nicht geschrieben werden.\n\n") +
                   FromUtf8(error));
        return false;
    }
    const auto steadyMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    CConsole& console = *m_console;
    m_recorder = std::make_unique<Recorder>(
        [&console] {
            return console.Link().Backend().JobsInFlight() == 0 && console.QueuedNotifications() == 0 &&
                   console.AwaitedJobs().empty();
        },
        steadyMs, console.Rows());
    std::wstring name, version;
    ReadVersionInfo(name, version);
    m_recorder->Begin(version.empty() ? L"(without version block)" : version, LocalDate());
    m_recordPath = path;
    m_console->ScriptNote(Tr(L"Aufzeichnung begonnen: ") + FromUtf8(path));
    m_recorderToken = m_console->GetJournal().Subscribe([this](const JournalEntry& e) {
        if (m_recorder) m_recorder->Observe(e);
    });
    UpdateScriptStatus();
    return true;
}

bool CVantelDlg::StopRecording(bool closing) {
    if (!Recording()) return false;
    const std::string text = m_recorder->Finish(closing);
    const std::size_t lines = m_recorder->Lines().size();
    m_console->GetJournal().Unsubscribe(m_recorderToken);
    m_recorder.reset();
    UpdateScriptStatus();
    // The recording is kept here until it is written somewhere or the user lets it go.
    std::string path = m_recordPath, error;
    while (!WriteTextFile(path, text, error)) {
        m_console->ScriptNote(Tr(L"Aufzeichnung nicht gespeichert: ") + FromUtf8(error));
        std::fprintf(stderr, "vantel: recording not saved: %s\n", link::EscapeBytes(error, link::Escape::Controls).c_str());
        // A close by signal may come from a session that is ending: nobody to ask.
        if (!m_endSignal.empty()) return SaveUnsavedRecording(text);
        CMessageBox box(this, Tr(L"Die Aufzeichnung konnte nicht gespeichert werden.\n\n") + FromUtf8(error),
                        {Tr(L"Andere Datei..."), Tr(L"Verwerfen")});
        const int choice = box.ShowModal();
        if (choice == CMessageBox::kChoice + 1) {
            m_console->ScriptNote(Tr(L"Aufzeichnung verworfen"));
            return false;
        }
        // Closed without a choice (or by the console's close): nothing is lost.
        if (choice != CMessageBox::kChoice) return SaveUnsavedRecording(text);
        wxFileDialog dlg(this, Tr(L"Aufzeichnung speichern in"), wxString(), FileName(path), Tr(kScriptWildcard),
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dlg.ShowModal() == wxID_OK) path = dlg.GetPath().utf8_string();
    }
    m_console->ScriptNote(fmt::format(fmt::runtime(Tr(L"Aufzeichnung beendet: {} ({} Zeilen)")), FromUtf8(path), lines));
    return true;
}

bool CVantelDlg::SaveUnsavedRecording(const std::string& text) {
    std::string path, error;
    if (!WriteUnsavedRecording(text, path, error)) {
        m_console->ScriptNote(Tr(L"Aufzeichnung verloren: ") + FromUtf8(error));
        std::fprintf(stderr, "vantel: recording lost: %s\n", link::EscapeBytes(error, link::Escape::Controls).c_str());
        if (m_endSignal.empty()) MessageBox(Tr(L"Die Aufzeichnung ging verloren.\n\n") + FromUtf8(error));
        return false;
    }
    m_console->ScriptNote(Tr(L"Aufzeichnung gespeichert in ") + FromUtf8(path));
    std::fprintf(stderr, "vantel: recording saved to %s instead\n", link::EscapeBytes(path, link::Escape::Controls).c_str());
    if (m_endSignal.empty()) MessageBox(Tr(L"Die Aufzeichnung wurde stattdessen gespeichert in\n") + FromUtf8(path));
    return false;
}

bool CVantelDlg::ScriptRunning() const { return m_player && m_player->Running(); }

bool CVantelDlg::RunScript(const std::string& path) {
    if (ScriptRunning()) return false;
    auto player = std::make_unique<CScriptPlayer>(*this);
    std::wstring error;
    if (!player->Load(path, error)) {
        m_console->ScriptNote(Tr(L"Skript nicht ausgeführt: ") + error);
        MessageBox(fmt::format(fmt::runtime(Tr(L"Das Skript {} wird nicht ausgeführt.\n\n{}")), FileName(path), error));
        return false;
    }
    m_player = std::move(player);
    m_scriptPath = path;
    m_player->onStep = [this] { UpdateScriptStatus(); };
    m_player->onEnd = [this](bool stopped) {
        const std::wstring failure = m_player->Failure();
        if (!failure.empty()) {
            m_console->ScriptNote(Tr(L"Skript abgebrochen: ") + FromUtf8(m_scriptPath) + L": " + failure);
        } else {
            m_console->ScriptNote((stopped ? Tr(L"Skript angehalten in Zeile ") + std::to_wstring(m_player->LineNumber())
                                           : Tr(L"Skript beendet")) +
                                  L": " + FromUtf8(m_scriptPath));
        }
        // The player is in its own call now; it goes once that has returned.
        CallAfter([this, failure, name = FileName(m_scriptPath)] {
            if (m_player && !m_player->Running()) m_player.reset();
            UpdateScriptStatus();
            if (!failure.empty()) MessageBox(fmt::format(fmt::runtime(Tr(L"Das Skript {} wurde abgebrochen.\n\n{}")), name, failure));
        });
        UpdateScriptStatus();
    };
    m_console->ScriptNote(Tr(L"Skript gestartet: ") + FromUtf8(path));
    m_player->Start();
    UpdateScriptStatus();
    return true;
}

void CVantelDlg::StopScript() {
    if (ScriptRunning()) m_player->Stop();
}

void CVantelDlg::UpdateScriptStatus() {
    std::wstring status;
    if (Recording()) status = Tr(L"Aufzeichnung l\u00e4uft: ") + FileName(m_recordPath);
    if (ScriptRunning()) {
        if (!status.empty()) status += L"; ";
        status += Tr(L"Skript l\u00e4uft: ") + FileName(m_scriptPath) + Tr(L", Zeile ") +
                  std::to_wstring(m_player->LineNumber());
    }
    m_scriptStatus = status;
    UpdateStatusLine();
}

}  // namespace vantel
