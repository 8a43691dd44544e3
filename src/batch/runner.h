// vantel-batch's main dialog: the console on a text surface, with a window whose posts
// queue up until the script lets them be dispatched.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <ostream>
#include <string>

#include "batch/batch_surface.h"
#include "jobs/console.h"
#include "jobs/journal_file.h"
#include "platform/registry.h"
#include "platform/winmsg.h"
#include "remote/remote_link.h"
#include "script/expectations.h"
#include "script/script.h"
#include "script/scripted_link.h"

namespace vantel::batch {

using script::ScriptLine;
using script::Verb;

enum class LinkKind { Sim, Script, Remote };

struct Options {
    LinkKind link = LinkKind::Sim;
    bool trace = false;
    std::string journal;  // a JSON Lines file for the journal; empty: none
    // The store the histories are read from at the start and saved to at "close"; it
    // becomes this process's user store. Empty: the run starts with empty histories and
    // saves none, whatever store the environment names.
    std::string registry;
    remote::LinkChoice remote{};  // LinkKind::Remote: the controller and the credentials
    std::int64_t waitBoundMs = script::kDefaultTimeoutMs;  // "# timeout:": how long a "wait" waits at most
    std::string watchCsv;  // every sample of the watch, as CSV, at the end of the run; empty: none
    // A journal file for the regression runner that started this run, its own whatever the
    // script does with --journal; empty: none.
    std::string channel;
};

class Runner {
public:
    // Output lines go to out.
    Runner(const Options& options, std::ostream& out);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // The dialog opens: histories loaded, then the console started on the window.
    void Open();

    // Opens the journal files of options.journal and options.channel, if any.
    Outcome OpenJournal();
    // Opens options.watchCsv, where the watch's samples go as they come.
    Outcome OpenWatchCsv();
    // Reaches the controller of LinkKind::Remote. Nothing to do for the other links.
    Outcome Connect();

    // Opens the dialog and runs the script to its end or to its "close" line; 0, or 2
    // after writing "vantel-batch: line N: reason" to err for a line that cannot be read
    // or carried out, 1 (said so too) for a "wait" that ran past its bound, or 3 when the journal file could not be written, "close" could not
    // save the histories or the remote controller was lost (a line on err says which).
    // Only "close" saves the histories, and only with options.registry. When the headers
    // were read already, headerLines counts them and firstCommand is the line after them,
    // the first to run.
    int Run(std::istream& script, std::ostream& err, int headerLines = 0, std::string_view firstCommand = {});

    // One line; failed when it cannot be read or carried out (or, with BoundRanOut(), when
    // a "wait" gave up). closed is set by "close".
    Outcome Execute(std::string_view line, bool& closed);

    // Handles every notification queued so far, and those that handling them queues.
    void DispatchPending();
    // Dispatches until nothing is queued, the link has no job in flight and the console
    // awaits no job; false when that took longer than the bound.
    bool WaitIdle();
    bool BoundRanOut() const { return m_boundRanOut; }

    CConsole& Console() { return *m_console; }
    // The window as text: it holds what the fields say.
    BatchSurface& Surface() { return m_surface; }
    HWND Window() const { return m_window; }
    // Null unless the link is the scripted one.
    link::ScriptedLink* Scripted() { return m_scripted; }

private:
    Outcome Carry(const ScriptLine& line, bool& closed);
    // An "expect" line: failed (with m_boundRanOut, exit status 1) when it did not hold.
    Outcome Expect(const ScriptLine& line);
    // The remote controller was lost: said on err (once) and in the journal.
    bool LinkLost(std::ostream& err);
    bool DispatchOne();
    // What a "wait" that gave up still waited for.
    std::string Awaited() const;
    void DispatchFor(unsigned ms);

    bool WatchCsvFailed(std::ostream& err);

    std::string m_journalPath;
    std::string m_channelPath;
    std::string m_watchCsv;
    int m_watchCsvFd = -1;
    std::string m_watchCsvError;
    bool m_keepHistories = false;
    std::string m_saveError;  // why "close" saved nothing; empty when it did
    JournalFile m_journalFile;
    JournalFile m_channelFile;
    LineWriter m_out;
    BatchSurface m_surface;
    CRegPair m_appPair;
    link::ScriptedLink* m_scripted = nullptr;
    remote::RemoteLink* m_remote = nullptr;
    std::string m_linkError;  // why the remote link could not be made
    std::chrono::milliseconds m_waitBound;
    bool m_boundRanOut = false;

    script::Expectations m_expectations;
    std::map<std::string, std::wstring> m_vars;  // capture and set
    std::unique_ptr<CConsole> m_console;

    std::mutex m_queueMutex;
    std::condition_variable m_posted;
    std::deque<PostedMessage> m_queue;
    HWND m_window = 0;
};

}  // namespace vantel::batch
