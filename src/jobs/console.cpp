/*
 * Runs commands and routes the link's notifications while keeping a journal of both. RunCommand
 * finds the command's row, pushes a Context, snapshots the parameter fields and journals the
 * command. It then calls the row's direct handler, or its request, and stores the returned handle
 * in the row's slot. Every link call is reported to OnLinkCall, which journals it under the
 * innermost Context and, for a request, records the handle's Origin. Window messages become
 * Notifications that go through a queue, which is drained only while fewer than kMaxOpenBoxes
 * boxes are open; Handle marks the slots that hear a handle and passes the notification to
 * Dispatch.
 */
#include "jobs/console.h"

#include <bitset>

#include <fmt/xchar.h>

#include "jobs/console_context.h"
#include "jobs/convert.h"
#include "jobs/messages.h"
#include "link/call_view.h"
#include "link/trace_link.h"
#include "platform/registry.h"

namespace vantel {

// The backend is wrapped in an observed link whose callback sends every call, with its arguments
// and return value, to OnLinkCall.
CConsole::CConsole(ISurface& surface, std::unique_ptr<link::ILinkBackend> link, CRegPair& appPair,
                   CommandRows rows)
    : m_surface(surface),
      m_rows(rows),
      m_link(link::MakeObservedLink(std::move(link), [this](link::CallId id, std::span<const link::LinkArg> args,
                                                             std::int32_t ret) { OnLinkCall(id, args, ret); })),
      m_appPair(appPair) {
    // Caches each slot's result row and its use, where a slot without a row counts as Clear; the
    // extra last entry holds the Show table's row, where OwnerOf looks for it.
    for (int s = 0; s < kSlotCount; ++s) {
        const CommandRow* owner = SlotOwner(m_rows, s);
        m_slotOwners[static_cast<std::size_t>(s)] = owner;
        m_slotUse[s] = owner != nullptr ? owner->use : SlotUse::Clear;
    }
    m_slotOwners[kSlotCount] = SlotOwner(m_rows, kShowTable);
    MakeWatch();
}

void CConsole::TimeMoved() { m_journal.TimeMoved(); }

JournalEntry CConsole::Entry(JournalKind kind) const {
    JournalEntry e;
    FillEntry(e, kind);
    return e;
}

// With no context only the kind is set. Otherwise the innermost context supplies the rest, and
// latency only when it has a start time: started 1000 and NowMs 1250 give 250.
void CConsole::FillEntry(JournalEntry& e, JournalKind kind) const {
    e.kind = kind;
    if (!m_contexts.empty()) {
        const Context& c = m_contexts.back();
        e.id = c.id;
        e.path = c.path;
        e.handle = c.handle;
        e.slot = c.slot;
        if (c.started) e.latencyMs = NowMs() - *c.started;
    }
}

void CConsole::Record(JournalEntry&& entry) { m_journal.Add(std::move(entry)); }
void CConsole::Record(const JournalEntry& entry) { m_journal.Add(entry); }

void CConsole::OnLinkCall(link::CallId id, std::span<const link::LinkArg> args, std::int32_t ret) {
    // A link call takes the kind of the innermost context, or Direct when no context is open.
    JournalKind kind = m_contexts.empty() ? JournalKind::Direct : m_contexts.back().callKind;
    const bool isRequest = link::kCallIsRequest[static_cast<std::size_t>(id)];
    // The Init made inside Start is journaled as Start and never sets m_userInit; a user's Init
    // that returned 1 does set it, and RunCommand then restarts the watch.
    if (id == link::CallId::Init) {
        kind = m_starting ? JournalKind::Start : JournalKind::Init;
        m_userInit = !m_starting && ret == 1;
    } else if (id == link::CallId::Exit) {
        kind = JournalKind::Exit;
        m_userExit = ret == 1;
    } else if (id == link::CallId::SyncAnswer) {
        kind = JournalKind::Answer;
    } else if (kind == JournalKind::Request && !isRequest) {
        kind = JournalKind::Direct;
    }
    // Every call makes an entry: one kept for them reuses its text's storage, unless an
    // observer of the journal calls the link while it is in use.
    JournalEntry spare;
    JournalEntry& e = m_callEntryInUse ? spare : m_callEntry;
    const bool reused = !m_callEntryInUse;
    m_callEntryInUse = true;
    // Clears the in-use flag on every return path, but only when this call took the shared entry,
    // so a nested call working on spare cannot release the outer call's claim.
    struct Release {
        bool& inUse;
        bool reused;
        ~Release() {
            if (reused) inUse = false;
        }
    } release{m_callEntryInUse, reused};
    e.Clear();
    FillEntry(e, kind);
    // The call's text is built only while the journal records.
    if (m_journal.Recording()) link::AppendCall(e.call, id, args, ret);
    e.ret = ret;
    if (kind == JournalKind::Answer) e.answer = link::Args<link::CallId::SyncAnswer>(args).answer;
    if (isRequest) {
        // A request returns the job's handle, truncated to 16 bits; the latency is dropped because
        // the job only starts now.
        const auto h = static_cast<std::int16_t>(ret);
        e.handle = h;
        e.latencyMs.reset();
        // For a nonzero handle, the origin lets later notifications of it be journaled under this
        // command, with their latency counted from now.
        if (h != 0 && !m_contexts.empty()) {
            OriginOf(h) = Origin{true, m_contexts.back().id, m_contexts.back().path, NowMs()};
        }
        m_journal.AddInPlace(e);
        // Handle 0 means the job did not start: a NotStarted entry follows, and its text depends
        // on whether the link is up.
        if (h == 0) {
            JournalEntry none = Entry(JournalKind::NotStarted);
            none.text = m_linkUp ? Tr(L"nicht gestartet") : Tr(L"nicht gestartet: keine Verbindung");
            Record(std::move(none));
        }
        return;
    }
    m_journal.AddInPlace(e);
}

// A pointer inside block gives 0 to kSlotCount-1; any other pointer is taken to point into
// showTable and is offset by kShowTableSlotBase.
int CConsole::SlotNumber(const std::int16_t* slot) const {
    if (slot >= m_slots.block.data() && slot < m_slots.block.data() + kSlotCount) {
        return static_cast<int>(slot - m_slots.block.data());
    }
    return kShowTableSlotBase + static_cast<int>(slot - m_slots.showTable.data());
}

void CConsole::SlotFreed(int slotNumber, std::int16_t h) {
    JournalEntry e = Entry(JournalKind::SlotFreed);
    e.slot = slotNumber;
    e.handle = h;
    Record(std::move(e));
}

// Every slot and Show-table entry that holds a job, in slot order, until f returns true.
template <class F>
void CConsole::EachBusySlot(F f) const {
    for (int s = 0; s < kSlotCount; ++s) {
        if (m_slots.block[s] != 0 && f(s, m_slots.block[s])) return;
    }
    for (int i = 0; i < kShowTableSize; ++i) {
        if (m_slots.showTable[i] != 0 && f(kShowTableSlotBase + i, m_slots.showTable[i])) return;
    }
}

// Every busy slot is journaled before all are cleared; then the heard handles are reset and every
// origin is forgotten.
void CConsole::ClearAllSlots() {
    EachBusySlot([this](int slotNumber, std::int16_t h) {
        SlotFreed(slotNumber, h);
        return false;
    });
    m_slots.ClearAll();
    m_heard.fill(0);
    for (Origin& o : m_origins) o.known = false;
}

void CConsole::FreeHandle(std::int16_t h) {
    // Journals each slot that holds h, but clears the handle and forgets its origin either way;
    // the non-const OriginOf creates the 65536-entry table if it does not exist yet.
    if (m_slots.Holds(h)) EachBusySlot([this, h](int slotNumber, std::int16_t held) {
        if (held == h) SlotFreed(slotNumber, h);
        return false;
    });
    m_slots.ClearHandle(h);
    OriginOf(h).known = false;
}

int CConsole::PendingHandle(std::int16_t h) const {
    // 0 marks an empty slot, so it is never pending.
    if (h == 0 || !m_slots.Holds(h)) return -1;
    int found = -1;
    EachBusySlot([&found, h](int slotNumber, std::int16_t held) {
        if (held == h) found = slotNumber;
        // Returning true stops the walk, so the first slot in slot order wins.
        return held == h;
    });
    return found;
}

PendingJob CConsole::Pending(int slotNumber, std::int16_t h) const {
    PendingJob job{slotNumber, h, 0, {}, -1};
    // The origin is preferred. Otherwise the slot's row supplies id and path, with Show-table
    // numbers looked up as kShowTable; with neither, id stays 0, path empty and age -1.
    if (const Origin& o = OriginOf(h); o.known) {
        job.id = o.id;
        job.path = o.path;
        job.ageMs = NowMs() - o.started;
    } else if (const CommandRow* row = OwnerOf(slotNumber >= kShowTableSlotBase ? kShowTable : slotNumber)) {
        job.id = row->id;
        job.path = PlainPath(row->path);
    }
    return job;
}

std::vector<PendingJob> CConsole::PendingJobs() const {
    std::vector<PendingJob> jobs;
    EachBusySlot([&](int slotNumber, std::int16_t h) {
        jobs.push_back(Pending(slotNumber, h));
        return false;
    });
    return jobs;
}

bool CConsole::Awaits(int slotNumber, std::int16_t h) const {
    // A slot whose use is not Clear keeps its handle after the result, so it is awaited only until
    // m_heard holds that handle: slot 5 with use Keep and handle 12 waits until a notification of
    // 12 sets m_heard[5] to 12. Clear slots and the Show table are awaited while they hold a job.
    const bool outlivesResult = slotNumber < kSlotCount && m_slotUse[slotNumber] != SlotUse::Clear;
    return !outlivesResult || m_heard[slotNumber] != h;
}

bool CConsole::AnyAwaited() const {
    bool any = false;
    // The lambda returns the flag it sets, so the walk stops at the first awaited job with any
    // still true.
    EachBusySlot([&](int slotNumber, std::int16_t h) { return any = Awaits(slotNumber, h); });
    return any || m_watch->AnyAwaited();
}

std::vector<PendingJob> CConsole::AwaitedJobs() const {
    std::vector<PendingJob> jobs;
    EachBusySlot([&](int slotNumber, std::int16_t h) {
        if (Awaits(slotNumber, h)) jobs.push_back(Pending(slotNumber, h));
        return false;
    });
    // The watch's own jobs until their first value.
    for (const std::int16_t h : m_watch->Awaited()) jobs.push_back({kWatchSlot, h, 0, std::wstring(kWatchPath), -1});
    return jobs;
}

void CConsole::AbortJob(std::int16_t h) {
    // The abort is journaled as a Direct call under its own path and the job's handle.
    Context context(JournalKind::Direct);
    context.path = L"Protokoll/Abbrechen";
    context.handle = h;
    ContextScope scope(*this, std::move(context));
    m_link.CmdAbort(h);
}

void CConsole::BeginClose() {
    // Closing is entered once; draining with m_closing set handles the whole queue however many
    // boxes are open.
    if (m_closing) return;
    m_closing = true;
    Drain();
}

void CConsole::End(const std::wstring& note) {
    m_closing = true;
    Drain();
    JournalEntry e = Entry(JournalKind::Close);
    e.text = note;
    Record(std::move(e));
}

void CConsole::ScriptNote(const std::wstring& text) {
    JournalEntry e = Entry(JournalKind::Script);
    e.text = text;
    Record(std::move(e));
}

void CConsole::LinkNote(const std::wstring& text, bool connected) {
    JournalEntry e = Entry(JournalKind::Link);
    e.text = text;
    Record(std::move(e));
    if (connected) m_watch->Resubscribe();
}

// Fields 1 to kFieldCount, each reset first so one that fails to load is left empty.
void CConsole::LoadHistories() {
    for (int n = 1; n <= kFieldCount; ++n) {
        Field(n) = FieldHistory{};
        // Each further field would wait out the lock again.
        if (LoadHistory(m_appPair, n, Field(n)) == reg::Status::Busy) break;
    }
}

void CConsole::Start(HWND window) {
    m_window = window;
    const FieldTexts shown = m_surface.ReadFields();
    // Texts shown at start are taken with id 0, so NoteFieldTypedForOther never reports them as
    // typed for another command.
    for (int n = 0; n < kFieldCount; ++n) m_typedFor[n] = {shown[n], 0, {}};
    // m_starting is set only around Init, so that OnLinkCall journals it as Start.
    m_starting = true;
    m_link.Init(L"Vantel", L"", WM_PLEXA, window, 223, WM_BOFKEY);
    m_starting = false;
    ClearAllSlots();
}

Outcome CConsole::SaveHistories() { return vantel::SaveHistories(m_appPair, m_fields); }

bool CConsole::Command(int id) { return RunCommand(id, nullptr); }

bool CConsole::Command(int id, const FieldTexts& params) { return RunCommand(id, &params); }

bool CConsole::RunCommand(int id, const FieldTexts* given) {
    // operator[] inserts an empty Known for an id seen for the first time; an id with no row is
    // erased again, so it leaves no entry.
    Known& known = m_known[id];
    if (known.row == nullptr) {
        known.row = FindCommand(m_rows, id);
        if (known.row == nullptr) {
            m_known.erase(id);
            return false;
        }
        known.path = InternPath(PlainPath(known.row->path));
    }
    const CommandRow* row = known.row;
    const std::wstring_view path = known.path;
    // Only block slots get a slot pointer; a Show-table row has its context slot set to
    // kShowTableSlotBase but its handle is not stored here.
    const bool hasSlot = row->slot >= 0 && row->slot < kSlotCount;
    Context context(row->direct != nullptr ? JournalKind::Direct : JournalKind::Request);
    context.id = id;
    context.path = path;
    if (hasSlot) context.slot = row->slot;
    if (row->slot == kShowTable) context.slot = kShowTableSlotBase;
    ContextScope scope(*this, std::move(context));
    // Rows without behaviour yet do nothing, as a menu item without a handler does.
    if (row->direct == nullptr && row->request == nullptr) {
        JournalEntry e = Entry(JournalKind::Command);
        e.text = Tr(L"ohne Funktion");
        Record(std::move(e));
        m_surface.CommandRan(*row);
        return true;
    }
    // Param(n) reads this snapshot until the next command replaces it.
    m_commandParams = given != nullptr ? *given : m_surface.ReadFields();
    JournalEntry command = Entry(JournalKind::Command);
    // Up to the last field that holds something; the file shows all ten.
    std::size_t used = m_commandParams.size();
    while (used > 0 && m_commandParams[used - 1].empty()) --used;
    command.params.assign(m_commandParams.begin(), m_commandParams.begin() + static_cast<std::ptrdiff_t>(used));
    Record(std::move(command));
    m_surface.CommandRan(*row);
    // A restart reads the values its job had, not the fields.
    if (given == nullptr) NoteFieldTypedForOther(*row, path);
    m_watch->OnCommand(path);
    // Cleared so that only an Init or Exit made by this command's own handler counts.
    m_userInit = m_userExit = false;
    if (row->direct != nullptr) {
        row->direct(*this);
    } else {
        std::int16_t* slot = hasSlot ? &m_slots.block[row->slot] : nullptr;
        // With busyCheck, a slot that still holds a handle refuses a new request; the Busy entry
        // carries the held handle, and the box opens unless boxes are suppressed.
        if (row->busyCheck && slot != nullptr && *slot != 0) {
            JournalEntry busy = Entry(JournalKind::Busy);
            busy.handle = *slot;
            busy.text = Tr(kBusyText);
            busy.shown = !BoxesSuppressed();
            Record(busy);
            if (!BoxesSuppressed()) OpenBox(busy.text);
        } else {
            const std::int16_t h = row->request(*this);
            // The handle is stored even when it is 0; clearing m_heard makes the new job awaited
            // again.
            if (slot != nullptr) {
                *slot = h;
                m_heard[row->slot] = 0;
                if (row->use == SlotUse::Keep) {
                    // What its readings are a stream of: a variable the watch can follow, or the command.
                    m_keepSource[row->slot] = row->slot == slot::SetInfo     ? m_commandParams[0]
                                              : row->slot == slot::DPSetInfo ? m_commandParams[0] + L":" + m_commandParams[1]
                                                                              : PlainPath(row->path);
                    // Kept by slot as the values the subscription was started with.
                    m_keepParams[row->slot] = m_commandParams;
                }
            }
        }
    }
    // The user's Init ended every job, the watch's too; the user's Exit pauses the watch.
    if (m_userInit) m_watch->Restart();
    if (m_userExit) m_watch->Suspend();
    m_userInit = m_userExit = false;
    // Draining here handles the notifications held back while the command's boxes were open.
    Drain();
    return true;
}

// A value left in a field from another command is easily read by mistake ("50" typed as a
// variable's value became Select's start line), so the first such field is said.
void CConsole::NoteFieldTypedForOther(const CommandRow& row, std::wstring_view path) {
    // Bits 1 to kFieldCount mark the fields the row reads; bit 0 stays unused.
    std::bitset<kFieldCount + 1> fields;
    for (const ArgSource& s : row.reads) {
        if (s.field > 0 && s.field <= kFieldCount) fields.set(s.field);
    }
    int noted = 0;
    for (int field = 1; field <= kFieldCount; ++field) {
        if (!fields.test(field)) continue;
        TypedFor& typed = m_typedFor[field - 1];
        const std::wstring& text = m_commandParams[field - 1];
        // Changed text is taken as typed for this command. Unchanged, non-empty text typed for a
        // different command is noted, but only the first such field: "50" typed in field 2 for
        // command 7, then read unchanged by command 9, gives noted 2.
        if (text != typed.text) {
            typed = {text, row.id, path};
        } else if (noted == 0 && !text.empty() && typed.id != 0 && typed.id != row.id) {
            noted = field;
        }
    }
    if (noted == 0) return;
    // The field's name only now: naming every field read is the dearer part of a command.
    for (const FieldRead& read : FieldsRead(row)) {
        if (read.field != noted) continue;
        JournalEntry e = Entry(JournalKind::Field);
        e.text = fmt::format(fmt::runtime(Tr(L"Feld {} ({}) = {}, zuletzt für {} eingegeben")), read.field, read.name,
                             m_commandParams[noted - 1], TrPath(m_typedFor[noted - 1].path));
        Record(std::move(e));
    }
}

void CConsole::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PLEXA) {
        OnPlexa(wParam, lParam);
    } else if (msg == WM_BOFKEY) {
        OnBofKey(wParam);
    }
}

