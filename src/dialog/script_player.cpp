/*
 * Loads a whole script and checks each line before anything runs. It then replays the script from
 * a one-shot wxTimer, one line per tick, so every step returns to the event loop. Lines with
 * ${...} keep their text and are read again at run time with the values that set and capture
 * stored. While it runs, the player swaps the console's field histories for empty ones and feeds
 * journal entries to its expectations. Wait and expect lines poll until the console is idle, a
 * verdict comes or their bound runs out. Finish restores the histories and calls onEnd; a
 * non-empty m_failure tells an error from a stop.
 */
#include "dialog/script_player.h"

#include <algorithm>
#include <sstream>

#include <wx/app.h>

#include "commands/catalogue.h"
#include "commands/hints.h"
#include "jobs/messages.h"
#include "dialog/modal_dialog.h"
#include "dialog/my_combo.h"
#include "dialog/quest_dlg.h"
#include "dialog/vantel_dlg.h"
#include "platform/regular_file.h"
#include "platform/text.h"
#include "platform/translate.h"
#include "platform/winmsg.h"

namespace vantel {
namespace {

using script::Verb;

// Any language other than English gets the German wording.
script::Wording WindowWording() {
    return CurrentLanguage() == Language::English ? script::Wording::English : script::Wording::German;
}
std::wstring German(const script::ScriptError& error) { return FromUtf8(script::Worded(error, WindowWording())); }

// What the question dialog's close box ends it with.
constexpr int kClosedCode = wxID_CANCEL;

}  // namespace

CScriptPlayer::CScriptPlayer(CVantelDlg& dlg) : m_dlg(dlg) {
    // The timer's events come to this handler and so to OnTimer.
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, &CScriptPlayer::OnTimer, this);
}

CScriptPlayer::~CScriptPlayer() {
    m_timer.Stop();
    // Finish zeroes the token, so a player that has ended does not unsubscribe twice.
    if (m_journalToken != 0) m_dlg.Console().GetJournal().Unsubscribe(m_journalToken);
}

Outcome CScriptPlayer::Load(const std::string& path) {
    // Never waits: a FIFO in a script's place would freeze the window.
    const vantel::Expected<std::string> all = ReadRegularFile(path, kMaxTextFileBytes);
    if (!all) return Outcome::Failed(FromUtf8(path) + Tr(L": die Datei kann nicht gelesen werden (") + all.WideWhy() + L").");
    std::istringstream in(*all);
    std::vector<Line> lines;
    std::string text;
    script::ScriptHeader header;
    // Header lines are looked for only until the first line that is not one; every line, header or
    // not, is still substituted and parsed below.
    bool inHeader = true;
    // The names earlier lines give a value; a line is checked with a stand-in for each.
    std::map<std::string, std::wstring> known;
    // Numbers count every line of the file from 1, so stored lines keep their file numbers even
    // though Nothing lines are dropped. An empty file loads as an empty script, which ends at the
    // first tick.
    for (int number = 1; std::getline(in, text); ++number) {
        Line line{number, {}, {}};
        script::ScriptError reason;
        // Every load error names its line, for example "Zeile 3: ...".
        const auto fail = [&](const std::wstring& what) {
            return Outcome::Failed(Tr(L"Zeile ") + std::to_wstring(number) + L": " + what);
        };
        if (inHeader) {
            const script::HeaderLine kind = script::ReadHeaderLine(text, header, reason);
            if (kind == script::HeaderLine::Bad) return fail(German(reason));
            inHeader = kind == script::HeaderLine::Header;
        }
        std::string substituted;
        if (!script::Substitute(text, known, substituted, reason)) return fail(German(reason));
        if (!script::ParseScriptLine(substituted, line.line, reason)) {
            // When placeholders were filled in, the message says so, since the parsed text differs
            // from the file's.
            return fail(German(reason) + (substituted != text ? Tr(L" (mit Platzhaltern für ${...})") : L""));
        }
        // Only such a line is read again when it runs; every other line keeps the form parsed now.
        if (substituted != text && text.find("${") != std::string::npos) line.deferred = text;
        switch (line.line.verb) {
            // Not stored, so m_index never stops on such a line.
            case Verb::Nothing: continue;
            case Verb::Handle:
            case Verb::Result:
                return fail(L"\"" + std::wstring(line.line.verb == Verb::Handle ? L"handle" : L"result") +
                            Tr(L"\" gilt nur für den geskripteten Link von vantel-batch (--link script)."));
            case Verb::Watch:
            case Verb::Unwatch:
                // A deferred line's source is known only at run time, and Carry lets an unknown
                // one go then.
                if (line.deferred.empty() && !WatchSource::Parse(line.line.text)) {
                    return fail(L"\u201E" + line.line.text +
                                Tr(L"\u201C ist weder eine Variable noch ein Strom (6D, KeySwitch, Progress, Keys, Messages)."));
                }
                break;
            case Verb::Menu:
                if (!line.deferred.empty()) break;
                // A place and button become the command's id now, so Carry only sees ids; a bare
                // id must name an existing command.
                if (!line.line.place.empty()) {
                    const vantel::Expected<const CommandRow*> row =
                        hint::FindByPlace(Catalogue(), line.line.place, line.line.button, hint::WindowLang());
                    if (!row) return fail(row.WideWhy());
                    line.line.first = (*row)->id;
                } else if (FindCommand(static_cast<int>(line.line.first)) == nullptr) {
                    return fail(Tr(L"kein Befehl hat die Nummer ") + std::to_wstring(line.line.first) + L".");
                }
                break;
            case Verb::Set:
            // Each name that is set or captured becomes known to later lines with the value "0",
            // so a later ${NAME} can be substituted and parsed at load.
            case Verb::Capture: known[line.line.name] = L"0"; break;
            default: break;
        }
        lines.push_back(std::move(line));
    }
    // Reached only after every line has passed, so a failing load leaves m_lines as it was.
    m_lines = std::move(lines);
    m_index = 0;
    m_timeoutMs = header.timeoutMs.value_or(script::kDefaultTimeoutMs);
    return {};
}

