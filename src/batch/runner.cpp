/*
 * Runs a test script against a console. Each line is substituted with the script's variables,
 * parsed, and carried out as typing, a menu command, a posted message, an expectation or a wait.
 * The constructor chooses the link backend (scripted, remote or embedded, optionally wrapped in a
 * trace) and builds the CConsole. Messages posted to the post target land in a mutex-guarded
 * queue: the link's thread may fill it, the running thread drains it, and m_posted wakes the
 * waits. OpenJournal and OpenWatchCsv subscribe to the console, so they see only what comes after
 * they are called. Run then opens the console and maps failures to exit statuses 1, 2 and 3.
 */
#include "batch/runner.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "commands/catalogue.h"
#include "commands/hints.h"
#include "jobs/messages.h"
#include "sim/embedded.h"
#include "link/script_value.h"
#include "link/trace_link.h"
#include "platform/regular_file.h"
#include "platform/text.h"
#include "platform/winmsg.h"

namespace vantel::batch {
namespace {

using Clock = std::chrono::steady_clock;

// A link job that ends always posts, so this only bounds a wait on a link that ends jobs
// some other way.
constexpr auto kRecheck = std::chrono::milliseconds(20);

// Script text and paths in a message: no control character reaches the terminal raw.
std::string Shown(std::string_view text) { return link::EscapeBytes(text, link::Escape::Controls); }

}  // namespace

Runner::Runner(const Options& options, std::ostream& out)
    : m_journalPath(options.journal),
      m_channelPath(options.channel),
      m_watchCsv(options.watchCsv),
      m_keepHistories(!options.registry.empty()),
      m_out(out),
      m_surface(m_out),
      m_appPair(L"Plexa.Vantel", false),
      m_waitBound(options.waitBoundMs) {
    // The store path is read at each open, so this is all it takes.
    if (m_keepHistories) setenv("VANTEL_REGISTRY", options.registry.c_str(), 1);
    // Which backend is used depends only on options.link; a link kind other than Script or Remote
    // gets the embedded one.
    std::unique_ptr<link::ILinkBackend> backend;
    if (options.link == LinkKind::Script) {
        auto scripted = std::make_unique<link::ScriptedLink>();
        // A raw pointer is kept so that handle and result lines can queue onto the scripted link
        // after ownership has moved into the console.
        m_scripted = scripted.get();
        backend = std::move(scripted);
    } else if (options.link == LinkKind::Remote) {
        Expected<std::unique_ptr<remote::RemoteLink>> remote =
            remote::MakeRemoteLink(options.remote, "vantel-batch " + std::to_string(getpid()), false);
        // The options were checked before; what is left is a credential file, said at Connect.
        if (remote) {
            // m_remote lets Connect and LinkLost reach the remote link directly, even when a trace
            // wraps it.
            m_remote = remote->get();
            backend = std::move(*remote);
        } else {
            // The error is kept for Connect to report. A ScriptedLink backend is used meanwhile so
            // the console can still be built.
            m_linkError = remote.Why();
            backend = std::make_unique<link::ScriptedLink>();
        }
    } else {
        backend = link::MakeEmbeddedLink();
    }
    if (options.trace) {
        // The trace wraps whichever backend was chosen, and its lines go to the same output as the
        // report.
        backend = link::MakeTraceLink(std::move(backend), [this](std::string_view line) { m_out.Line(line); });
    }
    m_console = std::make_unique<CConsole>(m_surface, std::move(backend), m_appPair, Catalogue());
    // This subscription is made before any other journal subscriber, so the expectations see every
    // entry.
    m_console->GetJournal().Subscribe([this](const JournalEntry& e) { m_expectations.Take(e); });
    // Each change of a watched source, as it comes: "watch: NAME = VALUE".
    m_console->GetWatch().Subscribe([this](const WatchChange& c) {
        // Only value changes are printed here; samples go to the --watch-csv file.
        if (c.what != WatchChange::What::Value) return;
        m_out.Line("watch: " + link::EscapeText(c.source, link::Escape::Controls) + " = " + link::EscapeText(c.value));
    });
    // This callback may run on the link's thread, so the push happens under the lock and the
    // notify comes after the lock is released.
    m_window = CreatePostTarget([this](UINT msg, WPARAM wParam, LPARAM lParam) {
        {
            std::lock_guard lock(m_queueMutex);
            m_queue.push_back({msg, wParam, lParam});
        }
        m_posted.notify_one();
    });
}

Runner::~Runner() {
    // Nothing may reach the queue once it is going; the link's own thread may still post.
    DestroyPostTarget(m_window);
    if (m_watchCsvFd >= 0) ::close(m_watchCsvFd);
}

Outcome Runner::OpenJournal() {
    if (!m_channelPath.empty()) {
        // A channel that fails to open is reported with its path; a failing journal file returns
        // its own message unchanged.
        if (const Outcome opened = m_channelFile.OpenFile(m_channelPath); !opened)
            return Outcome::Failed("channel " + m_channelPath + ": " + opened.Why());
        m_console->GetJournal().Subscribe([this](const JournalEntry& e) { m_channelFile.Write(e); });
    }
    if (m_journalPath.empty()) return {};
    if (Outcome opened = m_journalFile.OpenFile(m_journalPath); !opened) return opened;
    m_console->GetJournal().Subscribe([this](const JournalEntry& e) { m_journalFile.Write(e); });
    return {};
}

Outcome Runner::Connect() {
    // The stored construction error is checked before m_remote, because after a failed
    // MakeRemoteLink m_remote is null.
    if (!m_linkError.empty()) return Outcome::Failed(m_linkError);
    if (m_remote == nullptr) return {};
    const std::string where = "controller " + m_remote->Where().text;
    if (const Outcome connected = m_remote->Connect(); !connected) {
        // A refused connection is told apart from one that could not be reached at all.
        const bool refused = m_remote->Status().state == remote::LinkState::Refused;
        return Outcome::Failed(where + (refused ? ": refused: " : ": cannot be reached: ") + connected.Why());
    }
    // A successful connection is recorded in the journal.
    m_console->LinkNote(remote::JournalText(m_remote->Where(), m_remote->Status()), true);
    return {};
}

bool Runner::LinkLost(std::ostream& err) {
    if (m_remote == nullptr) return false;
    const remote::LinkStatus status = m_remote->Status();
    // Any state other than Connected counts as lost. A loss is both noted in the journal and
    // reported on err.
    if (status.state == remote::LinkState::Connected) return false;
    m_console->LinkNote(remote::JournalText(m_remote->Where(), status));
    err << "vantel-batch: controller " << Shown(m_remote->Where().text) << ": connection lost: " << Shown(status.reason)
        << '\n';
    return true;
}

void Runner::Open() {
    if (m_keepHistories) {
        m_console->LoadHistories();
        // Once the histories are loaded, each field from 1 to kFieldCount shows its selected entry
        // on the surface.
        for (int n = 1; n <= kFieldCount; ++n) m_surface.SetField(n, m_console->Field(n).Selected());
    }
    m_console->Start(m_window);
}

int Runner::Run(std::istream& script, std::ostream& err, int headerLines, std::string_view firstCommand) {
    Open();
    std::string line(firstCommand);
    int number = headerLines;
    bool more = !firstCommand.empty();
    if (!more) {
        more = static_cast<bool>(std::getline(script, line));
        ++number;
    }
    bool lost = false;
    int status = 0;
    // The increment reads the next line and advances number, so error messages give script line
    // numbers.
    for (; more; more = static_cast<bool>(std::getline(script, line)), ++number) {
        bool closed = false;
        if (const Outcome done = Execute(line, closed); !done) {
            err << "vantel-batch: line " << number << ": " << Shown(done.Why()) << '\n';
            // The journal's reader (a CI page shows its end) sees why the run stopped there.
            m_console->ScriptNote(FromUtf8("line " + std::to_string(number) + ": " + done.Why()));
            // A failure that is not a bound running out returns 2 at once, before the flushes and
            // checks below.
            if (!m_boundRanOut) return 2;
            // A timed-out expect, capture or wait gives 1, though any check below can raise it to
            // 3.
            status = 1;
            break;
        }
        if (closed) break;
        // The link is checked after every line, and a lost link stops the script.
        if ((lost = LinkLost(err))) break;
    }
    // The check is repeated after the loop so a loss during the last line also gives 3; the
    // short-circuit keeps it from being reported twice.
    if (lost || LinkLost(err)) status = 3;
    if (WatchCsvFailed(err)) status = 3;
    // Flushing comes before the Failed checks so that errors raised by the flush itself are
    // reported.
    m_journalFile.Flush();
    m_channelFile.Flush();
    if (!m_saveError.empty()) {
        err << "vantel-batch: histories not saved: " << Shown(m_saveError) << '\n';
        status = 3;
    }
    if (m_journalFile.Failed()) {
        err << "vantel-batch: journal: " << Shown(m_journalFile.Error()) << '\n';
        status = 3;
    }
    if (m_channelFile.Failed()) {
        err << "vantel-batch: journal channel: " << Shown(m_channelFile.Error()) << '\n';
        status = 3;
    }
    return status;
}

Outcome Runner::OpenWatchCsv() {
    if (m_watchCsv.empty()) return {};
    std::string error;
    if (IsStandardStream(m_watchCsv)) {
        // The standard stream is duplicated so that closing m_watchCsvFd in the destructor leaves
        // the process's own stdout or stderr open.
        m_watchCsvFd = ::dup(m_watchCsv == "/dev/stderr" ? 2 : 1);
    } else {
        Expected<Fd> created = CreateRegularFile(m_watchCsv, 0644);
        if (created) m_watchCsvFd = created->Release();
        else error = created.Why();
    }
    if (m_watchCsvFd < 0) {
        // An empty error here means dup failed, and errno describes why.
        if (error.empty()) error = std::strerror(errno);
        return Outcome::Failed(m_watchCsv + ": " + error);
    }
    const auto put = [this](const std::string& text) {
        // After the first write error, every later row is dropped; the error waits for
        // WatchCsvFailed to report it.
        if (!m_watchCsvError.empty()) return;
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(m_watchCsvFd, text.data() + done, text.size() - done);
            // A write interrupted by a signal is retried.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write that returns 0 bytes is reported as a full disk.
                m_watchCsvError = n < 0 ? std::strerror(errno) : "the disk is full";
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    };
    // The header is written before subscribing, so it always comes first.
    put("time,source,value\n");
    // put is captured by copy, and it holds this, so the file is written through this Runner.
    m_console->GetWatch().Subscribe([put](const WatchChange& c) {
        if (c.what == WatchChange::What::Sample) put(CsvRow(c.timeMs, c.source, c.value));
    });
    return {};
}

bool Runner::WatchCsvFailed(std::ostream& err) {
    if (m_watchCsvError.empty()) return false;
    err << "vantel-batch: --watch-csv " << Shown(m_watchCsv) << ": " << Shown(m_watchCsvError) << '\n';
    return true;
}

Outcome Runner::Execute(std::string_view text, bool& closed) {
    // Substitution happens before parsing, so a variable's value can become part of a line's verb
    // or arguments.
    const Expected<std::string> substituted = script::Substitute(text, m_vars);
    if (!substituted) return substituted.Result();
    const Expected<ScriptLine> line = script::ParseScriptLine(*substituted);
    if (!line) return line.Result();
    return Carry(*line, closed);
}

Outcome Runner::Expect(const ScriptLine& line) {
    // A negative withinMs means the line gave no bound of its own, so m_waitBound is used.
    const auto bound = line.withinMs >= 0 ? std::chrono::milliseconds(line.withinMs) : m_waitBound;
    const auto until = Clock::now() + bound;
    m_expectations.Begin(line, bound.count());
    std::optional<Outcome> verdict;
    for (;;) {
        // Each turn dispatches queued messages and ticks the watch before asking for a verdict, so
        // an entry produced by that dispatch is judged on the same turn.
        DispatchPending();
        m_console->TickWatch();
        if ((verdict = m_expectations.Look())) break;
        // At the deadline Expired gives the final verdict, whatever Look would still have said.
        if (Clock::now() >= until) {
            verdict = m_expectations.Expired();
            break;
        }
        std::unique_lock lock(m_queueMutex);
        // The wait is capped at kRecheck so Look runs again even when nothing is posted, and it
        // never waits past the deadline.
        if (m_queue.empty()) m_posted.wait_until(lock, std::min(until, Clock::now() + kRecheck), [this] { return !m_queue.empty(); });
    }
    if (*verdict) return {};
    // Any failing verdict, whether from Look or Expired, sets m_boundRanOut, so Run exits with 1
    // rather than 2.
    m_boundRanOut = true;
    return *verdict;
}

Outcome Runner::Carry(const ScriptLine& line, bool& closed) {
    // Verbs that act on console state first drain the queue, so the console has handled everything
    // posted before this line.
    switch (line.verb) {
        case Verb::Field:
        case Verb::Pick:
        case Verb::Menu:
        case Verb::Set:
        case Verb::Watch:
        case Verb::Unwatch:
        case Verb::Close: DispatchPending(); break;
        default: break;
    }
    switch (line.verb) {
        case Verb::Nothing: return {};
        case Verb::Field:
        case Verb::Pick: {
            // line.first carries the field number; Pick uses line.second as the entry to pick.
            const int n = static_cast<int>(line.first);
            FieldHistory& field = m_console->Field(n);
            if (line.verb == Verb::Field) {
                field.TypeAndLeave(line.text);
            } else {
                field.PickAndLeave(static_cast<int>(line.second));
            }
            // The surface is updated to show the field's new selection.
            m_surface.SetField(n, field.Selected());
            return {};
        }
        case Verb::Menu: {
            int id = static_cast<int>(line.first);
            // When a place is named, the id comes from the catalogue row found there and
            // line.first is ignored.
            if (!line.place.empty()) {
                const Expected<const CommandRow*> row = hint::FindByPlace(Catalogue(), line.place, line.button);
                if (!row) return row.Result();
                id = (*row)->id;
            }
            if (!m_console->Command(id)) {
                return Outcome::Failed("no command has the id " + std::to_string(line.first));
            }
            return {};
        }
        case Verb::Expect: return Expect(line);
        case Verb::Capture:
            // A capture reads from the last matched expectation, so it needs an expect line to
            // have matched before it.
            if (!m_expectations.Matched()) {
                return Outcome::Failed("capture " + line.name + ": no expect line has matched yet");
            }
            if (Outcome captured = m_expectations.Capture(line, m_vars); !captured) {
                m_boundRanOut = true;
                return captured;
            }
            return {};
        // The variable is overwritten and used by the substitution of every later line.
        case Verb::Set: m_vars[line.name] = line.text; return {};
        case Verb::Post:
            // Posting to the runner's own target sends the message through the same queue as the
            // link's posts.
            PostMessageW(m_window, WM_PLEXA, static_cast<WPARAM>(line.first), static_cast<LPARAM>(line.second));
            return {};
        case Verb::BofKey: PostMessageW(m_window, WM_BOFKEY, static_cast<WPARAM>(line.first), 0); return {};
        case Verb::Answer:
            // kAnswerClose becomes kQuestionClosed; any other answer is an offset from
            // kAnswerLeft, so 1 gives kAnswerLeft + 1.
            m_surface.QueueAnswer(line.first == script::kAnswerClose ? kQuestionClosed
                                                             : kAnswerLeft + static_cast<int>(line.first));
            return {};
        case Verb::Wait:
            if (WaitIdle()) return {};
            m_boundRanOut = true;
            return Outcome::Failed("wait: no result after " + std::to_string(m_waitBound.count()) + " ms: " + Awaited());
        // Sleep keeps dispatching messages and ticking the watch while the time passes.
        case Verb::Sleep: DispatchFor(static_cast<unsigned>(line.first)); return {};
        case Verb::Close:
            // closed is set whether or not the histories were saved, so Run stops reading lines
            // either way; a save error is kept for Run to report.
            if (!m_keepHistories) {
                m_console->End(std::wstring(kNotSavedNote) + L": no --registry store");
            } else if (const Outcome saved = m_console->SaveHistories()) {
                m_console->End(std::wstring(kSavedNote));
            } else {
                m_saveError = saved.Why();
                m_console->End(std::wstring(kNotSavedNote) + L": " + FromUtf8(m_saveError));
            }
            closed = true;
            return {};
        case Verb::Watch: {
            // A period of 0 or less gives the default, and a larger one is capped at
            // Watch::kMaxPeriodMs.
            const int period = line.first > 0 ? static_cast<int>(std::min<std::int64_t>(line.first, Watch::kMaxPeriodMs))
                                              : Watch::kDefaultPeriodMs;
            const Outcome added = m_console->GetWatch().Add(line.text, period);
            if (added) return {};
            return Outcome::Failed("watch: " + added.Why());
        }
        case Verb::Unwatch:
            if (m_console->GetWatch().Remove(line.text)) return {};
            return Outcome::Failed("unwatch: " + ToUtf8(line.text) + " is not watched");
        case Verb::Handle:
        case Verb::Result:
            // Handle and result lines feed the scripted link, so they fail with any other link.
            if (m_scripted == nullptr) {
                return Outcome::Failed(std::string(line.verb == Verb::Handle ? "handle" : "result") + " lines need --link script");
            }
            if (line.verb == Verb::Handle) {
                // Only the low 16 bits of line.first reach the handle.
                m_scripted->QueueHandle(static_cast<std::int16_t>(line.first));
                return {};
            }
            return m_scripted->QueueResult(line.call, line.ret, line.values);
    }
    return {};
}

bool Runner::DispatchOne() {
    PostedMessage p;
    {
        std::lock_guard lock(m_queueMutex);
        if (m_queue.empty()) return false;
        // The message is copied out under the lock, so OnMessage runs unlocked and the link's
        // thread can keep posting meanwhile.
        p = m_queue.front();
        m_queue.pop_front();
    }
    m_console->OnMessage(p.msg, p.wParam, p.lParam);
    return true;
}

void Runner::DispatchPending() {
    // The drain continues until the queue is empty, including messages posted while it runs.
    while (DispatchOne()) {
    }
}

bool Runner::WaitIdle() {
    const auto until = Clock::now() + m_waitBound;
    for (;;) {
        DispatchPending();
        m_console->TickWatch();
        // The link posts a job's end before the job stops counting as in flight, so when
        // it reports none, every post of its jobs is already queued.
        const std::size_t inFlight = m_console->Link().Backend().JobsInFlight();
        // A controller may consider a job done whose notification never came. The scripted
        // link brings only what a "post" line queued, so nothing else is awaited there.
        const bool awaited = m_scripted == nullptr && m_console->AnyAwaited();
        std::unique_lock lock(m_queueMutex);
        // A non-empty queue loops back to dispatch. Idle means an empty queue, no jobs in flight
        // and nothing awaited.
        if (m_queue.empty()) {
            if (inFlight == 0 && !awaited) return true;
            if (Clock::now() >= until) return false;
            m_posted.wait_until(lock, std::min(until, Clock::now() + kRecheck), [this] { return !m_queue.empty(); });
        }
    }
}

std::string Runner::Awaited() const {
    const std::vector<PendingJob> jobs = m_console->AwaitedJobs();
    // With no awaited jobs, the message falls back to the link's count of jobs in flight.
    if (jobs.empty()) {
        return std::to_string(m_console->Link().Backend().JobsInFlight()) + " jobs of the link still in flight";
    }
    return ToUtf8(hint::AwaitedText(m_console->Rows(), jobs));
}

void Runner::DispatchFor(unsigned ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    do {
        DispatchPending();
        auto next = until;
        // TickWatch gives the next poll time in console milliseconds, and the wait wakes for it
        // early; a poll at 1200 with NowMs 1150 wakes in 50 ms, and a past poll wakes at once.
        if (const auto poll = m_console->TickWatch()) {
            next = std::min(next, Clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(0, *poll - m_console->NowMs())));
        }
        std::unique_lock lock(m_queueMutex);
        m_posted.wait_until(lock, next, [this] { return !m_queue.empty(); });
    } while (Clock::now() < until);
    // One last drain after the deadline, so messages that arrived during the final wait are
    // handled.
    DispatchPending();
}

}  // namespace vantel::batch
