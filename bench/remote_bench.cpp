// "S&how" round trips per second at latency 0 (ShowVar, its notification posted to the
// console's window, ShowVarResult), the same link calls three ways: the embedded simulator,
// vantel-controller over its Unix socket and over TCP on loopback. The controller runs in this
// process, on threads of its own.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <unistd.h>

#include "bench_console.h"
#include "controller/service.h"
#include "controller/shared_controller.h"
#include "platform/winmsg.h"
#include "remote/remote_link.h"
#include "sim/embedded.h"

namespace {

using namespace vantel;


sim::SimConfig Quick() {
    sim::SimConfig c = sim::ConfigFromEnvironment();
    c.latency = c.step = std::chrono::milliseconds(0);
    return c;
}

// A controller service on a Unix socket in a scratch folder and on a free loopback port.
struct Service {
    Service() : shared(Quick(), {}, [](const std::string&, controller::Priority) {}), daemon(shared, controller::ServiceOptions{.name = "bench", .insecureLoopback = true}) {
        char tmpl[] = "/tmp/vantel-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        controller::Listen unix, tcp;
        unix.path = dir + "/controller.sock";
        tcp.local = false;
        tcp.host = "127.0.0.1";
        if (const Outcome started = daemon.Start({unix, tcp}, std::nullopt); !started) {
            std::fprintf(stderr, "the controller does not start: %s\n", started.Why().c_str());
            std::exit(1);
        }
    }
    ~Service() {
        daemon.Stop("the benchmark ends");
        std::filesystem::remove_all(dir);
    }
    std::string Endpoint(bool local) const {
        for (const auto& l : daemon.Listening()) {
            if (l.local == local) return l.Text();
        }
        return {};
    }

    std::string dir;
    controller::SharedController shared;
    controller::Daemon daemon;
};

Service& TheService() {
    static Service service;
    return service;
}


// VANTEL_BENCH_LINK names a vantel-controller of its own process instead (bench/python_roundtrip.py
// measures the Python client against the same one).
std::unique_ptr<link::ILinkBackend> Remote(bool local) {
    remote::RemoteOptions options;
    const char* elsewhere = std::getenv("VANTEL_BENCH_LINK");
    options.endpoint = *remote::ParseEndpoint(elsewhere != nullptr && *elsewhere != '\0' ? elsewhere : TheService().Endpoint(local));
    auto link = std::make_unique<remote::RemoteLink>(options);
    if (const Outcome connected = link->Connect(); !connected) {
        std::fprintf(stderr, "cannot reach the controller: %s\n", connected.Why().c_str());
        std::exit(1);
    }
    return link;
}

void Run(benchmark::State& state, std::unique_ptr<link::ILinkBackend> backend) {
    bench::Console console(std::move(backend));
    if (!console.Ok()) {
        state.SkipWithError("Init failed");
        return;
    }
    for (auto _ : state) {
        if (!console.Show()) {
            state.SkipWithError("a round trip did not come back");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void ShowEmbedded(benchmark::State& state) { Run(state, link::MakeSimLink(Quick())); }
void ShowUnixSocket(benchmark::State& state) { Run(state, Remote(true)); }
void ShowTcpLoopback(benchmark::State& state) { Run(state, Remote(false)); }

BENCHMARK(ShowEmbedded)->UseRealTime();
BENCHMARK(ShowUnixSocket)->UseRealTime();
BENCHMARK(ShowTcpLoopback)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