void CConsole::OnPlexa(WPARAM wParam, LPARAM lParam) {
    // The handle is the low 16 bits of wParam read as signed, so 0xFFFF gives -1.
    const auto h = static_cast<std::int16_t>(static_cast<std::uint16_t>(wParam & 0xFFFF));
    // The watch's own handles with types 0 to 2 bypass the queue and go straight to HandleWatch.
    if (lParam >= 0 && lParam <= 2 && m_watch->Owns(h)) return HandleWatch(h, lParam);
    Deliver({false, wParam, lParam});
}

void CConsole::OnBofKey(WPARAM wParam) { Deliver({true, wParam, 0}); }

// A result of a job the user started, or a question the controller waits on, always waits
// its turn; streams (subscriptions, messages, mouse, keys) may be diverted.
bool CConsole::Divertible(const Notification& n) const {
    if (n.bofKey) return true;
    if (n.lParam == static_cast<LPARAM>(link::ENotifyType::SyncAddDialog)) return false;
    if (n.lParam != static_cast<LPARAM>(link::ENotifyType::Result)) return true;
    const auto h = static_cast<std::int16_t>(static_cast<std::uint16_t>(n.wParam & 0xFFFF));
    bool usersJob = false;
    // A Result is the user's when a slot holding the handle is a Show-table entry, has no row or
    // has use Clear; a Result for a handle no slot holds stays divertible.
    EachBusySlot([this, &usersJob, h](int slotNumber, std::int16_t held) {
        if (held != h) return false;
        const CommandRow* row = slotNumber >= kShowTableSlotBase ? nullptr : OwnerOf(slotNumber);
        usersJob = row == nullptr || row->use == SlotUse::Clear;
        return usersJob;
    });
    return !usersJob;
}

