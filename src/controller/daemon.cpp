// The daemon's front door: where it listens and who may come in.
#include "controller/service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/server_posix.h>
#include <google/protobuf/stubs/logging.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "controller/rpc.h"
#include "link/bounds.h"
#include "link/script_value.h"
#include "platform/command_socket.h"
#include "platform/posix_fd.h"

namespace vantel::controller {
namespace {

// A client may ping as often as this without data before the stack calls it abusive.
constexpr int kMinPingMs = 5000;

}  // namespace

std::string LogText(std::string_view text, std::size_t limit) {
    std::string out = link::EscapeBytes(text.substr(0, limit), link::Escape::Controls);
    if (text.size() > limit) out += fmt::format("... ({} bytes more)", text.size() - limit);
    return out;
}

bool IsLoopbackAddress(const std::string& address) {
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

Expected<std::vector<std::string>> ResolveHost(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0) {
        return Outcome::Failed("cannot resolve " + host + ": " + gai_strerror(rc));
    }
    std::vector<std::string> addresses;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = "";
        if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) continue;
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.push_back(text);
    }
    freeaddrinfo(found);
    if (addresses.empty()) return Outcome::Failed(host + " resolves to no address");
    return addresses;
}

Expected<Listen> ParseListen(std::string_view text) {
    Expected<service::Address> address = service::ParseAddress(text, true);
    if (address && address->local) address->path = std::filesystem::absolute(address->path).lexically_normal().string();
    return address;
}

// ---------------------------------------------------------------------------------------

Daemon::Daemon(SharedController& shared, ServiceOptions options) : m_shared(shared), m_options(std::move(options)) {
    if (!m_options.log) m_options.log = [](const std::string&, Priority) {};
    if (!m_options.resolve) m_options.resolve = ResolveHost;
    // The protocol library's own complaints about a client's bytes would reach the log raw.
    google::protobuf::SetLogHandler(nullptr);
    m_service = std::make_unique<ControllerService>(m_shared, m_options, [this](const std::string& peer) { return DescribePeer(peer); });
}

Daemon::~Daemon() {
    if (m_server) Stop("the controller stops");
}

std::pair<std::string, std::string> Daemon::DescribePeer(const std::string& peer) {
    if (peer.starts_with("fd:")) {
        std::lock_guard lock(m_peersMutex);
        const auto it = m_peers.find(std::atoi(peer.c_str() + 3));
        if (it != m_peers.end()) {
            const std::string uid = "uid " + std::to_string(it->second.uid);
            return {uid, uid + " pid " + std::to_string(it->second.pid)};
        }
    }
    // "ipv4:127.0.0.1:40000": the address without its port is the peer.
    const auto colon = peer.rfind(':');
    return {LogText(colon == std::string::npos ? peer : peer.substr(0, colon), 80), LogText(peer, 80)};
}

