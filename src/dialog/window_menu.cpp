/*
 * Builds and runs the console's window menu. Start hands the options kept under the application
 * pair's child "Options" to the console and binds the keys for the side windows. Make builds a new
 * menu on each call, so its check marks and the record and replay labels follow the console,
 * recorder and language as they are at that moment. Show pops that menu up and carries out the
 * chosen id. Each option setter changes the console first and stores the value afterwards, so a
 * store that fails loses only the choice for the next start.
 */
#include "dialog/window_menu.h"

#include <cstdio>
#include <string>

#include <wx/aboutdlg.h>
#include <wx/accel.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "dialog/layout.h"
#include "dialog/record_replay.h"
#include "dialog/side_windows.h"
#include "jobs/console.h"
#include "link/script_value.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/version.h"

namespace vantel {
namespace {

constexpr wchar_t kAppName[] = L"Vantel";
// The side-window items reuse kJournalWindowCommand, kWatchWindowCommand and kPaletteCommand
// rather than ids from this block, so the accelerators, the bindings and the popup share one id
// for each window.
constexpr int kWindowMenuBase = 19000;
constexpr int kMinimizeItem = kWindowMenuBase + 0;
constexpr int kCloseItem = kWindowMenuBase + 1;
constexpr int kAboutItem = kWindowMenuBase + 2;
constexpr int kJournalOnlyItem = kWindowMenuBase + 10;
constexpr int kRecordItem = kWindowMenuBase + 11;
constexpr int kReplayItem = kWindowMenuBase + 12;
constexpr int kProgressItem = kWindowMenuBase + 13;
constexpr int kLanguageItem = kWindowMenuBase + 14;

}  // namespace

// The menu owns m_options, the "Options" child of appPair, from which Start reads and into which
// Keep writes.
WindowMenu::WindowMenu(wxFrame& frame, ISurface& boxes, CConsole& console, CRegPair& appPair, SideWindows& side,
                       RecordReplay& scripts, std::function<void()> relabel, std::function<void()> close)
    : m_frame(frame), m_boxes(boxes), m_console(console), m_side(side), m_scripts(scripts),
      m_options(std::make_unique<CRegPair>(appPair, L"Options", false)), m_relabel(std::move(relabel)),
      m_close(std::move(close)) {}

WindowMenu::~WindowMenu() = default;

void WindowMenu::Start() {
    std::wstring journalOnly;
    // A missing value leaves the console's own setting; any stored text other than "1" counts as
    // off.
    if (m_options->GetValue(L"JournalOnly", journalOnly)) m_console.SetJournalOnly(journalOnly == L"1");

    wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'J', kJournalWindowCommand},
                                 {wxACCEL_CTRL, 'B', kWatchWindowCommand},
                                 {wxACCEL_CTRL, 'K', kPaletteCommand}};
    // The frame's accelerator table is replaced by one holding only these three keys.
    m_frame.SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
    // Also sent by an open box when Ctrl+J or Ctrl+B is pressed in it.
    m_frame.Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_side.ShowJournal(); }, kJournalWindowCommand);
    m_frame.Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_side.ShowWatch(); }, kWatchWindowCommand);
    m_frame.Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_side.ShowPalette(); }, kPaletteCommand);
    std::wstring progressInStatus;
    if (m_options->GetValue(L"ProgressInStatus", progressInStatus)) m_console.SetProgressInStatus(progressInStatus == L"1");
}

// The caller owns the returned menu; Show keeps it only until the choice is made.
std::unique_ptr<wxMenu> WindowMenu::Make() const {
    auto menu = std::make_unique<wxMenu>();
    menu->Append(kMinimizeItem, Tr(L"Mi&nimieren"));
    menu->Append(kCloseItem, Tr(L"&Schließen\tAlt+F4"));
    menu->AppendSeparator();
    menu->Append(kJournalWindowCommand, Tr(L"&Protokoll...\tCtrl+J"));
    menu->Append(kWatchWindowCommand, Tr(L"&Beobachten...\tCtrl+B"));
    menu->Append(kPaletteCommand, Tr(L"Befehl s&uchen...\tCtrl+K"));
    menu->AppendSeparator();
    menu->AppendCheckItem(kJournalOnlyItem, Tr(L"&Meldungen nur im Protokoll"))->Check(m_console.JournalOnly());
    menu->AppendCheckItem(kProgressItem, Tr(L"&Fortschritt nur in der Statuszeile"))->Check(m_console.ProgressInStatus());
    menu->AppendSeparator();
    // The same id either stops or starts; ChooseRecording and ChooseScript make the same test to
    // decide which.
    menu->Append(kRecordItem, m_scripts.Recording() ? Tr(L"&Aufzeichnung beenden") : Tr(L"&Aufzeichnen..."));
    menu->Append(kReplayItem, m_scripts.ScriptRunning() ? Tr(L"Skript an&halten") : Tr(L"Skript aus&führen..."));
    menu->AppendSeparator();
    // Not translated: it is how a reader of either language finds the other.
    menu->AppendCheckItem(kLanguageItem, L"Sprache: &English")->Check(CurrentLanguage() == Language::English);
    menu->AppendSeparator();
    menu->Append(kAboutItem, Tr(kAboutText));
    return menu;
}

