// The console: the main dialog's logic without a toolkit. It owns the link, the ten
// parameter fields' histories and the job slots; the window that shows it (the wx dialog
// or vantel-batch's text surface) holds the fields' texts and forwards to it.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/translate.h"
#include "jobs/command_row.h"
#include "jobs/history.h"
#include "jobs/journal.h"
#include "jobs/slots.h"
#include "jobs/surface.h"
#include "jobs/watch.h"
#include "link/plexa.h"

class CRegPair;

namespace vantel {

// The journal's note at the end of a session, and the start of the one when saving failed.
inline constexpr std::wstring_view kSavedNote = TrMark(L"Histories gespeichert");
inline constexpr std::wstring_view kNotSavedNote = TrMark(L"Histories nicht gespeichert");
inline constexpr std::wstring_view kBusyText = TrMark(L"Auftrag steht noch aus");
inline constexpr std::wstring_view kFailureText = TrMark(L"Ätschi Bätsch:\r\nFehler!");
// The one box that follows a flood whose notifications went to the journal only.
inline constexpr std::wstring_view kDivertedFormat = TrMark(L"%u Meldungen ohne Box, nur im Protokoll");

// The journal path of the watch's own jobs.
inline constexpr std::wstring_view kWatchPath = TrMark(L"Beobachten");
// The slot of a PendingJob of the watch's own: none of the 133.
inline constexpr int kWatchSlot = -2;

// A job that a slot (or an entry of the Show-variable table) is waiting for.
struct PendingJob {
    int slot;  // 0-132, or kShowTableSlotBase + table index, or kWatchSlot
    std::int16_t handle;
    int id;            // the command that started it; 0 when unknown
    std::wstring path; // its menu path without "&"
    std::int64_t ageMs;  // since its request; -1 when unknown
};

class CConsole {
public:
    // appPair: the application registry pair, parent of the history pairs. rows: the
    // commands it runs (the catalogue); they outlive the console.
    CConsole(ISurface& surface, std::unique_ptr<link::ILinkBackend> link, CRegPair& appPair, CommandRows rows);
    ~CConsole();
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;

    link::CPlexa& Link() { return m_link; }
    Journal& GetJournal() { return m_journal; }
    ISurface& Surface() { return m_surface; }
    JobSlots& Slots() { return m_slots; }

    // Field n's history, n 1 to 10.
    FieldHistory& Field(int n) { return m_fields.at(n - 1); }
    // What the command being carried out (or else the last one) started with: the fields'
    // texts read once as it began, or a restart's values; Param(n), n 1 to 10.
    const std::wstring& Param(int n) const { return m_commandParams.at(n - 1); }

    // Dialog start, in order: LoadHistories (the window shows them), then Start.
    void LoadHistories();
    // CPlexa::Init("Vantel", "", WM_PLEXA, window, 223, WM_BOFKEY), all slots cleared.
    void Start(HWND window);
    // Dialog end: every field's list stored under its index, in one transaction. Failed when
    // nothing was stored.
    Outcome SaveHistories();

    HWND Window() const { return m_window; }
    CommandRows Rows() const { return m_rows; }

    // A command message; false when no command has this id. Runs the request pattern of
    // the command's row: the fields read, busy check, request, handle into the slot.
    bool Command(int id);
    // The same with these parameter strings instead of the fields' texts (a restart).
    bool Command(int id, const FieldTexts& params);

    // A posted window message: WM_PLEXA to the dispatcher, WM_BOFKEY to the key handler.
    void OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnPlexa(WPARAM wParam, LPARAM lParam);
    void OnBofKey(WPARAM wParam);

    // The surface's message box, counted for the nesting bound. Rows show through this,
    // never through Surface() directly.
    void ShowMessage(const std::wstring& text);

    // Message boxes and question dialogs open now, one inside the other.
    int OpenBoxes() const { return m_openBoxes; }
    // Notifications held back because kMaxOpenBoxes boxes are open.
    std::size_t QueuedNotifications() const { return m_queue.size(); }
    // Notifications handled without a box because the queue was full.
    std::uint64_t DivertedNotifications() const { return m_divertedTotal; }

    // Each box runs a nested loop that keeps dispatching; past this many open boxes, further
    // notifications wait, in order, until one closes, so a flood cannot exhaust the stack.
    static constexpr int kMaxOpenBoxes = 16;
    // Past this many waiting notifications, further ones are handled at once into the
    // journal without a box; results of the user's own jobs and questions always wait.
    static constexpr std::size_t kMaxQueued = 1000;

    // Results, messages, notifications and busy refusals go to the journal only, without a
    // box; the question dialog still opens, since the controller waits for its answer.
    void SetJournalOnly(bool on) { m_journalOnly = on; }
    bool JournalOnly() const { return m_journalOnly; }

    // A close request: no box or question opens from now on (a question is answered 0, as
    // its close box does), and everything queued is handled into the journal. The window
    // closes the boxes it still shows.
    void BeginClose();
    bool Closing() const { return m_closing; }
    // The dialog has ended; note says how (for instance that the histories were saved).
    void End(const std::wstring& note);