// Everything goes through the queue, so a notification never overtakes one held back,
// except that past the queue's bound a stream is handled at once without a box.
void CConsole::Deliver(const Notification& n) {
    // Only a full queue diverts. m_diverting suppresses boxes while Handle runs and, being a
    // count, stays raised through nested diversions.
    if (m_queue.size() >= kMaxQueued && Divertible(n)) {
        ++m_diverting;
        ++m_divertedTotal;
        ++m_divertedUnreported;
        Handle(n);
        --m_diverting;
        return;
    }
    m_queue.push_back(n);
    Drain();
}

void CConsole::Drain() {
    // Stops while kMaxOpenBoxes boxes are open, unless closing.
    while ((m_openBoxes < kMaxOpenBoxes || m_closing) && !m_queue.empty()) {
        const Notification n = m_queue.front();
        m_queue.pop_front();
        Handle(n);
    }
    // Once the queue is empty and a box could open, one entry reports all unreported diversions:
    // 37 diverted give one entry with the count 37.
    if (m_divertedUnreported > 0 && m_queue.empty() && m_openBoxes < kMaxOpenBoxes) {
        const auto count = static_cast<std::uint32_t>(m_divertedUnreported);
        m_divertedUnreported = 0;
        JournalEntry e = Entry(JournalKind::Diverted);
        e.text = Format(Tr(kDivertedFormat), count);
        e.shown = !BoxesSuppressed();
        Record(e);
        if (e.shown) OpenBox(e.text);
    }
    if (m_lossDue) SumUpLoss();
}

