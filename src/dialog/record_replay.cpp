/*
 * Ties recording and replay to the main dialog. A Recorder, fed every console journal entry,
 * builds a script that is written out when recording stops. A CScriptPlayer loads a script and
 * carries it out. Each start, stop and replay step calls UpdateStatus, which hands the combined
 * text to onStatus. Outcomes are noted in the console. When an end signal is set, saving a
 * recording asks nobody and shows no box.
 */
#include "dialog/record_replay.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include <fmt/xchar.h>
#include <wx/filedlg.h>

#include "dialog/message_box.h"
#include "dialog/quest_dlg.h"
#include "dialog/script_player.h"
#include "dialog/vantel_dlg.h"
#include "jobs/recorder.h"
#include "link/script_value.h"
#include "platform/text.h"
#include "platform/version.h"

namespace vantel {
namespace {

// Local time as "%Y-%m-%d %H:%M" is 16 characters, so the 32-byte buffer always holds it; it goes
// to the recorder's Begin.
std::wstring LocalDate() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return FromUtf8(text);
}

std::string Escaped(const std::string& text) { return link::EscapeBytes(text, link::Escape::Controls); }

}  // namespace

// Only the last component: "/tmp/run.vbs" gives "run.vbs".
std::wstring ScriptFileName(const std::string& path) { return FromUtf8(std::filesystem::path(path).filename().string()); }

RecordReplay::RecordReplay(CVantelDlg& dlg, CConsole& console, const std::wstring& endSignal,
                           std::function<void(const std::wstring& status)> onStatus)
    : m_dlg(dlg), m_console(console), m_endSignal(endSignal), m_onStatus(std::move(onStatus)) {}

RecordReplay::~RecordReplay() {
    // The player's end callback and the recorder's journal subscription both capture this, so both
    // are cut before this object goes.
    if (m_player) m_player->onEnd = nullptr;
    m_player.reset();
    if (m_recorder) m_console.GetJournal().Unsubscribe(m_recorderToken);
}

bool RecordReplay::StartRecording(const std::string& path) {
    if (Recording()) return false;
    // Tried at once, so that a file that cannot be written is said before anything is done;
    // the file itself is made only when there is a recording to put in it.
    if (const Outcome writable = CanWriteFile(path); !writable) {
        m_dlg.MessageBox(Tr(L"Die Aufzeichnung kann nicht beginnen: die Datei kann nicht geschrieben werden.\n\n") +
                         writable.WideWhy());
        return false;
    }
    // Milliseconds of the monotonic clock, so the recorder's times do not move with the wall
    // clock.
    const auto steadyMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // The idle predicate captures the console, not this, and is true only with no job in flight,
    // no queued notification and nothing awaited.
    CConsole& console = m_console;
    m_recorder = std::make_unique<Recorder>(
        [&console] {
            return console.Link().Backend().JobsInFlight() == 0 && console.QueuedNotifications() == 0 &&
                   !console.AnyAwaited();
        },
        steadyMs, console.Rows());
    std::wstring name, version;
    ReadVersionInfo(name, version);
    m_recorder->Begin(version.empty() ? L"(without version block)" : version, LocalDate());
    m_recordPath = path;
    m_console.ScriptNote(Tr(L"Aufzeichnung begonnen: ") + FromUtf8(path));
    m_recorderToken = m_console.GetJournal().Subscribe([this](const JournalEntry& e) {
        if (m_recorder) m_recorder->Observe(e);
    });
    UpdateStatus();
    return true;
}

bool RecordReplay::StopRecording(bool closing) {
    if (!Recording()) return false;
    // The line count is read before the recorder is reset, and the subscription is dropped first,
    // so no entry reaches a recorder that is gone.
    const std::string text = m_recorder->Finish(closing);
    const std::size_t lines = m_recorder->Lines().size();
    m_console.GetJournal().Unsubscribe(m_recorderToken);
    m_recorder.reset();
    UpdateStatus();
    // The recording is kept here until it is written somewhere or the user lets it go.
    std::string path = m_recordPath;
    // Loops while the write fails. A cancelled file dialog leaves path as it was, so the same
    // write is tried again and the box can come back.
    for (Outcome written; !(written = WriteTextFile(path, text));) {
        const std::string& error = written.Why();
        m_console.ScriptNote(Tr(L"Aufzeichnung nicht gespeichert: ") + FromUtf8(error));
        std::fprintf(stderr, "vantel: recording not saved: %s\n", Escaped(error).c_str());
        // A close by signal may come from a session that is ending: nobody to ask.
        if (!m_endSignal.empty()) return SaveUnsaved(text);
        CMessageBox box(&m_dlg, Tr(L"Die Aufzeichnung konnte nicht gespeichert werden.\n\n") + FromUtf8(error),
                        {Tr(L"Andere Datei..."), Tr(L"Verwerfen")});
        const int choice = box.ShowModal();
        // kChoice + 1 goes with the second listed choice: the text is dropped and nothing is
        // written.
        if (choice == CMessageBox::kChoice + 1) {
            m_console.ScriptNote(Tr(L"Aufzeichnung verworfen"));
            return false;
        }
        // Closed without a choice (or by the console's close): nothing is lost.
        if (choice != CMessageBox::kChoice) return SaveUnsaved(text);
        wxFileDialog dlg(&m_dlg, Tr(L"Aufzeichnung speichern in"), wxString(), ScriptFileName(path), Tr(kScriptWildcard),
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dlg.ShowModal() == wxID_OK) path = dlg.GetPath().utf8_string();
    }
    m_console.ScriptNote(fmt::format(fmt::runtime(Tr(L"Aufzeichnung beendet: {} ({} Zeilen)")), FromUtf8(path), lines));
    return true;
}

