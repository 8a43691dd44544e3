// The outbox: the session's window and messages from Init, the notifications posted to it,
// and the mailbox that keeps what each announced for the fetch call of its kind.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/outcome.h"
#include "sim/config.h"
#include "sim/engine/clock.h"
#include "sim/engine/job.h"
#include "sim/engine/mailbox.h"
#include "sim/model/log.h"

namespace vantel::sim {

class Outbox {
public:
    struct Post {
        HWND window;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        // When several sessions share the controller: the request whose session hears the post
        // (the job's own, the one that started the 6D mouse, asked for a replay or raised a
        // dialog); 0 for the controller's own events and operator keys: everyone hears them.
        std::int16_t job = 0;
    };

    Outbox(const SimConfig& config, SimLog& log, Timekeeper& clock);

    // Init's window and messages; posts go there until Close.
    void Open(HWND window, UINT plexaMsg, UINT keyMsg);
    void Close() { m_open = false; }
    bool IsOpen() const { return m_open; }

    // A notification that keeps nothing to fetch; false when nobody listens.
    bool PostRaw(std::int16_t h, ENotifyType type, std::int16_t job);
    // Keeps p for the fetch call of its kind and posts the notification; stream: h stands,
    // and its notifications go first when the mailbox is over its bounds.
    void Deliver(std::int16_t h, ENotifyType type, Payload p, std::int16_t job, bool stream);
    // Runs act, then result; what act posts is heard after what result posts.
    void ResultFirst(const std::function<void()>& act, const std::function<void()>& result);
    // An operator key to every session; refused when Init gave no message for it.
    Outcome PostKey(std::int32_t key);
    // Notifications made since the last call, in order.
    std::vector<Post> TakePosts();

    // A fetch call of the notification family or a request's result call: what the mailbox
    // kept for its job, taken out into its out-values.
    std::int32_t Fetch(CallId id, std::span<const LinkArg> args);

    Mailbox& Mail() { return m_mailbox; }
    const Mailbox& Mail() const { return m_mailbox; }

private:
    const SimConfig& m_cfg;
    SimLog& m_log;
    Timekeeper& m_clock;
    bool m_open = false;
    HWND m_window = 0;
    UINT m_plexaMsg = 0;
    UINT m_keyMsg = 0;
    std::vector<Post> m_posts;
    Mailbox m_mailbox;
};

// The bytes of a result larger than one answer may carry; nothing when it fits.
std::optional<std::size_t> OversizedResult(const Payload& p);

}  // namespace vantel::sim