bool CScriptPlayer::Prepare() {
    // A wait or expect line is polled over many ticks, so it is prepared once and kept in m_now
    // until Advance clears it.
    if (m_now) return true;
    const Line& line = m_lines[m_index];
    if (line.deferred.empty()) {
        m_now = line.line;
        return true;
    }
    std::string substituted, reason;
    script::ScriptLine now;
    script::ScriptError fault;
    // Values now come from m_vars, as set and capture stored them during this run.
    if (!script::Substitute(line.deferred, m_vars, substituted, fault) || !script::ParseScriptLine(substituted, now, fault)) {
        reason = script::Worded(fault, WindowWording());
    } else {
        // Places and ids are checked here because Load skipped that check for deferred menu lines.
        if (now.verb == Verb::Menu && !now.place.empty()) {
            const vantel::Expected<const CommandRow*> row = hint::FindByPlace(Catalogue(), now.place, now.button, hint::WindowLang());
            if (row) {
                now.first = (*row)->id;
            } else {
                reason = row.Why();
            }
        } else if (now.verb == Verb::Menu && FindCommand(static_cast<int>(now.first)) == nullptr) {
            reason = "kein Befehl hat die Nummer " + std::to_string(now.first);
        }
        if (reason.empty()) {
            m_now = std::move(now);
            return true;
        }
    }
    m_failure = Tr(L"Zeile ") + std::to_wstring(line.number) + L": " + FromUtf8(reason);
    return false;
}

void CScriptPlayer::Start() {
    m_running = true;
    m_stopAsked = false;
    m_sleeping = false;
    m_waitUntil.reset();
    m_failure.clear();
    m_answers.clear();
    m_now.reset();
    m_vars.clear();
    m_expectations = {};
    m_expectations.wording = WindowWording();
    CConsole& console = m_dlg.Console();
    // The journal token is kept so that Finish or the destructor can unsubscribe.
    m_journalToken = console.GetJournal().Subscribe([this](const JournalEntry& e) { m_expectations.Take(e); });
    // As in vantel-batch, the script starts from empty fields and histories.
    m_userHistories.emplace();
    // Each of the kFieldCount fields is swapped for an empty history; the user's histories wait in
    // m_userHistories, and the control shows the empty one.
    for (int n = 1; n <= kFieldCount; ++n) {
        FieldHistory& field = console.Field(n);
        (*m_userHistories)[static_cast<std::size_t>(n - 1)] = std::exchange(field, FieldHistory{});
        m_dlg.FieldControl(n).ShowHistory(field);
    }
    // The first line runs kStepMs (60 ms) from now.
    m_timer.StartOnce(kStepMs);
}

void CScriptPlayer::Stop() {
    if (!m_running) return;
    m_stopAsked = true;
    // While a line is carried out, a command's box may run its own loop, so ending waits until
    // OnTimer sees m_stopAsked after the line returns.
    if (!m_inLine) Finish(true);
}