void WindowMenu::Show() {
    const std::unique_ptr<wxMenu> menu = Make();
    // A dismissed menu yields an id matching no case, so the default branch does nothing.
    switch (m_frame.GetPopupMenuSelectionFromUser(*menu)) {
        case kJournalWindowCommand: m_side.ShowJournal(); break;
        case kWatchWindowCommand: m_side.ShowWatch(); break;
        case kPaletteCommand: m_side.ShowPalette(); break;
        // The toggles read the console's present state rather than the check mark: with
        // JournalOnly true, the choice calls SetJournalOnly(false).
        case kJournalOnlyItem: SetJournalOnly(!m_console.JournalOnly()); break;
        case kProgressItem: SetProgressInStatus(!m_console.ProgressInStatus()); break;
        case kLanguageItem:
            // Only two languages exist here: English switches to German, and anything else
            // switches to English.
            SetLanguage(CurrentLanguage() == Language::English ? Language::German : Language::English);
            break;
        case kRecordItem: ChooseRecording(); break;
        case kReplayItem: ChooseScript(); break;
        case kMinimizeItem: m_frame.Iconize(true); break;
        case kCloseItem: m_close(); break;
        case kAboutItem: ShowAbout(); break;
        default: break;
    }
}

void WindowMenu::ChooseRecording() {
    // While recording, the item stops at once without asking for a file.
    if (m_scripts.Recording()) {
        m_scripts.StopRecording(false);
        return;
    }
    wxFileDialog dlg(&m_frame, Tr(L"Aufzeichnen in"), wxString(), Tr(L"aufzeichnung.vbs"), Tr(kScriptWildcard),
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // A cancelled dialog changes nothing; the chosen path is passed on as UTF-8.
    if (dlg.ShowModal() == wxID_OK) m_scripts.StartRecording(dlg.GetPath().utf8_string());
}

void WindowMenu::ChooseScript() {
    if (m_scripts.ScriptRunning()) {
        m_scripts.StopScript();
        return;
    }
    wxFileDialog dlg(&m_frame, Tr(L"Skript ausführen"), wxString(), wxString(), Tr(kScriptWildcard),
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() == wxID_OK) m_scripts.RunScript(dlg.GetPath().utf8_string());
}

void WindowMenu::ShowAbout() {
    std::wstring name, version;
    ReadVersionInfo(name, version);
    wxAboutDialogInfo info;
    // An empty name from ReadVersionInfo falls back to kAppName.
    info.SetName(name.empty() ? wxString(kAppName) : wxString(name));
    info.SetVersion(version);
    info.SetDescription(Tr(L"Testkonsole für den Link zum Controller"));
    // Takes the 32x32 icon from the frame's bundle, or the nearest larger one when that size is
    // absent.
    info.SetIcon(m_frame.GetIcons().GetIcon(wxSize(32, 32), wxIconBundle::FALLBACK_NEAREST_LARGER));
    wxAboutBox(info, &m_frame);
}

bool WindowMenu::Keep(const wchar_t* name, const std::wstring& value) { return static_cast<bool>(m_options->SetValue(name, value)); }

void WindowMenu::SetProgressInStatus(bool on) {
    // The console is set before the store is written, so the option holds for this session even
    // when Keep fails, which is what the box then says.
    m_console.SetProgressInStatus(on);
    if (!Keep(L"ProgressInStatus", on ? L"1" : L"0")) {
        m_boxes.MessageBox(Tr(L"Die Einstellung \"Fortschritt nur in der Statuszeile\" konnte nicht gespeichert werden; "
                            "sie gilt nur bis zum Ende dieser Sitzung."));
    }
}

void WindowMenu::SetJournalOnly(bool on) {
    m_console.SetJournalOnly(on);
    if (!Keep(L"JournalOnly", on ? L"1" : L"0")) {
        m_boxes.MessageBox(Tr(L"Die Einstellung \"Meldungen nur im Protokoll\" konnte nicht gespeichert werden; "
                            "sie gilt nur bis zum Ende dieser Sitzung."));
    }
}

void WindowMenu::SetLanguage(Language language) {
    // On failure nothing is relabelled or stored, and the language in use stays as it was.
    if (const Outcome used = UseLanguage(language, OwnCataloguePath()); !used) {
        // The reason goes to stderr with control characters escaped; the box text is German and
        // bypasses Tr.
        std::fprintf(stderr, "vantel: English is not available: %s\n", link::EscapeBytes(used.Why(), link::Escape::Controls).c_str());
        m_boxes.MessageBox(L"Englisch ist nicht verf\u00fcgbar; die Konsole bleibt deutsch.\n\n" + used.WideWhy());
        return;
    }
    // Relabelling comes before storing, so the texts change to the new language even when the
    // store cannot keep it.
    m_relabel();
    // A store that cannot be written costs only the next start's choice.
    if (!Keep(L"Language", std::wstring(LanguageCode(language)))) {
        m_boxes.MessageBox(Tr(L"Die Einstellung \"Sprache\" konnte nicht gespeichert werden; "
                            "sie gilt nur bis zum Ende dieser Sitzung."));
    }
}

}  // namespace vantel