    // A recording or replay of a script started or ended; text says which, and the file.
    void ScriptNote(const std::wstring& text);
    // The link to a controller of its own connected, broke or was refused; text says which.
    // Once it is connected again, the watch subscribes anew.
    void LinkNote(const std::wstring& text, bool connected = false);

    // A controller of its own, as the window hears of it. The first report, at start, says
    // in a box when the controller cannot be reached; later ones mark when the link was lost,
    // and once it is back, one box sums up the user's jobs that ended with it and offers to
    // restart the standing ones (subscriptions) with the values they were started with.
    struct LinkReport {
        bool connected = false;
        std::wstring journal;  // the journal's text of the state
        std::wstring where;    // "unix:/run/vantel/controller.sock"
        std::wstring reason;   // why it is not connected, in the controller's or system's words
    };
    void LinkStarted(const LinkReport& report);
    void LinkChanged(const LinkReport& report);
    bool LinkConnected() const { return m_linkUp; }

    // The sources the console follows over time (the watch window, "watch" lines). With none,
    // the console sends nothing of its own.
    Watch& GetWatch() { return *m_watch; }
    // Polls of the watch that are due; when the next is due (on NowMs's clock), or nothing.
    std::optional<std::int64_t> TickWatch();
    // A stream box's "Nur noch beobachten": the source goes to the watch and shows no box of
    // its own until it is no longer watched. False for a source the watch cannot follow.
    bool WatchInstead(const std::wstring& source);
    // Whether WatchInstead can take the source: a variable, "6D" or "KeySwitch"; not a
    // command's own stream such as the file manager's Notify jobs.
    bool CanWatchInstead(const std::wstring& source) const;
    bool WatchedInstead(const std::wstring& source) const { return m_watchOnly.count(source) != 0; }
    // Progress reports go to the status line (ISurface::ShowProgress) instead of boxes.
    void SetProgressInStatus(bool on) { m_progressInStatus = on; }
    bool ProgressInStatus() const { return m_progressInStatus; }

    // Every slot and Show-table entry that holds a handle, in slot order.
    std::vector<PendingJob> PendingJobs() const;
    // The pending jobs a script's "wait" still waits for, in slot order: a job whose slot
    // its result clears (and the Show table's) until its result or abort; a subscription or
    // test slot only until its first notification, since it may never say more.
    std::vector<PendingJob> AwaitedJobs() const;
    // Whether AwaitedJobs() holds any: asked after every notification a script waits for.
    bool AnyAwaited() const;
    // CmdAbort of a pending job from outside the menus (the journal window).
    void AbortJob(std::int16_t h);

    // Clears every slot and Show-table entry (link start and "&Init").
    void ClearAllSlots();
    // Clears every slot and Show-table entry that holds h.
    void FreeHandle(std::int16_t h);

    // Milliseconds on a clock that only goes forward, for latencies: the journal's
    // (Journal::steadyClock), held for the event.
    std::int64_t NowMs() const { return m_journal.SteadyMs(); }
    // After a wait (a box, a question, a pause) within one event: what follows reads the
    // clocks anew instead of sharing the event's reading.
    void TimeMoved();

private:

    struct Notification {
        bool bofKey;
        WPARAM wParam;
        LPARAM lParam;
    };

    // Who started a job, for the journal's command column and latency.
    struct Origin {
        bool known = false;
        int id = 0;
        std::wstring_view path;  // interned
        std::int64_t started = 0;
    };

    // What the entries made now belong to; nested boxes nest these.
    struct Context {
        explicit Context(JournalKind k) : callKind(k) {}
        JournalKind callKind;  // what a link call made now is
        int id = 0;
        std::wstring_view path;  // interned
        std::optional<std::int16_t> handle;
        std::optional<int> slot;
        std::optional<std::int64_t> started;
    };
    class ContextScope;

    bool RunCommand(int id, const FieldTexts* given);
    JournalEntry Entry(JournalKind kind) const;
    void FillEntry(JournalEntry& e, JournalKind kind) const;
    void Record(JournalEntry&& entry);
    void Record(const JournalEntry& entry);
    void OnLinkCall(link::CallId id, std::span<const link::LinkArg> args, std::int32_t ret);
    int SlotNumber(const std::int16_t* slot) const;
    PendingJob Pending(int slotNumber, std::int16_t h) const;
    // The first slot (or kShowTableSlotBase + table index) that holds h; -1 when none does.
    int PendingHandle(std::int16_t h) const;
    // Whether a script's "wait" waits for the job h in this slot.
    bool Awaits(int slotNumber, std::int16_t h) const;
    void SlotFreed(int slotNumber, std::int16_t h);
    bool Divertible(const Notification& n) const;
    bool BoxesSuppressed() const { return m_journalOnly || m_diverting > 0 || m_closing; }
    // The surface's box, counted for the nesting bound; the caller has journaled it.
    void OpenBox(const std::wstring& text);
    template <class F>
    void EachBusySlot(F f) const;

