/*
 * Stands between the engine and the session's window. Deliver keeps a notification's payload in
 * the mailbox and queues a window message naming its handle and type, PostRaw queues the message
 * alone, and TakePosts hands out the queue in order. Fetch answers fetch and result calls by
 * taking the matching payload out of the mailbox into the call's out-arguments. Nothing is kept or
 * posted before Open.
 */
#include "sim/engine/outbox.h"

#include "link/bounds.h"
#include "sim/internal.h"

namespace vantel::sim {

namespace {
void PutOut(const LinkArg& a, const Out& v) {
    std::visit([&](const auto& x) { PutAs(a, x); }, v);
}

// Gives the kind each fetch call takes. Any other call is a result call and takes Kind::Result.
Kind MailKindOf(CallId id) {
    switch (id) {
        case CallId::GetSyncAddMessage: return Kind::SyncMsg;
        case CallId::GetAsyncAddMessage: return Kind::AsyncMsg;
        case CallId::GetAsyncSubMessage: return Kind::SubMsg;
        case CallId::GetAsyncConfirm: return Kind::Confirm;
        case CallId::GetAsyncAddDialog: return Kind::AsyncDialog;
        case CallId::GetAsyncAnswer: return Kind::Answer;
        case CallId::GetSyncAddDialog: return Kind::SyncDialog;
        case CallId::KeySwitchResult: return Kind::Key;
        case CallId::GetProgressInfo: return Kind::Progress;
        default: return Kind::Result;
    }
}

// The fetches of a message or a dialog: the dialog's calls have its answers besides.
template <CallId C>
std::int32_t PutMessage(std::span<const LinkArg> args, const SimMessage& m) {
    Args<C> out(args);
    out.time = CFileTime(m.stamp);
    out.message = m.handle;
    out.type = static_cast<EMessageType>(m.kind);
    out.number = m.number;
    out.text1 = m.text1;
    out.text2 = m.text2;
    out.text3 = m.text3;
    // Only the dialog calls have answer arguments, and for them every answer is flagged true.
    if constexpr (requires { out.answers; }) {
        out.answers = StringArray(m.answers);
        out.answerFlags = BoolArray(m.answers.size(), true);
    }
    return 1;
}
}  // namespace

Outbox::Outbox(const SimConfig& config, SimLog& log, Timekeeper& clock)
    : m_cfg(config), m_log(log), m_clock(clock), m_mailbox(config.mailboxCount, config.mailboxBytes) {}

void Outbox::Open(HWND window, UINT plexaMsg, UINT keyMsg) {
    m_open = true;
    m_window = window;
    m_plexaMsg = plexaMsg;
    m_keyMsg = keyMsg;
}

bool Outbox::PostRaw(std::int16_t h, ENotifyType type, std::int16_t job) {
    // Before Open, or without a window, nothing is queued and false comes back, so the mouse
    // counts no post.
    if (!m_open || m_window == 0) return false;
    if (m_log.TracesNotifications()) m_log.TracePost(h, static_cast<std::int32_t>(type));
    // The handle passes through uint16_t, so WPARAM carries its 16 bits without sign extension.
    // LPARAM carries the notification type.
    m_posts.push_back({m_window, m_plexaMsg, static_cast<WPARAM>(static_cast<std::uint16_t>(h)), static_cast<LPARAM>(type), job});
    return true;
}

void Outbox::Deliver(std::int16_t h, ENotifyType type, Payload p, std::int16_t job, bool stream) {
    if (!m_open) return;  // nobody listens: nothing is kept either
    // Keep returns a count only when it starts a run of drops, so the log gets one record per run.
    if (const auto dropped = m_mailbox.Keep(h, std::move(p), stream)) {
        m_log.AddOwn(m_clock.Stamp(), L"Mailbox", L"", kLogMailboxFull, 2,
                     L"Unread notifications over " + std::to_wstring(m_cfg.mailboxCount) + L" or " +
                         std::to_wstring(m_cfg.mailboxBytes) + L" bytes: the oldest are dropped",
                     L"Dropped so far: " + std::to_wstring(*dropped));
    }
    PostRaw(h, type, job);
}

// act runs against an empty queue so its posts can be set aside, and result's posts then join
// those queued before. For example, with A queued, act posting B and result posting C, the order
// becomes A, C, B.
void Outbox::ResultFirst(const std::function<void()>& act, const std::function<void()>& result) {
    std::vector<Post> before;
    before.swap(m_posts);
    act();
    std::vector<Post> setOff;
    setOff.swap(m_posts);
    m_posts = std::move(before);
    result();
    for (Post& p : setOff) m_posts.push_back(std::move(p));
}

Outcome Outbox::PostKey(std::int32_t key) {
    // With a key message but no open window, the key is not queued, yet the call still succeeds.
    if (m_keyMsg == 0) return Outcome::Failed(L"No operator-key message: the link was initialised without one");
    if (m_open && m_window != 0) m_posts.push_back({m_window, m_keyMsg, static_cast<WPARAM>(key), 0});
    return {};
}

std::vector<Outbox::Post> Outbox::TakePosts() {
    std::vector<Post> out;
    out.swap(m_posts);
    return out;
}

std::int32_t Outbox::Fetch(CallId id, std::span<const LinkArg> args) {
    // Every argument goes through ClearOut first, so a fetch that finds nothing returns 0 after
    // clearing.
    for (const auto& a : args) ClearOut(a);
    if (!m_open) return 0;
    // Looks up the handle the call names and the kind the call fixes. A payload of another kind
    // stays in the mailbox.
    const std::optional<Payload> taken = m_mailbox.Take(JobOf(id, args), MailKindOf(id));
    if (!taken) return 0;
    const Payload& p = *taken;
    switch (id) {
        case CallId::GetSyncAddMessage: return PutMessage<CallId::GetSyncAddMessage>(args, p.msg);
        case CallId::GetAsyncAddMessage: return PutMessage<CallId::GetAsyncAddMessage>(args, p.msg);
        case CallId::GetAsyncAddDialog: return PutMessage<CallId::GetAsyncAddDialog>(args, p.msg);
        case CallId::GetSyncAddDialog: return PutMessage<CallId::GetSyncAddDialog>(args, p.msg);
        case CallId::GetAsyncSubMessage: {
            Args<CallId::GetAsyncSubMessage> out(args);
            out.time = CFileTime(p.msg.stamp);
            out.message = p.msg.handle;
            return 1;
        }
        case CallId::GetAsyncConfirm: Args<CallId::GetAsyncConfirm>(args).message = p.msg.handle; return 1;
        case CallId::GetAsyncAnswer: {
            Args<CallId::GetAsyncAnswer> out(args);
            out.message = p.msg.handle;
            out.answer = p.values[0];
            return 1;
        }
        case CallId::KeySwitchResult: Args<CallId::KeySwitchResult>(args).position = p.values[0]; return 1;
        case CallId::GetProgressInfo: {
            Args<CallId::GetProgressInfo> out(args);
            out.percent = p.values[0];
            out.text = p.text;
            return 1;
        }
        default: {
            // A result call: the outs fill its out-values in order.
            std::size_t next = 0;
            // Position 0 is skipped. Out-arguments from position 1 on take the outs in order, and
            // any surplus on either side is left as cleared.
            for (std::size_t i = 1; i < args.size() && next < p.outs.size(); ++i) {
                if (args[i].out) PutOut(args[i], p.outs[next++]);
            }
            // Returns the payload's own ret, which is 1 unless the family set it otherwise.
            return p.ret;
        }
    }
}

std::optional<std::size_t> OversizedResult(const Payload& p) {
    // Measured as the result call would carry it: every answer must fit one message.
    std::size_t bytes = 0;
    std::wstring text = p.text;
    bytes += WireBytes(LinkArg{ArgType::Str, true, &text});
    for (const Out& o : p.outs) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, Stamped>) {
                    std::int32_t number = 0;  // a number's size does not depend on its value
                    bytes += WireBytes(LinkArg{ArgType::I32, true, &number});
                } else {
                    T copy = v;  // WireBytes reads through a mutable pointer
                    bytes += WireBytes(LinkArg{ArgTypeOf<T>::value, true, &copy});
                }
            },
            o);
    }
    // The total is returned only when it exceeds kMaxValueBytes; nullopt means the result fits in
    // one message.
    if (bytes <= kMaxValueBytes) return std::nullopt;
    return bytes;
}

}  // namespace vantel::sim
