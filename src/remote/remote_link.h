// The link to a controller that runs as a service of its own (vantel-controller), reached
// over gRPC. One more backend behind the same seam as the embedded simulator; every call of
// the call list travels the same way, as its number and its values.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/outcome.h"
#include "platform/winmsg.h"
#include "remote/console_link.h"

namespace vantel::remote {

// Fails when text is neither form.
Expected<Endpoint> ParseEndpoint(std::string_view text);

struct RemoteOptions {
    Endpoint endpoint;
    std::string token;  // sent with every call as "authorization: Bearer <token>"; empty: none
    std::string caPem;  // tcp: TLS, trusting these certificates; empty: no TLS
    std::string client = "vantel";  // who connects, for the controller's log
    std::string callList;  // the call list the link says it was built from; empty: this build's
    // The longest a call may take; the caller's thread never waits longer for one.
    std::chrono::milliseconds callDeadline{2000};
    // After a lost connection: try again, waiting firstRetry, doubling up to lastRetry. Off:
    // the link stays lost (vantel-batch ends instead).
    bool reconnect = true;
    std::chrono::milliseconds firstRetry{100};
    std::chrono::milliseconds lastRetry{5000};
    // How a notification reaches the console's window: a module posts through its host's.
    bool (*post)(HWND, UINT, WPARAM, LPARAM) = &PostMessageW;
};

class RemoteLink final : public IRemoteLink {
public:
    explicit RemoteLink(RemoteOptions options);
    ~RemoteLink() override;
    RemoteLink(const RemoteLink&) = delete;
    RemoteLink& operator=(const RemoteLink&) = delete;

    Outcome Connect() override;
    LinkStatus SetObserver(LinkObserver observer) override;
    LinkStatus Status() const override;
    const Endpoint& Where() const override { return m_options.endpoint; }

    std::int32_t Invoke(link::CallId id, std::span<const link::LinkArg> args) override;
    // Exact over the wire: asks the controller what is in flight and how many notifications
    // it sent, and waits (within the call deadline) until that many have been posted.
    std::size_t JobsInFlight() const override;
    // What the controller said on the notification that ended job h, if it failed.
    std::wstring FailureReason(std::int16_t h) const override;

private:
    struct State;
    RemoteOptions m_options;
    std::unique_ptr<State> m_state;
};

// The backend vantel and vantel-batch use when told of a controller: the link, connected or
// not. Fails when the endpoint or a credential file is wrong.
Expected<std::unique_ptr<RemoteLink>> MakeRemoteLink(const LinkChoice& choice, std::string client, bool reconnect,
                                                     bool (*post)(HWND, UINT, WPARAM, LPARAM) = &PostMessageW);

}  // namespace vantel::remote