    void Deliver(const Notification& n);
    void Drain();
    void Handle(const Notification& n);
    void Dispatch(WPARAM wParam, LPARAM lParam);
    int AskQuestion(const std::wstring& question, const AnswerCaptions& captions);
    // The failure box; its journal entry carries why, when the link can tell.
    void ShowFailure(std::wstring reason = {});
    // A stream's reading (a 6D reading, a subscription's result, the key switch): a box the
    // surface may merge, delay or leave to the journal.
    void ShowStream(const std::wstring& source, const std::wstring& text);
    void HandleWatch(std::int16_t h, LPARAM type);
    // A job of the user's that the lost link ended; summed up once the link is back.
    void NoteLostJob(std::int16_t h);
    void SumUpLoss();
    void OnWatchChange(const WatchChange& change);
    void MakeWatch();
    class WatchLink;

    void OnResult(std::int16_t h);
    void RunResultRow(const CommandRow* row, std::int16_t& slot, std::int16_t h);
    void OnSyncAddMessage(std::int16_t h);
    void OnCommandAbort(std::int16_t h);
    void OnAsyncAddMessage(std::int16_t h);
    void OnAsyncSubMessage(std::int16_t h);
    void OnAsyncConfirm(std::int16_t h);
    void OnAsyncAddDialog(std::int16_t h);
    void OnAsyncAnswer(std::int16_t h);
    void OnSyncAddDialog(std::int16_t h);
    void On6DMouse(std::int16_t h);
    void OnKeySwitch(std::int16_t h);
    void OnProgressInfo(std::int16_t h);

    ISurface& m_surface;
    CommandRows m_rows;
    Journal m_journal;
    JournalEntry m_callEntry;
    bool m_callEntryInUse = false;
    std::vector<Context> m_contexts;

    // A command's row and journal path, found once.
    struct Known {
        const CommandRow* row = nullptr;
        std::wstring_view path;
    };
    std::unordered_map<int, Known> m_known;
    // By the handle's 16 bits: a job's command and start, for as long as a slot holds it.
    // One per handle, 2 MiB: made at the first job, not on the way to the window.
    std::vector<Origin> m_origins;
    Origin& OriginOf(std::int16_t h) {
        if (m_origins.empty()) m_origins.resize(1 << 16);
        return m_origins[static_cast<std::uint16_t>(h)];
    }
    const Origin& OriginOf(std::int16_t h) const {
        static const Origin unknown;
        return m_origins.empty() ? unknown : m_origins[static_cast<std::uint16_t>(h)];
    }
    link::CPlexa m_link;
    CRegPair& m_appPair;
    std::array<FieldHistory, kFieldCount> m_fields;
    FieldTexts m_commandParams;  // a snapshot per command; the texts themselves are the surface's
    JobSlots m_slots;
    std::array<SlotUse, kSlotCount> m_slotUse{};  // from each slot's result row
    // Each slot's result row, the Show table's last: every result looks its row up.
    std::array<const CommandRow*, kSlotCount + 1> m_slotOwners{};
    const CommandRow* OwnerOf(int slot) const {
        if (slot == kShowTable) return m_slotOwners[kSlotCount];
        return slot >= 0 && slot < kSlotCount ? m_slotOwners[static_cast<std::size_t>(slot)] : nullptr;
    }
    // Per slot, the handle of its job once a notification of it was handled; a job whose
    // slot outlives its result is awaited until then.
    std::array<std::int16_t, kSlotCount> m_heard{};
    HWND m_window = 0;
    int m_openBoxes = 0;
    std::deque<Notification> m_queue;
    bool m_journalOnly = false;
    bool m_closing = false;
    bool m_starting = false;
    int m_diverting = 0;
    std::uint64_t m_divertedTotal = 0;
    std::uint64_t m_divertedUnreported = 0;

    std::unique_ptr<WatchHost> m_watchLink;  // a WatchLink
    std::unique_ptr<Watch> m_watch;
    std::set<std::wstring> m_watchOnly;                // sources whose boxes went to the watch
    std::array<std::wstring, kSlotCount> m_keepSource;  // a subscription's source, by slot
    bool m_progressInStatus = false;
    bool m_userInit = false, m_userExit = false;       // a command's Init or Exit just now

    // Per field, the text the last command that read it saw, and the command the user typed
    // it for: the first to read it after it changed (none for the text the session began with).
    struct TypedFor {
        std::wstring text;
        int id = 0;
        std::wstring_view path;  // interned
    };
    std::array<TypedFor, kFieldCount> m_typedFor;
    void NoteFieldTypedForOther(const CommandRow& row, std::wstring_view path);

    // The link of a controller of its own; the embedded one never breaks.
    struct LostJob {
        int id;
        std::wstring_view path;
        bool standing;        // a subscription: offered for a restart
        FieldTexts params;    // as its command read them
    };
    bool m_linkUp = true;
    bool m_lossOpen = false;              // lost, and not yet summed up
    bool m_lossDue = false;               // back after a loss; the summary waits for quiet
    std::int64_t m_lostAtMs = 0;          // wall clock
    std::vector<LostJob> m_lostJobs;
    std::array<FieldTexts, kSlotCount> m_keepParams;  // a subscription's parameters, by slot
};

}  // namespace vantel
