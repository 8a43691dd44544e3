/*
 * Parses a controller address of the form unix:PATH or tcp:HOST:PORT into an Address and writes it
 * back out, with the tcp: prefix for people and without it for gRPC. A host holding a colon is
 * taken as IPv6 and bracketed on output.
 */
#include "service/address.h"

#include <charconv>

namespace vantel::service {

namespace {

std::string HostPort(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    // Host "::1" with port 8080 gives "[::1]:8080".
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

std::string Address::Text() const { return local ? "unix:" + path : "tcp:" + HostPort(host, port); }

std::string Address::Target() const { return local ? "unix:" + path : HostPort(host, port); }

Expected<Address> ParseAddress(std::string_view text, bool listener) {
    const auto bad = [&](const std::string& why) { return Outcome::Failed("\"" + std::string(text) + "\": " + why); };
    Address a;
    if (text.starts_with("unix:")) {
        a.path = std::string(text.substr(5));
        if (a.path.empty()) return bad("no socket path after unix:");
    } else if (text.starts_with("tcp:")) {
        const std::string_view rest = text.substr(4);
        // The last colon splits off the port, so an unbracketed IPv6 host still parses:
        // "tcp:::1:80" gives host "::1" and port 80.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) return bad("tcp: needs HOST:PORT");
        std::string_view host = rest.substr(0, colon);
        const std::string_view port = rest.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        if (host.empty()) return bad("tcp: needs HOST:PORT");
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), a.port);
        const int lowest = listener ? 0 : 1;
        // from_chars must consume every character, so "80x" and an empty port are refused; 0
        // passes only for a listener.
        if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || a.port < lowest || a.port > 65535) {
            return bad("the port must be a number from " + std::to_string(lowest) + " to 65535");
        }
        a.local = false;
        a.host = std::string(host);
    } else {
        return bad("a controller is unix:PATH or tcp:HOST:PORT");
    }
    return a;
}

}  // namespace vantel::service
