// The notification handlers: one per notification type, found in a table keyed by the type.
#include "jobs/console.h"

#include "jobs/convert.h"

namespace vantel {
namespace {

using link::BoolArray;
using link::CFileTime;
using link::EMessageType;
using link::StringArray;

// The buffer starts zeroed, so the returned string is whatever text Format left before the first
// null, and empty if it left none.
std::wstring StampText(const CFileTime& time) {
    wchar_t buf[256] = {};
    time.Format(buf, 256, L"%h:%m:%s'%U");
    return buf;
}

// What the controller message and dialog notifications deliver before their lists.
struct MessageHead {
    CFileTime time;
    std::uint32_t handle = 0;
    EMessageType type{};
    std::uint32_t number = 0;
    std::wstring text1, text2, text3;

    // The kind is spliced into the format string itself, between the stamp and the numbers; the
    // handle prints in hex and the type is cast to int32 so it can pass through %ld, giving e.g.
    // "Handle:1a Type:2 Number:5" for handle 26.
    std::wstring Text(std::wstring_view kind) const {
        const std::wstring format = L"%s\n" + std::wstring(kind) + L"\nHandle:%lx Type:%ld Number:%ld\n%s\n%s\n%s";
        return Format(format, StampText(time), handle, static_cast<std::int32_t>(type), number, text1, text2, text3);
    }
};

// A dialog as both fetch calls deliver it.
struct DialogMessage {
    // params pair with flags and answers with answerFlags by index, as ListLines reads them.
    MessageHead head;
    StringArray params, answers;
    BoolArray flags, answerFlags;
};

// Fetch is a pointer to a CPlexa member, so one body serves GetAsyncAddDialog and
// GetSyncAddDialog; the fetch's result comes back unchanged, and the callers treat 1 as fetched
// and 0 as failed.
template <auto Fetch>
int FetchDialog(link::CPlexa& link, std::int16_t h, DialogMessage& d) {
    MessageHead& m = d.head;
    return (link.*Fetch)(h, m.time, m.handle, m.type, m.number, m.text1, m.text2, m.text3, d.params, d.flags,
                         d.answers, d.answerFlags);
}

// A message as both fetch calls deliver it; its lists are not shown.
template <auto Fetch>
int FetchMessage(link::CPlexa& link, std::int16_t h, MessageHead& m) {
    // The lists land in locals and are discarded when the call returns.
    StringArray params;
    BoolArray flags;
    return (link.*Fetch)(h, m.time, m.handle, m.type, m.number, m.text1, m.text2, m.text3, params, flags);
}

// A flag missing from a list shorter than its strings shows as 0.
std::wstring ListLines(const StringArray& strings, const BoolArray& flags) {
    // For strings {A, B} and flags {true} the result is "\nA 1\nB 0"; flags past the last string
    // are never read.
    std::wstring text;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const int flag = i < flags.size() && flags[i] ? 1 : 0;
        text += Format(L"\n%s %d", strings[i], flag);
    }
    return text;
}

}  // namespace

// The entry is recorded whether or not a box opens, with shown telling the journal which of the
// two happened.
void CConsole::ShowFailure(std::wstring reason) {
    JournalEntry e = Entry(JournalKind::Box);
    e.text = Tr(kFailureText);
    e.reason = std::move(reason);
    e.shown = !BoxesSuppressed();
    Record(std::move(e));
    if (!BoxesSuppressed()) OpenBox(Tr(kFailureText));
}

// A type without a handler is a failure; the handlers fetch what their type announces.
void CConsole::Dispatch(WPARAM wParam, LPARAM lParam) {
    using T = link::ENotifyType;
    // Searched front to back and the first match wins; the four AsyncAdd kinds that carry a plain
    // message share one handler.
    static constexpr struct {
        T type;
        void (CConsole::*handle)(std::int16_t);
    } kHandlers[] = {
        {T::Result,              &CConsole::OnResult},
        {T::SyncAddMessage,      &CConsole::OnSyncAddMessage},
        {T::CommandAbort,        &CConsole::OnCommandAbort},
        {T::AsyncAddInfo,        &CConsole::OnAsyncAddMessage},
        {T::AsyncAddState,       &CConsole::OnAsyncAddMessage},
        {T::AsyncAddAcknowledge, &CConsole::OnAsyncAddMessage},
        {T::AsyncAddWait,        &CConsole::OnAsyncAddMessage},
        {T::AsyncSubMessage,     &CConsole::OnAsyncSubMessage},
        {T::AsyncConfirm,        &CConsole::OnAsyncConfirm},
        {T::AsyncAddDialog,      &CConsole::OnAsyncAddDialog},
        {T::AsyncAnswer,         &CConsole::OnAsyncAnswer},
        {T::SyncAddDialog,       &CConsole::OnSyncAddDialog},
        {T::Mouse6D,             &CConsole::On6DMouse},
        {T::KeySwitch,           &CConsole::OnKeySwitch},
        {T::ProgressInfo,        &CConsole::OnProgressInfo},
    };
    // Only the low 16 bits of wParam are kept and then read as signed, so a low word of 0xFFFF
    // arrives as handle -1.
    const auto h = static_cast<std::int16_t>(static_cast<std::uint16_t>(wParam & 0xFFFF));
    for (const auto& handler : kHandlers) {
        if (static_cast<LPARAM>(handler.type) == lParam) return (this->*handler.handle)(h);
    }
    ShowFailure();
}