Outcome Daemon::ListenUnix(const Listen& listen) {
    if (Outcome freed = remote::FreeSocketPath(listen.path, "controller"); !freed) return freed;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (listen.path.size() >= sizeof address.sun_path) return Outcome::Failed(listen.path + ": too long for a socket path");
    std::memcpy(address.sun_path, listen.path.c_str(), listen.path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Outcome::Failed(Errno("socket"));
    // Made 0600 from the start: a client never finds it open to others.
    const mode_t mask = ::umask(0177);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(mask);
    struct stat st {};
    if (!bound || ::listen(fd, 128) != 0 || ::stat(listen.path.c_str(), &st) != 0) {
        Outcome failed = Outcome::Failed(Errno("cannot listen on " + listen.Text()));
        ::close(fd);
        return failed;
    }
    m_unixFds.push_back(fd);
    m_sockets.emplace_back(listen.path, st.st_ino);
    return {};
}

Expected<std::vector<std::string>> Daemon::ListenTcp(const Listen& listen, bool tls) {
    const Expected<std::vector<std::string>> resolved = m_options.resolve(listen.host);
    if (!resolved) return Outcome::Failed(listen.Text() + ": " + resolved.Why());
    const std::vector<std::string>& addresses = *resolved;
    std::string all;
    for (const std::string& a : addresses) all += (all.empty() ? "" : ", ") + a;
    const bool loopback = std::all_of(addresses.begin(), addresses.end(), IsLoopbackAddress);
    if (!loopback && (!tls || m_options.token.empty())) {
        return Outcome::Failed(listen.Text() + " is reachable from other machines (" + listen.host + " is " + all +
                                   "): it needs TLS (--tls-cert, --tls-key) and a token (--token-file)",
                               kRefused);
    }
    if (loopback && m_options.token.empty() && !m_options.insecureLoopback) {
        return Outcome::Failed(listen.Text() + " without a token: every user of this machine could drive this controller and reach "
                                               "its host folder; give --token-file FILE, or --insecure-loopback to allow that",
                               kRefused);
    }
    // The addresses checked, not the name again: what it resolves to may change meanwhile.
    std::vector<std::string> targets;
    for (const std::string& a : addresses) {
        targets.push_back((a.find(':') != std::string::npos ? "[" + a + "]" : a) + ":" + std::to_string(listen.port));
        if (listen.port == 0) break;  // one free port, on the first address
    }
    return targets;
}

Outcome Daemon::Start(const std::vector<Listen>& listens, const std::optional<TlsFiles>& tls, const std::vector<int>& inherited) {
    grpc::ServerBuilder builder;
    // Dead peers are found by the stack's keepalive; clients may ping as often as every 5 s.
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, 20000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 10000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, kMinPingMs);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    builder.SetMaxReceiveMessageSize(static_cast<int>(link::kMaxMessageBytes));
    builder.SetMaxSendMessageSize(static_cast<int>(link::kMaxMessageBytes));

    std::shared_ptr<grpc::ServerCredentials> tcpCredentials = grpc::InsecureServerCredentials();
    if (tls) {
        grpc::SslServerCredentialsOptions ssl;
        ssl.pem_key_cert_pairs.push_back({tls->keyPem, tls->certPem});
        tcpCredentials = grpc::SslServerCredentials(ssl);
    }
    const auto fail = [&](Outcome failed) {
        for (int fd : m_unixFds) ::close(fd);
        m_unixFds.clear();
        for (const auto& [path, ino] : m_sockets) ::unlink(path.c_str());
        m_sockets.clear();
        return failed;
    };
    // TCP first: a refused address leaves no socket file behind.
    std::vector<std::vector<std::string>> targets(listens.size());
    for (std::size_t i = 0; i < listens.size(); ++i) {
        if (listens[i].local) continue;
        Expected<std::vector<std::string>> tcp = ListenTcp(listens[i], tls.has_value());
        if (!tcp) return fail(tcp.Result());
        targets[i] = std::move(*tcp);
    }
    std::vector<std::vector<int>> ports(listens.size());
    for (std::size_t i = 0; i < listens.size(); ++i) {
        ports[i].resize(targets[i].size());
        for (std::size_t k = 0; k < targets[i].size(); ++k) builder.AddListeningPort(targets[i][k], tcpCredentials, &ports[i][k]);
    }
    for (const Listen& l : listens) {
        if (!l.local) continue;
        if (Outcome taken = ListenUnix(l); !taken) return fail(std::move(taken));
    }
    for (const int fd : inherited) {
        // The accept thread must not block on a connection that went away after poll.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            return fail(Outcome::Failed(Errno("inherited socket " + std::to_string(fd))));
        }
        m_unixFds.push_back(fd);
    }
    builder.RegisterService(m_service.get());
    m_server = builder.BuildAndStart();
    std::string failed;
    for (std::size_t i = 0; i < listens.size(); ++i) {
        const bool bad = std::any_of(ports[i].begin(), ports[i].end(), [](int p) { return p == 0; });
        if (!m_server || bad) failed += (failed.empty() ? "" : ", ") + listens[i].Text();
    }
    if (!failed.empty()) {
        if (m_server) m_server->Shutdown();
        m_server.reset();
        return fail(Outcome::Failed("cannot listen on " + failed));
    }
    m_listening = listens;
    for (std::size_t i = 0; i < listens.size(); ++i) {
        if (!listens[i].local) m_listening[i].port = ports[i].front();
    }
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        Outcome failed = Outcome::Failed(Errno("pipe"));
        Stop("the controller could not start");
        return failed;
    }
    m_acceptor = std::thread([this] { Accept(); });
    return {};
}

// Unix connections are taken here, so that each peer is known by its user and process before
// gRPC serves it; another user's connection is closed at once.
void Daemon::Accept() {
    std::vector<pollfd> fds;
    for (int fd : m_unixFds) fds.push_back({fd, POLLIN, 0});
    fds.push_back({m_wake[0], POLLIN, 0});
    bool told = false;
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds.back().revents != 0) return;
        for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0) continue;
            const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if ((errno == EMFILE || errno == ENFILE) && !told) {
                    told = true;
                    m_options.log(Errno("cannot take a connection"), Priority::Error);
                }
                if (errno == EMFILE || errno == ENFILE) ::poll(nullptr, 0, 100);
                continue;
            }
            told = false;
            ucred cred{};
            socklen_t length = sizeof cred;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || cred.uid != ::geteuid()) {
                m_options.log("refused uid " + std::to_string(cred.uid) + " pid " + std::to_string(cred.pid) +
                              ": another user (this controller serves uid " + std::to_string(::geteuid()) + " only)",
                              Priority::Warning);
                ::close(fd);
                continue;
            }
            {
                std::lock_guard lock(m_peersMutex);
                m_peers[fd] = {cred.uid, cred.pid};
            }
            grpc::AddInsecureChannelFromFd(m_server.get(), fd);
        }
    }
}

void Daemon::Stop(const std::string& why) {
    if (!m_server) return;
    if (m_acceptor.joinable()) {
        const char stop = 1;
        (void)!::write(m_wake[1], &stop, 1);
        m_acceptor.join();
    }
    for (int fd : {m_wake[0], m_wake[1]}) {
        if (fd >= 0) ::close(fd);
    }
    m_wake[0] = m_wake[1] = -1;
    for (int fd : m_unixFds) ::close(fd);
    m_unixFds.clear();
    m_service->Closing(why);
    m_shared.EndAll(why);
    // Once every stream has ended with why and every answer has gone out, nothing is left to
    // wait for, so the connections are closed at once: a graceful shutdown would wait for each
    // client to acknowledge its GOAWAY, and an idle client reads that only at its next backup
    // poll, up to 5 s later. A client that does not read holds its stream 5 s at most.
    m_service->AwaitIdle(Clock::now() + std::chrono::seconds(5));
    m_server->Shutdown(std::chrono::system_clock::now());
    m_server->Wait();
    m_server.reset();
    for (const auto& [path, ino] : m_sockets) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && st.st_ino == ino) ::unlink(path.c_str());
    }
    m_sockets.clear();
}

}  // namespace vantel::controller