bool RecordReplay::SaveUnsaved(const std::string& text) {
    // Returns false even when the text lands here, because it did not reach the path asked for.
    const Expected<std::string> path = WriteUnsavedRecording(text);
    if (!path) {
        m_console.ScriptNote(Tr(L"Aufzeichnung verloren: ") + path.WideWhy());
        std::fprintf(stderr, "vantel: recording lost: %s\n", Escaped(path.Why()).c_str());
        if (m_endSignal.empty()) m_dlg.MessageBox(Tr(L"Die Aufzeichnung ging verloren.\n\n") + path.WideWhy());
        return false;
    }
    m_console.ScriptNote(Tr(L"Aufzeichnung gespeichert in ") + FromUtf8(*path));
    std::fprintf(stderr, "vantel: recording saved to %s instead\n", Escaped(*path).c_str());
    if (m_endSignal.empty()) m_dlg.MessageBox(Tr(L"Die Aufzeichnung wurde stattdessen gespeichert in\n") + FromUtf8(*path));
    return false;
}

bool RecordReplay::ScriptRunning() const { return m_player && m_player->Running(); }

bool RecordReplay::RunScript(const std::string& path) {
    // A finished player can still be held until OnScriptEnd's deferred reset, so only a running
    // one blocks a new script.
    if (ScriptRunning()) return false;
    auto player = std::make_unique<CScriptPlayer>(m_dlg);
    // The new player is loaded before it replaces m_player, so a script that fails to load leaves
    // the old player and its path untouched.
    if (const Outcome loaded = player->Load(path); !loaded) {
        const std::wstring why = loaded.WideWhy();
        m_console.ScriptNote(Tr(L"Skript nicht ausgeführt: ") + why);
        m_dlg.MessageBox(fmt::format(fmt::runtime(Tr(L"Das Skript {} wird nicht ausgeführt.\n\n{}")), ScriptFileName(path), why));
        return false;
    }
    m_player = std::move(player);
    m_scriptPath = path;
    m_player->onStep = [this] { UpdateStatus(); };
    m_player->onEnd = [this](bool stopped) { OnScriptEnd(stopped); };
    m_console.ScriptNote(Tr(L"Skript gestartet: ") + FromUtf8(path));
    m_player->Start();
    UpdateStatus();
    return true;
}

void RecordReplay::OnScriptEnd(bool stopped) {
    // A non-empty Failure marks an end on an error; otherwise stopped tells a stop by the user,
    // noted with its line, from a run to the end.
    const std::wstring failure = m_player->Failure();
    if (!failure.empty()) {
        m_console.ScriptNote(Tr(L"Skript abgebrochen: ") + FromUtf8(m_scriptPath) + L": " + failure);
    } else {
        m_console.ScriptNote((stopped ? Tr(L"Skript angehalten in Zeile ") + std::to_wstring(m_player->LineNumber())
                                      : Tr(L"Skript beendet")) +
                             L": " + FromUtf8(m_scriptPath));
    }
    // The player is in its own call now; it goes once that has returned.
    m_dlg.CallAfter([this, failure, name = ScriptFileName(m_scriptPath)] {
        if (m_player && !m_player->Running()) m_player.reset();
        UpdateStatus();
        if (!failure.empty()) {
            m_dlg.MessageBox(fmt::format(fmt::runtime(Tr(L"Das Skript {} wurde abgebrochen.\n\n{}")), name, failure));
        }
    });
    UpdateStatus();
}

void RecordReplay::StopScript() {
    if (ScriptRunning()) m_player->Stop();
}

std::optional<int> RecordReplay::TakeAnswer() { return m_player ? m_player->TakeAnswer() : std::nullopt; }

void RecordReplay::QuestionClosed(int code) {
    // Codes kFirstAnswerCode to kFirstAnswerCode + 2 are answers; any other code, such as
    // kFirstAnswerCode + 3, counts as closed without one.
    if (m_recorder && (code < kFirstAnswerCode || code > kFirstAnswerCode + 2)) m_recorder->QuestionClosed();
}

void RecordReplay::PutHistoriesBack() {
    if (m_player) m_player->PutHistoriesBack();
}

void RecordReplay::UpdateStatus() {
    // Each part appears only while it runs, joined by "; " when both do, for example "Aufzeichnung
    // läuft: a.vbs; Skript läuft: b.vbs, Zeile 4". With neither, the text is empty.
    std::wstring status;
    if (Recording()) status = Tr(L"Aufzeichnung l\u00e4uft: ") + ScriptFileName(m_recordPath);
    if (ScriptRunning()) {
        if (!status.empty()) status += L"; ";
        status += Tr(L"Skript l\u00e4uft: ") + ScriptFileName(m_scriptPath) + Tr(L", Zeile ") +
                  std::to_wstring(m_player->LineNumber());
    }
    m_status = status;
    m_onStatus(m_status);
}

}  // namespace vantel
