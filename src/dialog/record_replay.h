// Recording the user's actions as a script, and replaying a script, in the main window. A
// recording that cannot be written is kept until it is written somewhere or let go.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/translate.h"

namespace vantel {

// The file dialogs' choice of scripts.
inline constexpr std::wstring_view kScriptWildcard = TrMark(L"Vantel-Skripte (*.vbs)|*.vbs|Alle Dateien (*)|*");
// The name of a script's file, for the status line and the boxes.
std::wstring ScriptFileName(const std::string& path);

class CConsole;
class CScriptPlayer;
class CVantelDlg;
class Recorder;

class RecordReplay {
public:
    // endSignal: the signal that closes the window ("SIGTERM"), empty while none does; then
    // nobody is asked. onStatus: the status line's text about it changed.
    RecordReplay(CVantelDlg& dlg, CConsole& console, const std::wstring& endSignal,
                 std::function<void(const std::wstring& status)> onStatus);
    ~RecordReplay();
    RecordReplay(const RecordReplay&) = delete;
    RecordReplay& operator=(const RecordReplay&) = delete;

    bool StartRecording(const std::string& path);
    bool StopRecording(bool closing);
    bool Recording() const { return m_recorder != nullptr; }
    bool RunScript(const std::string& path);
    void StopScript();
    bool ScriptRunning() const;
    // The text the status line shows about a recording or a replay; empty when none runs.
    const std::wstring& Status() const { return m_status; }

    // A replay's queued answer to the question now, which then is not shown.
    std::optional<int> TakeAnswer();
    // The question dialog closed with code; a recording notes one closed without an answer.
    void QuestionClosed(int code);
    // The user's histories, before the window saves them while a script still runs.
    void PutHistoriesBack();
    // The status line's text again, in the language now in use.
    void UpdateStatus();

private:
    // A recording that could not go where it was meant to, written to the state folder.
    bool SaveUnsaved(const std::string& text);
    void OnScriptEnd(bool stopped);

    CVantelDlg& m_dlg;
    CConsole& m_console;
    const std::wstring& m_endSignal;
    std::function<void(const std::wstring&)> m_onStatus;
    std::unique_ptr<Recorder> m_recorder;
    std::string m_recordPath;
    int m_recorderToken = 0;
    std::unique_ptr<CScriptPlayer> m_player;
    std::string m_scriptPath;
    std::wstring m_status;
};

}  // namespace vantel