// An idle slot holds no job, so it never matches, not even a handle of 0.
void CConsole::OnResult(std::int16_t h) {
    // The show table is tried first; the loop then finds the entry itself so RunResultRow gets a
    // reference to that exact slot and can clear it.
    if (h != 0 && m_slots.InShowTable(h)) {
        for (std::int16_t& entry : m_slots.showTable) {
            if (entry == h) return RunResultRow(OwnerOf(kShowTable), entry, h);
        }
    }
    if (h != 0) {
        // Mostly one slot holds the handle, and then the search order has nothing to decide.
        int holding = 0;
        std::size_t first = 0;
        EachHolding(m_slots.block.data(), kSlotCount, h, [&](std::size_t s) {
            if (holding++ == 0) first = s;
        });
        // A lone holder counts only when kSearched marks its slot; otherwise holding is 1 and the
        // code falls through to the abort below.
        if (holding == 1 && kSearched[first]) {
            return RunResultRow(OwnerOf(static_cast<int>(first)), m_slots.block[first], h);
        }
        if (holding > 1) {
            // With several holders, the first slot in kResultSearchOrder that holds h wins; a
            // holder missing from that order is never chosen.
            for (const std::uint8_t s : kResultSearchOrder) {
                if (m_slots.block[s] == h) return RunResultRow(OwnerOf(s), m_slots.block[s], h);
            }
        }
    }
    // Reached for handle 0 and for any handle no slot claims: the job is aborted on the link
    // before the failure shows.
    m_link.CmdAbort(h);
    ShowFailure();
}

// Acknowledge rows return before anything is fetched or freed; a missing row, or a row without a
// result function, gives result 0 and so a failure.
void CConsole::RunResultRow(const CommandRow* row, std::int16_t& slot, std::int16_t h) {
    if (row != nullptr && row->use == SlotUse::Acknowledge) return;
    const bool clear = row == nullptr || row->use == SlotUse::Clear;
    // A nested command may have put a new job into the slot while the box was open.
    const auto release = [&] {
        if (clear && slot == h) {
            SlotFreed(SlotNumber(&slot), h);
            slot = 0;
            if (PendingHandle(h) < 0) OriginOf(h).known = false;
        }
    };
    std::wstring message;
    const int result = row != nullptr && row->result != nullptr ? row->result(*this, h, message) : 0;
    // Any result other than 1 or 0 releases the slot without showing anything.
    if (result == 1) {
        // A subscription's results are a stream: every change of what it watches. Each one's
        // latency counts from the one before; from the request, it would only grow.
        if (row != nullptr && row->use == SlotUse::Keep) {
            ShowStream(m_keepSource[static_cast<std::size_t>(row->slot)], message);
            if (Origin& o = OriginOf(h); o.known) o.started = NowMs();
        } else {
            ShowMessage(message);
        }
        // Released only after the message is shown, which is why release checks slot == h again.
        release();
    } else {
        release();
        // The reason is asked of the backend after the slot is released, still by the job's
        // handle.
        if (result == 0) ShowFailure(m_link.Backend().FailureReason(h));
    }
}

void CConsole::OnSyncAddMessage(std::int16_t h) {
    MessageHead m;
    const int result = FetchMessage<&link::CPlexa::GetSyncAddMessage>(m_link, h, m);
    if (result == 1) ShowMessage(m.Text(L"SyncAddMessage"));
    // Freed whatever the fetch returned, and before a failure box can open.
    FreeHandle(h);
    if (result == 0) ShowFailure();
}

void CConsole::OnCommandAbort(std::int16_t h) {
    ShowMessage(L"Cmd Abort");
    bool fetched = false;
    int result = 0;
    // Only the job in the AbortTest slot has an info result fetched; any other aborted handle is
    // only freed, and a failure shows only when a fetch was tried and returned 0.
    if (h != 0 && m_slots.block[slot::AbortTest] == h) {
        fetched = true;
        std::wstring text;
        result = m_link.SetInfoResult(h, text);
        if (result == 1) ShowMessage(text);
    }
    FreeHandle(h);
    if (fetched && result == 0) ShowFailure();
}