void CScriptPlayer::Advance() {
    ++m_index;
    m_now.reset();
}

std::optional<int> CScriptPlayer::TakeAnswer() {
    // Answers come out in the order the answer lines queued them; with none queued the result is
    // nullopt and the question is shown.
    if (m_answers.empty()) return std::nullopt;
    const int code = m_answers.front();
    m_answers.pop_front();
    return code;
}

void CScriptPlayer::PutHistoriesBack() {
    // Does nothing once the histories are back, since both a close line and Finish call it.
    if (!m_userHistories) return;
    for (int n = 1; n <= kFieldCount; ++n) {
        FieldHistory& field = m_dlg.Console().Field(n);
        field = std::move((*m_userHistories)[static_cast<std::size_t>(n - 1)]);
        m_dlg.FieldControl(n).ShowHistory(field);
    }
    m_userHistories.reset();
}

void CScriptPlayer::Finish(bool stopped) {
    // Running turns false before onEnd, and the histories and subscription go before it. stopped
    // is true for a failure too, which m_failure marks.
    m_running = false;
    m_timer.Stop();
    m_answers.clear();
    PutHistoriesBack();
    if (m_journalToken != 0) m_dlg.Console().GetJournal().Unsubscribe(std::exchange(m_journalToken, 0));
    if (onEnd) onEnd(stopped);
}

// No box waits for the user and nothing posted waits to be dispatched.
bool CScriptPlayer::Settled() const {
    return CModalDialog::OpenCount() == 0 && !wxTheApp->HasPendingEvents();
}

void CScriptPlayer::OnTimer(wxTimerEvent&) {
    // No tick acts while Carry runs or after the end.
    if (!m_running || m_inLine) return;
    if (m_sleeping) {
        // The tick that ends a sleep only moves past it; the next line runs in this same tick.
        m_sleeping = false;
        Advance();
    }
    // A box open now holds the replay as it would hold the user. Something came, so a
    // "wait" counts its bound anew once the box is closed.
    if (CModalDialog::OpenCount() > 0) {
        m_waitUntil.reset();
        m_timer.StartOnce(kPollMs);
        return;
    }
    // Past the last line: the script ran to its end.
    if (m_index >= m_lines.size()) {
        Finish(false);
        return;
    }
    if (!Prepare()) {
        Finish(true);
        return;
    }
    // A copy, because Advance below clears m_now and the Close check still needs the verb.
    const script::ScriptLine line = *m_now;
    // Also called on every poll of a wait or expect line, so the status line keeps its line
    // number.
    if (onStep) onStep();
    if (line.verb == Verb::Wait || line.verb == Verb::Expect) {
        // Waited and Expected set m_failure when their bound runs out or an expectation fails.
        // When done, the next line follows after kStepMs; otherwise this line is looked at again
        // after kPollMs (10 ms).
        const bool done = line.verb == Verb::Wait ? Waited() : Expected();
        if (!m_failure.empty()) {
            Finish(true);
            return;
        }
        if (done) Advance();
        m_timer.StartOnce(done ? kStepMs : kPollMs);
        return;
    }
    if (line.verb == Verb::Sleep) {
        m_sleeping = true;
        // Waits line.first milliseconds but never less than 1, so 0 or a negative value waits 1
        // ms; the advance happens in the following tick.
        m_timer.StartOnce(static_cast<int>(std::max<std::int64_t>(1, line.first)));
        return;
    }
    // m_inLine keeps Stop and the timer from ending the script while a command's box runs its own
    // loop.
    m_inLine = true;
    Carry(line);
    m_inLine = false;
    // If the line itself ended the run, nothing more is done here.
    if (!m_running) return;
    if (!m_failure.empty()) {
        Finish(true);
        return;
    }
    Advance();
    // A close line counts as a run to the end, not a stop; a stop asked during the line ends the
    // run right after it.
    if (line.verb == Verb::Close) {
        Finish(false);
    } else if (m_stopAsked) {
        Finish(true);
    } else {
        m_timer.StartOnce(kStepMs);
    }
}

