// The remote link as the console holds it: what it says of itself, without the wire. The
// console links none of the wire's libraries; it loads the link from a module of its own
// (remote/module.h) only when it is told of a controller.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "link/plexa.h"
#include "platform/outcome.h"

namespace vantel::remote {

// Where the controller listens: "unix:PATH" or "tcp:HOST:PORT".
struct Endpoint {
    enum class Kind { Unix, Tcp };
    Kind kind = Kind::Unix;
    std::string text;    // as given, for people
    std::string target;  // as gRPC takes it
};

enum class LinkState {
    Connected,     // a session is open
    Lost,          // the connection broke; every job of the session was ended with type 2
    Reconnecting,  // trying again, reason: why the last try failed
    Refused,       // the controller will not have this client (call list, token): no more tries
};

struct LinkStatus {
    LinkState state = LinkState::Lost;
    std::string reason;      // Lost, Reconnecting, Refused: why
    std::string controller;  // Connected: what the controller calls itself
};

// Called on the link's own thread; it must only queue.
using LinkObserver = std::function<void(const LinkStatus&)>;

class IRemoteLink : public link::ILinkBackend {
public:
    // Opens the first session, waiting at most the call deadline; the status says whether a
    // failure was a refusal. With reconnect on, the link keeps trying by itself either way,
    // unless refused.
    virtual Outcome Connect() = 0;
    // The observer hears every change from now on; returns the state as it is now.
    virtual LinkStatus SetObserver(LinkObserver observer) = 0;
    virtual LinkStatus Status() const = 0;
    virtual const Endpoint& Where() const = 0;
};

// What the link is told to reach, as vantel and vantel-batch are given it.
struct LinkChoice {
    std::string endpoint;   // unix:PATH or tcp:HOST:PORT
    std::string tokenFile;  // empty: none
    std::string caFile;     // empty: none; tcp only (a Unix socket is guarded by its folder)
};

// A failure's reason as the wire carried it (UTF-8, from a controller not to be trusted), fit
// to show: cut to a bound, control and direction-changing characters as blanks.
std::wstring ShowableReason(std::string_view wire);

// What the status line shows: "Controller unix:/run/..." and, when not connected, how it is.
std::wstring StatusText(const Endpoint& endpoint, const LinkStatus& status);
// What the journal says about a change: the same, with the reason and the controller's name.
std::wstring JournalText(const Endpoint& endpoint, const LinkStatus& status);

// Why it is not connected, without gRPC's wrapping or the address again:
// "No such file or directory".
std::wstring PlainReason(const Endpoint& endpoint, const LinkStatus& status);

}  // namespace vantel::remote
