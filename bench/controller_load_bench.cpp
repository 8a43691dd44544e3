// vantel-controller under the worst one client does: sessions that never read, streams that
// are not read, calls past every bound, results never fetched. Meanwhile another console's
// "S&how" round trips are timed; the daemon's peak memory is read at the end.
//
//   vantel_controller_load [SECONDS-PER-PHASE [CALLS-AT-ONCE]]   (10 and 1; the controller of this build)
//
// Goals: peak RSS under 512 MiB, the other console's median round trip no more than twice
// its idle figure.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "bench_console.h"
#include "link/bounds.h"
#include "link/plexa.h"
#include "platform/winmsg.h"
#include "remote/remote_link.h"
#include "service/controller.grpc.pb.h"
#include "service/wire.h"

extern char** environ;

namespace {

using namespace vantel;
using Clock = std::chrono::steady_clock;
using link::CallId;

// Calls the attacker keeps on their way at once: 1 waits for each answer, as the tests'
// clients do; more is a client that does not wait.
int g_window = 1;

long Status(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

// The console that only wants its "S&how" answered.
class Victim {
public:
    explicit Victim(const std::string& endpoint) : m_console(Link(endpoint)) {}

    // Median and worst microseconds of round trips made until stop, at most one every 2 ms.
    std::pair<double, double> Measure(const std::atomic<bool>& stop, int failedAllowed = 1000) {
        std::vector<double> us;
        int failed = 0;
        while (!stop && failed < failedAllowed) {
            const auto start = Clock::now();
            if (!m_console.Show()) {
                ++failed;
                continue;
            }
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (us.empty()) return {-1, -1};
        std::sort(us.begin(), us.end());
        return {us[us.size() / 2], us.back()};
    }

private:
    static std::unique_ptr<link::ILinkBackend> Link(const std::string& endpoint) {
        remote::RemoteOptions options;
        options.endpoint = *remote::ParseEndpoint(endpoint);
        auto made = std::make_unique<remote::RemoteLink>(options);
        if (const Outcome connected = made->Connect(); !connected) {
            std::fprintf(stderr, "the console cannot reach the controller: %s\n", connected.Why().c_str());
            std::exit(1);
        }
        return made;
    }

    bench::Console m_console;
};

// The hostile client: the generated stub, no manners.
class Attacker {
public:
    explicit Attacker(const std::string& socket) {
        grpc::ChannelArguments args;
        args.SetMaxSendMessageSize(-1);
        args.SetMaxReceiveMessageSize(-1);
        m_stub = service::Controller::NewStub(grpc::CreateCustomChannel("unix:" + socket, grpc::InsecureChannelCredentials(), args));
    }
    std::string Open() {
        service::OpenRequest request;
        request.set_call_list(service::CallListFingerprint());
        request.set_client("attacker\n\x1b]0;pwned\x07");
        service::OpenReply reply;
        grpc::ClientContext context;
        if (!m_stub->Open(&context, request, &reply).ok()) return {};
        Call(reply.session(), CallId::Init, {Text("x"), Text(""), Num(1), Num(0), Num(223), Num(2)});
        return reply.session();
    }
    grpc::Status Call(const std::string& session, CallId call, std::vector<service::Value> args, int* ret = nullptr) {
        service::CallRequest request;
        request.set_session(session);
        request.set_call(static_cast<std::uint32_t>(call));
        for (auto& a : args) *request.add_args() = std::move(a);
        service::CallReply reply;
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
        const grpc::Status s = m_stub->Call(&context, request, &reply);
        if (ret) *ret = reply.ret();
        return s;
    }
    // n calls with up to 256 on their way at once, as fast as the controller takes them;
    // false when the session is no more.
    bool Blast(const std::string& session, CallId call, const std::vector<service::Value>& args, int n) {
        struct Flight {
            grpc::ClientContext context;
            service::CallRequest request;
            service::CallReply reply;
        };
        std::mutex mu;
        std::condition_variable done;
        int inFlight = 0;
        bool gone = false;
        for (int i = 0; i < n && !gone; ++i) {
            auto f = std::make_shared<Flight>();
            f->request.set_session(session);
            f->request.set_call(static_cast<std::uint32_t>(call));
            for (const auto& a : args) *f->request.add_args() = a;
            std::unique_lock lock(mu);
            done.wait(lock, [&] { return inFlight < g_window; });
            ++inFlight;
            lock.unlock();
            m_stub->async()->Call(&f->context, &f->request, &f->reply, [&, f](grpc::Status s) {
                std::lock_guard l(mu);
                --inFlight;
                if (s.error_code() == grpc::StatusCode::UNAVAILABLE) gone = true;
                done.notify_all();
            });
        }
        std::unique_lock lock(mu);
        done.wait(lock, [&] { return inFlight == 0; });
        return !gone;
    }
    void Close(const std::string& session) {
        service::SessionRequest request;
        request.set_session(session);
        service::Empty none;
        grpc::ClientContext context;
        m_stub->Close(&context, request, &none);
    }
    // A stream asked for and never read.
    void Deaf(const std::string& session) {
        auto& d = m_deaf.emplace_back(std::make_unique<Deafness>());
        service::SessionRequest request;
        request.set_session(session);
        d->reader = m_stub->AsyncNotifications(&d->context, request, &m_queue, d.get());
    }
    ~Attacker() {
        for (auto& d : m_deaf) d->context.TryCancel();
        m_queue.Shutdown();
        void* tag;
        bool ok;
        while (m_queue.Next(&tag, &ok)) {
        }
    }

    static service::Value Text(const std::string& s) {
        service::Value v;
        v.set_text(s);
        return v;
    }
    static service::Value Num(std::int64_t n) {
        service::Value v;
        v.set_number(n);
        return v;
    }
    static service::Value Out() { return {}; }

private:
    struct Deafness {
        grpc::ClientContext context;
        std::unique_ptr<grpc::ClientAsyncReader<service::Notification>> reader;
    };
    std::unique_ptr<service::Controller::Stub> m_stub;
    grpc::CompletionQueue m_queue;
    std::vector<std::unique_ptr<Deafness>> m_deaf;
};

struct Phase {
    const char* name;
    void (*attack)(Attacker&, const std::atomic<bool>& stop);
};

const std::vector<service::Value> kShow = {Attacker::Text("$OV_PRO"), Attacker::Text("")};

// Sessions that ask for no notifications and keep making jobs: each ends at its bound and
// is opened again.
void NeverRead(Attacker& a, const std::atomic<bool>& stop) {
    std::vector<std::string> sessions;
    for (int i = 0; i < 60; ++i) sessions.push_back(a.Open());
    while (!stop) {
        for (auto& s : sessions) {
            if (!stop && !a.Blast(s, CallId::ShowVar, kShow, 2000)) s = a.Open();
        }
    }
    for (const auto& s : sessions) a.Close(s);
}

// Streams asked for and then not read, the notifications still coming.
void DeafStreams(Attacker& a, const std::atomic<bool>& stop) {
    std::vector<std::string> sessions;
    for (int i = 0; i < 60; ++i) {
        sessions.push_back(a.Open());
        a.Deaf(sessions.back());
    }
    while (!stop) {
        for (auto& s : sessions) {
            if (!stop && !a.Blast(s, CallId::ShowVar, kShow, 2000)) {
                s = a.Open();
                a.Deaf(s);
            }
        }
    }
    for (const auto& s : sessions) a.Close(s);
}

// Blocks of millions of empty lines, blocks that fill the volumes, results never fetched.
void HugeCalls(Attacker& a, const std::atomic<bool>& stop) {
    std::string s = a.Open();
    service::Value millions, most;
    for (int i = 0; i < 4'000'000; ++i) millions.mutable_strings()->add_items("");
    for (std::size_t i = 0; i < link::kMaxListItems; ++i) most.mutable_strings()->add_items("");
    service::Value big;
    big.set_octets(std::string(6 << 20, 'x'));
    a.Call(s, CallId::ItemCopySrcMem, {big, Attacker::Text("USER:/BIG.BIN"), Attacker::Num(0)});
    while (!stop) {
        a.Call(s, CallId::OCEditInsertBlock, {Attacker::Num(0), Attacker::Text("DEMO"), Attacker::Num(0), millions});
        a.Call(s, CallId::OCEditInsertBlock, {Attacker::Num(0), Attacker::Text("WARMUP"), Attacker::Num(0), most});
        if (a.Call(s, CallId::ItemCopyDestMem, {Attacker::Text("USER:/BIG.BIN"), Attacker::Num(0)}).error_code() ==
            grpc::StatusCode::UNAVAILABLE) {
            s = a.Open();  // ended for what it left unfetched
        }
    }
    a.Close(s);
}

// The attacker runs in a process of its own, as it would: its client's work is not the
// console's.
int Attack(const std::string& socket, int phase, int seconds) {
    const Phase phases[] = {{"", [](Attacker&, const std::atomic<bool>&) {}}, {"", NeverRead}, {"", DeafStreams}, {"", HugeCalls}};
    std::atomic<bool> stop = false;
    std::thread clock([&] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        stop = true;
    });
    {
        Attacker a(socket);
        phases[phase].attack(a, stop);
    }
    clock.join();
    return 0;
}

pid_t Spawn(std::vector<std::string> args, const std::string& errFile) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--attack") {
        g_window = std::max(1, std::atoi(argv[5]));
        return Attack(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int window = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    char tmpl[] = "/tmp/vantel-load-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string socket = dir + "/c.sock";
    setenv("VANTEL_SIM_LATENCY_MS", "0", 1);
    setenv("VANTEL_SIM_HOST_DIR", (dir + "/host").c_str(), 1);
    // One client may take every session but the console's.
    const pid_t pid = Spawn({VANTEL_CONTROLLER_PATH, "--listen", "unix:" + socket, "--max-peer-sessions", "64"}, dir + "/log");
    if (pid == 0) return 1;
    for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    Victim victim("unix:" + socket);
    const auto during = [&](int phase) {
        const pid_t attacker = Spawn({"/proc/self/exe", "--attack", socket, std::to_string(phase), std::to_string(seconds),
                                      std::to_string(window)},
                                     dir + "/attacker.log");
        std::atomic<bool> stop = false;
        std::thread watch([&] {
            waitpid(attacker, nullptr, 0);
            stop = true;
        });
        const auto result = victim.Measure(stop);
        watch.join();
        return result;
    };
    const auto idle = during(0);
    std::printf("the attacker keeps %d call(s) on their way at once\n", window);
    std::printf("%-36s %12s %12s %12s\n", "the other console's S&how", "median us", "worst us", "x idle");
    std::printf("%-36s %12.0f %12.0f %12s\n", "idle", idle.first, idle.second, "1.00");
    const char* names[] = {"", "60 sessions that never read", "60 streams not read", "calls past the bounds, unfetched"};
    for (int phase = 1; phase <= 3; ++phase) {
        const auto under = during(phase);
        std::printf("%-36s %12.0f %12.0f %12.2f\n", names[phase], under.first, under.second, under.first / idle.first);
    }
    std::printf("controller peak RSS %ld MiB, %ld threads at the end\n", Status(pid, "VmHWM:") / 1024, Status(pid, "Threads:"));
    // What the controller said of the attacker, by the bound named.
    std::ifstream log(dir + "/log");
    std::map<std::string, int> said;
    for (std::string line; std::getline(log, line);) {
        const auto open = line.rfind("(--");
        if (open != std::string::npos && line.find("closed:") != std::string::npos) ++said["sessions ended " + line.substr(open)];
        if (line.find("refused") != std::string::npos && open != std::string::npos) ++said["opens refused " + line.substr(open)];
    }
    for (const auto& [what, n] : said) std::printf("%s: %d\n", what.c_str(), n);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::printf("controller exit status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    std::filesystem::remove_all(dir);
    return 0;
}
