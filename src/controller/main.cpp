// vantel-controller: the simulated controller as a service that several consoles and tools
// reach at once, over a Unix socket or TCP, until SIGTERM or SIGINT ends it.
#include <signal.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "controller/options.h"
#include "controller/service.h"
#include "controller/shared_controller.h"
#include "controller/systemd.h"
#include "platform/cli.h"
#include "platform/command_socket.h"
#include "platform/text.h"
#include "platform/version.h"
#include "service/credentials.h"
#include "sim/config.h"

namespace {

using namespace vantel::controller;

constexpr char kUsage[] =
    "usage: vantel-controller [--listen unix:PATH | --listen tcp:HOST:PORT]... [--tls-cert FILE --tls-key FILE]\n"
    "                         [--token-file FILE] [--insecure-loopback] [--fault FAULT]... [BOUNDS]\n"
    "       vantel-controller --version | --help\n"
    "Serves one simulated controller to every client, in the foreground, logging to standard\n"
    "error, until SIGTERM or SIGINT. Without --listen: the Unix socket controller.sock in\n"
    "$XDG_RUNTIME_DIR/vantel, else in /tmp/vantel-UID; it serves this user only.\n"
    "Started by socket activation (LISTEN_FDS), it serves the listening Unix sockets passed\n"
    "instead of that one, and the --listen addresses besides; it takes no other kind of socket.\n"
    "TCP needs a token (--token-file), also on loopback: without one every user of this\n"
    "machine could drive the controller and reach its host folder. --insecure-loopback allows\n"
    "that on loopback; anything but loopback (every address the name resolves to) needs TLS\n"
    "and a token. Faults for tests: latency=MIN..MAX (ms before each call's answer), drop=P%\n"
    "(a request's notifications never come), disconnect-after=N (a session dropped after N calls).\n"
    "Bounds (defaults): --max-sessions 64, --max-peer-sessions 16 (per user or address),\n"
    "--max-unread 16384 (notifications a session has not taken), --max-unread-total 262144,\n"
    "--max-unread-bytes 67108864 (results and messages not fetched), --grace 60 (seconds a\n"
    "session may wait for its client's notification stream). A call carries at most 8 MiB.\n"
    "The simulator's settings come from the VANTEL_SIM_* variables; VANTEL_SIM_STATE_DIR keeps\n"
    "its file system.\n"
    "Exit status: 0 ended by a signal, 2 a usage error, 3 it could not start.\n";

enum Exit { kEnded = 0, kBadUsage = 2, kCannotStart = 3 };

std::mutex g_logMutex;
// Set once, before any thread logs.
bool g_journal = false;
void Log(const std::string& line, Priority priority = Priority::Info) {
    std::lock_guard lock(g_logMutex);
    std::fputs(LogLine(line, priority, g_journal).c_str(), stderr);
}

int Usage(const std::string& problem) {
    std::fprintf(stderr, "%s%s", LogLine(problem, Priority::Error, g_journal).c_str(), kUsage);
    return kBadUsage;
}

}  // namespace

int main(int argc, char** argv) {
    g_journal = IsJournalStream(STDERR_FILENO, std::getenv("JOURNAL_STREAM"));
    const std::vector<std::string> args = vantel::cli::Arguments(argc, argv);
    if (vantel::cli::Asks(args, "--help") || vantel::cli::Asks(args, "-h")) {
        std::fputs(kUsage, stdout);
        return kEnded;
    }
    if (vantel::cli::Asks(args, "--version")) {
        std::printf("vantel-controller %s\n", vantel::OwnVersion().c_str());
        return kEnded;
    }
    vantel::Expected<Options> parsed = ParseOptions(args);
    if (!parsed) return Usage(parsed.Why());
    Options& options = *parsed;
    // The variables go: nothing this process starts could take the sockets for its own.
    const vantel::Expected<std::vector<ActivatedSocket>> activated = CheckActivatedSockets(SD_LISTEN_FDS_START, sd_listen_fds(1));
    if (!activated) {
        Log(activated.Why(), Priority::Error);
        return kCannotStart;
    }
    if (options.listens.empty() && activated->empty()) {
        const vantel::Expected<std::string> dir = vantel::remote::SocketFolder(true);
        if (!dir) {
            Log("no folder for the socket: " + dir.Why(), Priority::Error);
            return kCannotStart;
        }
        options.listens.push_back(*ParseListen("unix:" + *dir + "/controller.sock"));
    }

    ServiceOptions service;
    std::optional<TlsFiles> tls;
    if (!options.tokenFile.empty()) {
        vantel::Expected<std::string> token = vantel::service::ReadTokenFile(options.tokenFile);
        if (!token) {
            Log("token: " + token.Why(), Priority::Error);
            return kCannotStart;
        }
        service.token = std::move(*token);
    }
    if (!options.tlsCert.empty()) {
        tls.emplace();
        for (auto [path, pem] : {std::pair{&options.tlsCert, &tls->certPem}, std::pair{&options.tlsKey, &tls->keyPem}}) {
            vantel::Expected<std::string> read = vantel::service::ReadWholeFile(*path);
            if (!read) {
                Log("TLS: " + read.Why(), Priority::Error);
                return kCannotStart;
            }
            *pem = std::move(*read);
        }
    }
    service.insecureLoopback = options.insecureLoopback;
    service.latencyMinMs = options.latencyMinMs;
    service.latencyMaxMs = options.latencyMaxMs;
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    service.name = "vantel-controller " + vantel::OwnVersion() + " on " + host;
    service.log = Log;

    // Taken by sigwait below, in no thread at random.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const vantel::sim::SimConfig config = vantel::sim::ConfigFromEnvironment();
    SharedController shared(config, options.faults, Log, options.limits);
    Daemon daemon(shared, service);
    std::vector<int> inherited;
    for (const ActivatedSocket& a : *activated) inherited.push_back(a.fd);
    if (const vantel::Outcome started = daemon.Start(options.listens, tls, inherited); !started) {
        if (started.Code() == Daemon::kRefused) return Usage(started.Why());
        Log(started.Why(), Priority::Error);
        return kCannotStart;
    }
    for (const ActivatedSocket& a : *activated) Log("listening on unix:" + a.path + " (socket activation)");
    for (const Listen& l : daemon.Listening()) {
        Log("listening on " + l.Text());
        if (!l.local && service.token.empty()) {
            Log(l.Text() + " asks for no token: every user of this machine can drive this controller", Priority::Warning);
        }
    }
    Log(config.stateDir.empty() ? "the file system lives in memory" : "the file system is kept in " + config.stateDir.string());
    if (options.latencyMaxMs > 0) {
        Log("fault: " + std::to_string(options.latencyMinMs) + ".." + std::to_string(options.latencyMaxMs) + " ms before each answer",
            Priority::Warning);
    }
    if (options.faults.dropPercent > 0) Log("fault: " + std::to_string(options.faults.dropPercent) + "% of requests get no notification", Priority::Warning);
    if (options.faults.disconnectAfter > 0) Log("fault: sessions dropped after " + std::to_string(options.faults.disconnectAfter) + " calls", Priority::Warning);

    // To systemd, or to whoever set NOTIFY_SOCKET (the pytest fixture): clients may come now.
    sd_notify(0, "READY=1\nSTATUS=serving");

    int signal = 0;
    sigwait(&signals, &signal);
    sd_notify(0, "STOPPING=1");
    Log(std::string("ending on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    daemon.Stop("the controller has stopped");
    return kEnded;
}