void CConsole::OnAsyncAddMessage(std::int16_t h) {
    MessageHead m;
    const int result = FetchMessage<&link::CPlexa::GetAsyncAddMessage>(m_link, h, m);
    if (result == 1) {
        // The watch sees the first text before the message is shown; unlike the sync message, no
        // handle is freed here.
        m_watch->OnMessage(m.text1);
        ShowMessage(m.Text(L"AsyncAddMessage"));
    }
    if (result == 0) ShowFailure();
}

void CConsole::OnAsyncSubMessage(std::int16_t h) {
    CFileTime time;
    std::uint32_t handle = 0;
    const int result = m_link.GetAsyncSubMessage(h, time, handle);
    if (result == 1) ShowMessage(Format(L"%s\nAsyncSubMessage\nHandle:%lx", StampText(time), handle));
    if (result == 0) ShowFailure();
}

void CConsole::OnAsyncConfirm(std::int16_t h) {
    std::uint32_t handle = 0;
    const int result = m_link.GetAsyncConfirm(h, handle);
    if (result == 1) ShowMessage(Format(L"AsyncConfirm\nHandle:%lx", handle));
    if (result == 0) ShowFailure();
}

void CConsole::OnAsyncAddDialog(std::int16_t h) {
    DialogMessage d;
    const int result = FetchDialog<&link::CPlexa::GetAsyncAddDialog>(m_link, h, d);
    if (result == 1) {
        const std::wstring lists =
            L"\nParams:" + ListLines(d.params, d.flags) + L"\nAnswers:" + ListLines(d.answers, d.answerFlags);
        ShowMessage(d.head.Text(L"AsyncAddDialog") + lists);
    }
    if (result == 0) ShowFailure();
}

void CConsole::OnAsyncAnswer(std::int16_t h) {
    std::uint32_t handle = 0;
    std::int16_t answer = 0;
    const int result = m_link.GetAsyncAnswer(h, handle, answer);
    if (result == 1) ShowMessage(Format(L"AsyncAnswer\nHandle:%lx\nAnswer:%hd", handle, answer));
    if (result == 0) ShowFailure();
}

void CConsole::OnSyncAddDialog(std::int16_t h) {
    DialogMessage d;
    const int result = FetchDialog<&link::CPlexa::GetSyncAddDialog>(m_link, h, d);
    if (result == 1) {
        AnswerCaptions captions;
        // Captions past the dialog's answers keep their defaults, and answers past the captions
        // are dropped.
        for (std::size_t k = 0; k < captions.size() && k < d.answers.size(); ++k) captions[k] = d.answers[k];
        // Both dialog kinds carry the heading "AsyncAddDialog".
        const int code = AskQuestion(d.head.Text(L"AsyncAddDialog"), captions);
        // The reply carries both the notification handle and the dialog's own handle from its
        // head.
        m_link.SyncAnswer(h, d.head.handle, AnswerOf(code));
    }
    if (result == 0) ShowFailure();
}

void CConsole::On6DMouse(std::int16_t h) {
    std::int16_t x = 0, y = 0, z = 0, a = 0, b = 0, c = 0;
    const int result = m_link.PHGGet6DMouse(h, x, y, z, a, b, c);
    if (result == 1) {
        const std::int16_t values[6] = {x, y, z, a, b, c};
        m_watch->On6D(values);
        ShowStream(L"6D", Format(L"6DMouse\nX:%d\tY:%d\tZ:%d\nA:%d\tB:%d\tC:%d", x, y, z, a, b, c));
    }
    if (result == 0) ShowFailure();
}

void CConsole::OnKeySwitch(std::int16_t h) {
    std::int16_t position = 0;
    const int result = m_link.KeySwitchResult(h, position);
    if (result == 1) {
        m_watch->OnKeySwitch(position);
        ShowStream(L"KeySwitch", Format(L"KeySwitch %hd", position));
    }
    if (result == 0) ShowFailure();
}

// Unlike every other fetch, any non-zero result counts as success here.
void CConsole::OnProgressInfo(std::int16_t h) {
    std::int16_t percent = 0;
    std::wstring text;
    if (m_link.GetProgressInfo(h, percent, text) != 0) {
        m_watch->OnProgress(percent, text);
        const std::wstring box = Format(L"ProgressInfo Job %hd: %hd%% %s", h, percent, text);
        // With progress not shown in the status, each step opens a message; otherwise it is only
        // journaled, marked as not shown, and the status gets e.g. "Copy: 40 %" for text Copy and
        // 40 percent.
        if (!m_progressInStatus) return ShowMessage(box);
        JournalEntry e = Entry(JournalKind::Box);
        e.text = box;
        e.shown = false;
        Record(std::move(e));
        m_surface.ShowProgress(Format(L"%s: %hd %%", text, percent));
    } else {
        ShowFailure();
    }
}

}  // namespace vantel
