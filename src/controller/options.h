// vantel-controller's command line.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "controller/service.h"
#include "controller/shared_controller.h"
#include "platform/outcome.h"

namespace vantel::controller {

struct Options {
    std::vector<Listen> listens;  // none given: the default Unix socket
    std::string tlsCert, tlsKey, tokenFile;
    bool insecureLoopback = false;
    int latencyMinMs = 0, latencyMaxMs = 0;
    SharedController::Faults faults;
    Limits limits;
};

// Longest latency a fault may add, in milliseconds.
inline constexpr int kMaxLatencyMs = 60000;

// "latency=MIN..MAX" (milliseconds; one number for both), "drop=P%" (0-100),
// "disconnect-after=N" (1 or more calls).
Outcome ParseFault(std::string_view fault, Options& options);

// The arguments after the program's name; a failure is a usage error. Whether
// a TCP address may be served without TLS or a token is the daemon's to decide, once it has
// resolved the name (Daemon::Start).
Expected<Options> ParseOptions(const std::vector<std::string>& args);

}  // namespace vantel::controller
