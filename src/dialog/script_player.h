// A vantel-batch script replayed in the main dialog, one line at a time from the event
// loop: the fields fill, the commands run and their boxes open as if the user typed.
#pragma once
#include <array>
#include <chrono>
#include <map>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/timer.h>

#include "jobs/history.h"
#include "jobs/surface.h"
#include "platform/outcome.h"
#include "script/expectations.h"
#include "script/script.h"

namespace vantel {

class CVantelDlg;

class CScriptPlayer : public wxEvtHandler {
public:
    explicit CScriptPlayer(CVantelDlg& dlg);
    ~CScriptPlayer() override;

    // Reads the whole script first: fails, with a message that names the line, for a line
    // or header that cannot be read, a command id no command has, or a line only
    // vantel-batch's scripted link understands. Nothing has run then.
    Outcome Load(const std::string& path);
    // Carries out the loaded lines from the event loop; onEnd is called once at the end.
    void Start();
    // Ends after the line being carried out now (a command whose box is open ends first).
    void Stop();
    bool Running() const { return m_running; }
    // The number (from 1) of the line being carried out, or the last one.
    int LineNumber() const { return m_index < m_lines.size() ? m_lines[m_index].number : 0; }

    // Why the script ended before its end by itself ("Zeile 3: wait: kein Ergebnis nach
    // ..."); empty when it ran to its end or the user stopped it.
    const std::wstring& Failure() const { return m_failure; }

    // The end code a question dialog takes from an "answer" line, if one is queued.
    std::optional<int> TakeAnswer();

    // The script types into histories of its own; the user's come back when it ends, or
    // before the window saves them while it still runs.
    void PutHistoriesBack();

    // Called at the end; stopped: the user stopped it before its last line.
    std::function<void(bool stopped)> onEnd;
    // Called before each line is carried out, for the status line.
    std::function<void()> onStep;

    // Time between two lines, so the user can follow; a "wait" polls at kPollMs.
    static constexpr int kStepMs = 60;
    static constexpr int kPollMs = 10;

private:
    struct Line {
        int number;
        script::ScriptLine line;
        // A line with "${NAME}" is read when it runs, with the values then known.
        std::string deferred;
    };
    // The line at m_index as it runs: substituted, read and its command found. False (with
    // m_failure) when it cannot be.
    bool Prepare();
    // An "expect" line now: true when it is done (held, or failed with m_failure).
    bool Expected();
    void Advance();
    void OnTimer(wxTimerEvent& e);
    bool Settled() const;
    void Carry(const script::ScriptLine& line);
    // The "wait" line now: true when it is done; false to look again, or (with m_failure
    // set) when its bound ran out.
    bool Waited();
    void Finish(bool stopped);

    CVantelDlg& m_dlg;
    wxTimer m_timer;
    std::vector<Line> m_lines;
    std::size_t m_index = 0;
    std::deque<int> m_answers;
    bool m_running = false;
    bool m_stopAsked = false;
    bool m_inLine = false;
    bool m_sleeping = false;
    std::int64_t m_timeoutMs = script::kDefaultTimeoutMs;
    std::optional<std::chrono::steady_clock::time_point> m_waitUntil;  // of the "wait" or "expect" now
    std::wstring m_failure;
    std::optional<script::ScriptLine> m_now;  // the line at m_index, prepared
    script::Expectations m_expectations;
    int m_journalToken = 0;
    std::map<std::string, std::wstring> m_vars;  // capture and set
    std::optional<std::array<FieldHistory, kFieldCount>> m_userHistories;
};

}  // namespace vantel
