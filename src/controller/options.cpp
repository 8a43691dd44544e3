/*
 * Turns the arguments after the program name into Options. cli::Parser yields options, values,
 * operands and errors in order. Each option fills its field, --fault goes through ParseFault, and
 * the numeric bounds are driven by kBounds, which both registers those options with the parser and
 * gives each one its range and its setter. Every problem becomes one failure text, which main
 * prints as a usage error. The only check made across options, that TLS has both a certificate and
 * a key, runs after all the arguments have been read.
 */
#include "controller/options.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "platform/cli.h"

namespace vantel::controller {

namespace {

// A whole decimal number from lo to hi, nothing else.
std::optional<long long> Number(std::string_view text, long long lo, long long hi) {
    // from_chars takes an optional leading minus but no plus sign or spaces, and end must reach
    // the end of the text, so "12x" and " 12" both fail. A value too large for long long fails
    // through ec. For example, "0" with lo 1 is refused by the range check.
    long long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || n < lo || n > hi) return std::nullopt;
    return n;
}

// The bounds a user may set: option -> (lowest, highest, where it goes).
struct Bound {
    long long lo, hi;
    void (*set)(Limits&, long long);
};
// std::less<> lets find take the option's string_view without building a string. Each range is
// checked before set runs, so "--max-unread 8" is refused because it is below 16.
const std::map<std::string, Bound, std::less<>> kBounds = {
    {"--max-sessions", {1, 100000, [](Limits& l, long long n) { l.sessions = static_cast<std::size_t>(n); }}},
    {"--max-peer-sessions", {1, 100000, [](Limits& l, long long n) { l.peerSessions = static_cast<std::size_t>(n); }}},
    {"--max-unread", {16, 1LL << 24, [](Limits& l, long long n) { l.unread = static_cast<std::size_t>(n); }}},
    {"--max-unread-total", {16, 1LL << 26, [](Limits& l, long long n) { l.unreadTotal = static_cast<std::size_t>(n); }}},
    {"--max-unread-bytes", {1LL << 20, 1LL << 34, [](Limits& l, long long n) { l.unreadBytes = static_cast<std::size_t>(n); }}},
    {"--grace", {1, 86400, [](Limits& l, long long n) { l.grace = std::chrono::seconds(n); }}},
};

}  // namespace

Outcome ParseFault(std::string_view fault, Options& options) {
    // Without an '=' the whole text is the name and the value is empty, which Number refuses. So
    // "latency" on its own fails with latency's message, while an unknown name fails with the list
    // of faults.
    const auto eq = fault.find('=');
    const std::string_view name = fault.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : fault.substr(eq + 1);
    const std::string quoted = "--fault \"" + std::string(fault) + "\"";
    if (name == "latency") {
        // One number sets both ends: "latency=50" gives 50..50, "latency=10..200" gives 10 and
        // 200, and "latency=200..10" fails because MIN is above MAX.
        const auto dots = value.find("..");
        const auto lo = Number(value.substr(0, dots), 0, kMaxLatencyMs);
        const auto hi = dots == std::string_view::npos ? lo : Number(value.substr(dots + 2), 0, kMaxLatencyMs);
        if (!lo || !hi || *lo > *hi) {
            return Outcome::Failed(quoted + ": latency=MIN..MAX takes milliseconds from 0 to " + std::to_string(kMaxLatencyMs) +
                                   ", MIN not above MAX");
        }
        options.latencyMinMs = static_cast<int>(*lo);
        options.latencyMaxMs = static_cast<int>(*hi);
        return {};
    }
    if (name == "drop") {
        // The '%' is optional, so "drop=5%" and "drop=5" both set 5, and "drop=%" leaves an empty
        // number, which is refused.
        const auto percent = Number(value.ends_with('%') ? value.substr(0, value.size() - 1) : value, 0, 100);
        if (!percent) {
            return Outcome::Failed(quoted + ": drop=P% takes a percentage from 0 to 100");
        }
        options.faults.dropPercent = static_cast<int>(*percent);
        return {};
    }
    if (name == "disconnect-after") {
        // The limit of 2^62 fits both long long and the uint64_t it is cast to.
        const auto calls = Number(value, 1, 1LL << 62);
        if (!calls) {
            return Outcome::Failed(quoted + ": disconnect-after=N takes a number of calls, 1 or more");
        }
        options.faults.disconnectAfter = static_cast<std::uint64_t>(*calls);
        return {};
    }
    return Outcome::Failed(quoted + ": no such fault (latency=MIN..MAX, drop=P%, disconnect-after=N)");
}

Expected<Options> ParseOptions(const std::vector<std::string>& args) {
    using cli::Takes;
    // Built once, on the first parse. The bound options are added from kBounds, so the parser and
    // the table always name the same options.
    static const std::vector<cli::Option> kOptions = [] {
        // --help and --version are answered by main before anything is parsed.
        std::vector<cli::Option> all = {{"--listen", Takes::Value},
                                        {"--tls-cert", Takes::Value},
                                        {"--tls-key", Takes::Value},
                                        {"--token-file", Takes::Value},
                                        {"--fault", Takes::Value},
                                        {"--insecure-loopback"}};
        for (const auto& [name, bound] : kBounds) all.push_back({name, Takes::Value});
        return all;
    }();
    Options options;
    cli::Parser parser(kOptions, args);
    while (const auto item = parser.Next()) {
        if (item->kind == cli::Item::Kind::Error) {
            return Outcome::Failed(item->text);
        }
        if (item->kind == cli::Item::Kind::Operand) {
            return Outcome::Failed("unknown argument \"" + item->text + "\"");
        }
        const std::string_view arg = item->name;
        // An option that takes a value but came without one is refused here, before its branch
        // below could run with an empty string.
        if (!item->value && std::any_of(kOptions.begin(), kOptions.end(), [&](const cli::Option& o) {
                return o.name == arg && o.takes == Takes::Value;
            })) {
            return Outcome::Failed(std::string(arg) + " needs a value");
        }
        // A repeated --listen adds one more address, while any other repeated option keeps the
        // last value given; the same holds for a fault of the same kind given twice.
        const std::string v = item->value.value_or("");
        if (arg == "--listen") {
            Expected<Listen> listen = ParseListen(v);
            if (!listen) return Outcome::Failed("--listen: " + listen.Why());
            options.listens.push_back(std::move(*listen));
        } else if (arg == "--tls-cert") {
            options.tlsCert = v;
        } else if (arg == "--tls-key") {
            options.tlsKey = v;
        } else if (arg == "--token-file") {
            options.tokenFile = v;
        } else if (arg == "--fault") {
            if (Outcome parsed = ParseFault(v, options); !parsed) return parsed;
        } else if (arg == "--insecure-loopback") {
            options.insecureLoopback = true;
        } else {
            // Every name in kOptions that is not handled above is a kBounds key, so find succeeds
            // for an option the parser accepted.
            const auto& [lo, hi, set] = kBounds.find(arg)->second;
            const auto n = Number(v, lo, hi);
            if (!n) {
                return Outcome::Failed(std::string(arg) + " takes a whole number from " + std::to_string(lo) + " to " +
                                       std::to_string(hi) + ", not \"" + v + "\"");
            }
            set(options.limits, *n);
        }
    }
    // Exactly one of the two was given: main decides TLS on tlsCert alone, so a certificate
    // without its key must not get that far.
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        return Outcome::Failed("TLS needs both --tls-cert and --tls-key");
    }
    return options;
}

}  // namespace vantel::controller
