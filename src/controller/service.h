// The controller service on the wire: gRPC's Controller service in front of one shared
// controller, listening on Unix sockets and TCP, with an optional bearer token and TLS.
//
// Whatever its clients send, the daemon keeps its bounds: requests are read by the service
// itself (a malformed one is refused saying what is wrong, a call past a bound before it is
// read whole), every notification stream is served by one thread for all of them, and what
// a client names goes into the log escaped and cut.
#pragma once
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "controller/shared_controller.h"
#include "platform/outcome.h"
#include "service/address.h"

namespace grpc {
class Server;
}

namespace vantel::controller {

// Names a TCP host resolves to, as numeric addresses.
using Resolver = std::function<Expected<std::vector<std::string>>(const std::string& host)>;
// The system's resolver.
Expected<std::vector<std::string>> ResolveHost(const std::string& host);
// A numeric address of this machine only: 127.0.0.0/8, ::1 (also as ::ffff:127.x.y.z).
bool IsLoopbackAddress(const std::string& address);

struct ServiceOptions {
    std::string token;  // every call must carry "authorization: Bearer <token>"; empty: none asked
    int latencyMinMs = 0, latencyMaxMs = 0;  // added before each call's answer
    std::string name;   // what clients show: "vantel-controller 1.2.3 on HOST"
    SharedController::Log log;
    // TCP on loopback without a token: every local user may drive the controller then.
    bool insecureLoopback = false;
    Resolver resolve;  // empty: ResolveHost
};

// Text from a client as one line of the log: control characters and bytes that are no
// UTF-8 escaped (\n, \x1b), cut after limit bytes with the count of the rest.
std::string LogText(std::string_view text, std::size_t limit = 120);

// One address to listen on; port 0 takes any free one.
using Listen = service::Address;
// As ParseAddress, a socket path made absolute (the daemon's log and removal name it so).
Expected<Listen> ParseListen(std::string_view text);

struct TlsFiles {
    std::string certPem, keyPem;
};

class ControllerService;

// The service listening on its addresses until stopped.
class Daemon {
public:
    Daemon(SharedController& shared, ServiceOptions options);
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // Fails when an address cannot be taken, with the code kRefused when that was for what was
    // asked (a usage error), not for what failed. A Unix socket is made 0600 and
    // serves only this user; a live one of another daemon is not taken over, a stale one is
    // replaced. A TCP name is resolved here: all of its addresses on loopback need a token
    // (or insecureLoopback), any other needs TLS and a token; it listens on those addresses.
    // It also serves the listening Unix sockets inherited (socket activation): it takes
    // them over, closes them at Stop and leaves their files to whoever made them.
    Outcome Start(const std::vector<Listen>& listens, const std::optional<TlsFiles>& tls, const std::vector<int>& inherited = {});
    static constexpr int kRefused = 1;
    // Where it listens, the ports chosen filled in.
    const std::vector<Listen>& Listening() const { return m_listening; }
    // Tells every session why, stops serving and removes the socket files it made.
    void Stop(const std::string& why);

private:
    struct Peer {
        uid_t uid = 0;
        pid_t pid = 0;
    };
    Outcome ListenUnix(const Listen& listen);
    // The addresses to listen on.
    Expected<std::vector<std::string>> ListenTcp(const Listen& listen, bool tls);
    void Accept();
    // What the per-peer bound counts and the log names, from gRPC's peer text.
    std::pair<std::string, std::string> DescribePeer(const std::string& peer);

    SharedController& m_shared;
    ServiceOptions m_options;
    std::unique_ptr<ControllerService> m_service;
    std::unique_ptr<grpc::Server> m_server;
    std::vector<Listen> m_listening;
    std::vector<std::pair<std::string, ino_t>> m_sockets;  // ours to remove
    std::vector<int> m_unixFds;                            // listening, accepted here
    int m_wake[2] = {-1, -1};                              // ends the accept thread
    std::thread m_acceptor;
    std::mutex m_peersMutex;
    std::map<int, Peer> m_peers;  // by the fd gRPC names a Unix connection by
};

}  // namespace vantel::controller