void CConsole::Handle(const Notification& n) {
    // A key gets its own Direct context, is journaled, goes to the watch and shows its code in
    // hex.
    if (n.bofKey) {
        ContextScope scope(*this, Context(JournalKind::Direct));
        JournalEntry key = Entry(JournalKind::Key);
        key.wParam = static_cast<std::uint64_t>(n.wParam);
        Record(std::move(key));
        m_watch->OnKey(static_cast<std::uint64_t>(n.wParam));
        ShowMessage(Format(L"OnBOFKey: %04x", static_cast<unsigned>(n.wParam)));
        return;
    }
    const auto h = static_cast<std::int16_t>(static_cast<std::uint16_t>(n.wParam & 0xFFFF));
    Context context(JournalKind::Fetch);
    context.handle = h;
    // The origin's start time makes the latency of this notification count from the request.
    if (const Origin& o = OriginOf(h); h != 0 && o.known) {
        context.id = o.id;
        context.path = o.path;
        context.started = o.started;
    }
    ContextScope scope(*this, std::move(context));
    // Marks every block slot holding h as heard, which ends the await for slots that outlive their
    // result.
    if (h != 0) EachHolding(m_slots.block.data(), kSlotCount, h, [this, h](std::size_t s) { m_heard[s] = h; });
    JournalEntry e = Entry(JournalKind::Notification);
    e.type = static_cast<std::int32_t>(n.lParam);
    e.wParam = static_cast<std::uint64_t>(n.wParam);
    Record(std::move(e));
    // An abort that arrives while the link is down is recorded as a job lost with the link.
    if (!m_linkUp && n.lParam == static_cast<LPARAM>(link::ENotifyType::CommandAbort)) NoteLostJob(h);
    Dispatch(n.wParam, n.lParam);
}

void CConsole::ShowMessage(const std::wstring& text) {
    JournalEntry e = Entry(JournalKind::Box);
    e.text = text;
    e.shown = !BoxesSuppressed();
    Record(std::move(e));
    if (!BoxesSuppressed()) OpenBox(text);
}

void CConsole::OpenBox(const std::wstring& text) {
    // The count brackets the modal box, and TimeMoved follows because the box waited.
    ++m_openBoxes;
    m_surface.MessageBox(text);
    --m_openBoxes;
    TimeMoved();
}

int CConsole::AskQuestion(const std::wstring& question, const AnswerCaptions& captions) {
    // Only a close suppresses the question: the controller waits for its answer.
    JournalEntry e = Entry(JournalKind::Question);
    e.text = question;
    e.buttons.assign(captions.begin(), captions.end());
    e.shown = !m_closing;
    Record(std::move(e));
    // While closing, the question is journaled but never opens, and the answer is 0.
    if (m_closing) return 0;
    ++m_openBoxes;
    const int code = m_surface.RunQuestion(question, captions);
    --m_openBoxes;
    TimeMoved();
    return code;
}

}  // namespace vantel