// As vantel-batch's "wait": nothing to dispatch, nothing in flight, no job awaited.
bool CScriptPlayer::Waited() {
    using Clock = std::chrono::steady_clock;
    // The bound counts from this line's first poll: with m_timeoutMs 5000, the line fails if the
    // console is still busy 5000 ms later.
    if (!m_waitUntil) m_waitUntil = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    CConsole& console = m_dlg.Console();
    // The recorder's idle rule, plus no open box and no pending event.
    const bool idle = Settled() && console.QueuedNotifications() == 0 &&
                      console.Link().Backend().JobsInFlight() == 0 && !console.AnyAwaited();
    if (idle) {
        m_waitUntil.reset();
        return true;
    }
    if (Clock::now() < *m_waitUntil) return false;
    const std::vector<PendingJob> jobs = console.AwaitedJobs();
    // For example "Zeile 3: wait: kein Ergebnis nach 5000 ms: " followed by the awaited jobs, or
    // by a note about jobs in flight when none is awaited.
    m_failure = Tr(L"Zeile ") + std::to_wstring(LineNumber()) + Tr(L": wait: kein Ergebnis nach ") +
                std::to_wstring(m_timeoutMs) + L" ms: " +
                (jobs.empty() ? Tr(L"der Link hat noch Aufträge in Arbeit")
                              : hint::AwaitedText(Catalogue(), jobs, hint::WindowLang()));
    m_waitUntil.reset();
    return false;
}

bool CScriptPlayer::Expected() {
    using Clock = std::chrono::steady_clock;
    const script::ScriptLine& line = *m_now;
    // A negative withinMs falls back to the script's timeout: -1 with m_timeoutMs 5000 gives 5000.
    const std::int64_t bound = line.withinMs >= 0 ? line.withinMs : m_timeoutMs;
    if (!m_waitUntil) {
        // Begin runs again whenever m_waitUntil was reset, as when a box was open.
        m_expectations.Begin(line, bound);
        m_waitUntil = Clock::now() + std::chrono::milliseconds(bound);
    }
    std::optional<Outcome> verdict = m_expectations.Look();
    if (!verdict && Clock::now() >= *m_waitUntil) verdict = m_expectations.Expired();
    if (!verdict) return false;
    m_waitUntil.reset();
    // A held expectation and a failed one both end the line; only the failed one sets m_failure.
    if (!*verdict) m_failure = Tr(L"Zeile ") + std::to_wstring(LineNumber()) + L": " + verdict->WideWhy();
    return true;
}

// As vantel-batch carries out each line, on the dialog's own fields and window.
void CScriptPlayer::Carry(const script::ScriptLine& line) {
    CConsole& console = m_dlg.Console();
    switch (line.verb) {
        case Verb::Field:
        case Verb::Pick: {
            const int n = static_cast<int>(line.first);
            FieldHistory& field = console.Field(n);
            if (line.verb == Verb::Field) {
                // Field types the text and Pick chooses entry line.second; after either, the
                // control shows the changed history.
                field.TypeAndLeave(line.text);
            } else {
                field.PickAndLeave(static_cast<int>(line.second));
            }
            m_dlg.FieldControl(n).ShowHistory(field);
            break;
        }
        case Verb::Menu: console.Command(static_cast<int>(line.first)); break;
        case Verb::Post:
            PostMessageW(m_dlg.Handle(), WM_PLEXA, static_cast<WPARAM>(line.first), static_cast<LPARAM>(line.second));
            break;
        case Verb::BofKey: PostMessageW(m_dlg.Handle(), WM_BOFKEY, static_cast<WPARAM>(line.first), 0); break;
        case Verb::Answer:
            // Queued for the next question: 1 gives kFirstAnswerCode + 1, and kAnswerClose gives
            // the close box's code.
            m_answers.push_back(line.first == script::kAnswerClose ? kClosedCode
                                                                   : kFirstAnswerCode + static_cast<int>(line.first));
            break;
        case Verb::Close:
            // The user's histories go back before the window closes, so what the window saves is
            // theirs, not the script's.
            PutHistoriesBack();
            m_dlg.OnSysCommand(CVantelDlg::kScClose);
            break;
        case Verb::Set: m_vars[line.name] = line.text; break;
        case Verb::Capture: {
            // A failed capture sets m_failure, which ends the script after this line.
            if (const Outcome captured = m_expectations.Capture(line, m_vars); !captured) {
                m_failure = Tr(L"Zeile ") + std::to_wstring(LineNumber()) + L": " + captured.WideWhy();
            }
            break;
        }
        case Verb::Watch: {
            // One watched already is what the line asks for. A text that is no source was refused
            // on loading; one filled in only now is let go.
            if (console.GetWatch().Find(line.text) == nullptr) {
                (void)console.GetWatch().Add(line.text, line.first > 0 ? static_cast<int>(line.first) : Watch::kDefaultPeriodMs);
            }
            break;
        }
        case Verb::Unwatch: console.GetWatch().Remove(line.text); break;
        default: break;
    }
}

}  // namespace vantel
