// The controller service held against clients that do what no console does: token-less TCP,
// names that resolve elsewhere, another user, sessions and notifications without end, huge
// calls, malformed bodies, names that would forge the log. Waits are bounded only so that a
// hang fails; nothing is timed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include <grpcpp/generic/generic_stub.h>

#include "controller_client.h"
#include "link/bounds.h"

// Passed to posix_spawn below, so the controller starts with the test's environment.
extern char** environ;

namespace vantel::controller {
namespace {

using namespace test;

Listen Tcp(const std::string& host) {
    Listen l;
    l.local = false;
    l.host = host;
    return l;
}

TEST(ControllerFrontDoor, TcpNeedsATokenEvenOnLoopbackAndANameCountsByWhereItResolves) {
    // The log sink drops every line; only Start's outcomes are checked.
    SharedController shared(QuickConfig(), {}, [](const std::string&, Priority) {});
    {
        Daemon open(shared, ServiceOptions{});
        const Outcome started = open.Start({Tcp("127.0.0.1")}, std::nullopt);
        EXPECT_FALSE(started);
        EXPECT_EQ(started.Code(), Daemon::kRefused);
        EXPECT_NE(started.Why().find("--insecure-loopback"), std::string::npos) << started.Why();
    }
    {
        Daemon allowed(shared, ServiceOptions{.insecureLoopback = true});
        const Outcome started = allowed.Start({Tcp("127.0.0.1")}, std::nullopt);
        EXPECT_TRUE(started) << started.Why();
    }
    // A name is judged by the addresses it has, not by how it reads.
    const Resolver lab = [](const std::string& host) -> Expected<std::vector<std::string>> {
        return host == "127.lab.test" ? std::vector<std::string>{"10.1.2.3"} : std::vector<std::string>{"127.0.0.1", "::1"};
    };
    {
        Daemon tricked(shared, ServiceOptions{.token = "t", .insecureLoopback = true, .resolve = lab});
        const Outcome started = tricked.Start({Tcp("127.lab.test")}, std::nullopt);
        EXPECT_FALSE(started);
        EXPECT_EQ(started.Code(), Daemon::kRefused);
        EXPECT_NE(started.Why().find("10.1.2.3"), std::string::npos) << started.Why();
        EXPECT_NE(started.Why().find("needs TLS"), std::string::npos) << started.Why();
    }
    Daemon local(shared, ServiceOptions{.token = "t", .resolve = lab});
    // Only loopback addresses stand behind this name, so the token alone lets it start.
    const Outcome started = local.Start({Tcp("loopback.lab.test")}, std::nullopt);
    ASSERT_TRUE(started) << started.Why();
    EXPECT_NE(local.Listening().front().port, 0);
}

// Run as root, the test can be another user: the socket is opened to everyone for the
// occasion, and the controller still refuses whoever is not its own user.
TEST(ControllerFrontDoor, AnotherUserOnTheUnixSocketIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    Served served;
    const std::string socket = served.temp.Dir() + "/controller.sock";
    // The folder and socket are opened to everyone so that uid 65534 can connect; any refusal must
    // then come from the controller, not from file permissions.
    ASSERT_EQ(::chmod(served.temp.Dir().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Each failing step exits with its own status (2 setuid, 3 connect, 4 data or read error).
        // Only status 0 means the controller closed without a byte.
        if (::setuid(65534) != 0) _exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(3);
        char byte = 0;
        _exit(::read(fd, &byte, 1) == 0 ? 0 : 4);  // closed at once, nothing said
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto log = served.Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("refused uid 65534"); }));
}

TEST(ControllerBounds, SessionsAreBoundedInAllAndPerPeer) {
    for (const bool perPeer : {false, true}) {
        // One run bounds all sessions to 2, the other bounds sessions per peer to 2. All three
        // clients connect from this process, so either bound stops the third with its own flag in
        // the reason.
        Served served(QuickConfig(), {}, {}, perPeer ? Limits{.peerSessions = 2} : Limits{.sessions = 2});
        Client a(served.Channel()), b(served.Channel()), c(served.Channel());
        ASSERT_TRUE(a.Open().ok());
        ASSERT_TRUE(b.Open().ok());
        const grpc::Status refused = c.Open();
        EXPECT_EQ(refused.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
        EXPECT_NE(refused.error_message().find(perPeer ? "--max-peer-sessions" : "--max-sessions"), std::string::npos)
            << refused.error_message();
    }
}

// A session's notifications go nowhere until its client asks for them; a client that never
// does loses its session, not the controller its memory. Over all sessions, the one that
// holds the most goes.
TEST(ControllerBounds, UnreadNotificationsEndTheSessionThatHoldsThem) {
    Served served(QuickConfig(), {}, {}, Limits{.unread = 64, .unreadTotal = 80});
    Client greedy(served.Channel()), modest(served.Channel());
    for (Client* c : {&greedy, &modest}) {
        ASSERT_TRUE(c->Open().ok());
        ASSERT_EQ(c->Call(CallId::Init, {Text("Vantel"), Text(""), Num(0xC100), Num(0), Num(223), Num(0xC101)}).ret(), 1);
    }
    const auto show = [](Client& c, int n) {
        // Absorbs each call's status so the loop runs on after the session has ended.
        grpc::Status whether;  // refused once the session has ended
        for (int i = 0; i < n; ++i) c.Call(CallId::ShowVar, {Text("$OV_PRO"), Text("")}, &whether);
    };
    // Suppose each call leaves one notification unread. Then 30 + 60 = 90 passes the total of 80
    // while neither passes 64, so the total bound ends greedy, which holds more.
    show(modest, 30);
    show(greedy, 60);
    ASSERT_TRUE(Eventually([&] { return served.shared.Sessions() == 1; }));
    grpc::Status status;
    greedy.Call(CallId::GetLogOpt, {}, &status);
    EXPECT_NE(status.error_message().find("--max-unread-total"), std::string::npos) << status.error_message();
    modest.Call(CallId::GetLogOpt, {}, &status);
    EXPECT_TRUE(status.ok()) << "the other client goes on";

    // Modest's 30 plus 70 more comes to 100, which passes the per-session 64, so modest ends too,
    // with the per-session flag in its reason.
    show(modest, 70);
    ASSERT_TRUE(Eventually([&] { return served.shared.Sessions() == 0; }));
    modest.Call(CallId::GetLogOpt, {}, &status);
    EXPECT_NE(status.error_message().find("64 notifications unread (--max-unread)"), std::string::npos) << status.error_message();
}

TEST(ControllerBounds, ACallPastABoundIsRefusedBeforeItIsReadWholeAndTheSessionGoesOn) {
    Served served;
    Client a(served.Channel());
    a.Start();
    Value block;
    // One item past kMaxListItems. The expected reason reports the count as 65537 items.
    for (std::size_t i = 0; i <= link::kMaxListItems; ++i) block.mutable_strings()->add_items("");
    grpc::Status status;
    a.Call(CallId::OCEditInsertBlock, {Num(0), Text("DEMO"), Num(0), block}, &status);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
    EXPECT_NE(status.error_message().find("65537 items"), std::string::npos) << status.error_message();
    // A single text one byte past kMaxMessageBytes, which is larger than any accepted message.
    a.Call(CallId::ShowVar, {Text(std::string(link::kMaxMessageBytes + 1, 'x')), Text("")}, &status);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED) << "past the largest message";
    EXPECT_NE(a.Request(CallId::ShowVar, {Text("$OV_PRO"), Text("")}), 0) << "the session goes on";
}

// Bytes that are no request get a sentence, not an empty INTERNAL.
TEST(ControllerBounds, AMalformedBodyIsRefusedSayingWhatIsWrong) {
    Served served;
    grpc::GenericStub stub(served.Channel());
    for (const std::string method : {"Open", "Call", "InFlight"}) {
        grpc::ClientContext context;
        // Bytes that the controller cannot read as a request message.
        const std::string garbage = "\x0f\xff\xff\xff\xff";
        grpc::Slice slice(garbage);
        grpc::ByteBuffer request(&slice, 1), reply;
        std::promise<grpc::Status> done;
        // The generic stub sends the raw bytes without serializing them. The promise hands the
        // asynchronous status back to this thread.
        stub.UnaryCall(&context, "/vantel.service.Controller/" + method, grpc::StubOptions(), &request, &reply,
                       [&](grpc::Status s) { done.set_value(s); });
        const grpc::Status s = done.get_future().get();
        EXPECT_EQ(s.error_code(), grpc::StatusCode::INVALID_ARGUMENT) << method;
        EXPECT_NE(s.error_message().find("does not read as"), std::string::npos) << method << ": " << s.error_message();
    }
}

// The grace period is the controller's own: a session whose client never asked for its
// notifications ends, and gives up the editor, with nobody else calling.
TEST(ControllerBounds, ASessionWithoutItsStreamEndsAfterTheGraceWithoutOtherTraffic) {
    // A 200 ms grace lets the session end quickly once nobody attaches its stream.
    Served served(QuickConfig(), {}, {}, Limits{.grace = std::chrono::milliseconds(200)});
    Client gone(served.Channel()), next(served.Channel());
    ASSERT_TRUE(gone.Open().ok());
    ASSERT_EQ(gone.Call(CallId::Init, {Text("Vantel"), Text(""), Num(0xC100), Num(0), Num(223), Num(0xC101)}).ret(), 1);
    // A nonzero return means this session now holds the DEMO editor, which the test expects the
    // ended session to give up.
    ASSERT_NE(gone.Call(CallId::EditOpen, {Num(0), Text("DEMO")}).ret(), 0);
    ASSERT_TRUE(Eventually([&] { return served.shared.Sessions() == 0; }));
    next.Start();
    const std::int16_t edit = next.Request(CallId::EditOpen, {Num(0), Text("DEMO")});
    next.Settle();
    // EditOpenResult returning 1 for the new client shows the editor was released with no other
    // traffic in between.
    EXPECT_EQ(next.Call(CallId::EditOpenResult, {Num(edit)}).ret(), 1) << "the editor was given up";
}

TEST(ControllerBounds, WhatAClientNamesReachesTheLogEscapedAndCut) {
    Served served;
    service::OpenRequest request;
    // The client name carries a raw newline, a line that would read as a session log entry, and a
    // terminal escape ended by BEL. The megabyte call list makes Open fail, and the failure is
    // still logged.
    request.set_client("x\nsession 1 closed: forged\x1b]0;title\x07");
    request.set_call_list(std::string(1 << 20, 'c'));
    service::OpenReply reply;
    grpc::ClientContext context;
    auto stub = service::Controller::NewStub(served.Channel());
    EXPECT_EQ(stub->Open(&context, request, &reply).error_code(), grpc::StatusCode::FAILED_PRECONDITION);
    const auto log = served.Log();
    ASSERT_FALSE(log.empty());
    for (const std::string& line : log) {
        // No logged line may hold a raw newline, ESC or BEL, and each line must be cut under 1000
        // bytes.
        EXPECT_EQ(line.find_first_of("\n\x1b\x07"), std::string::npos) << line;
        EXPECT_LT(line.size(), 1000u);
    }
    // The same characters come back as the escapes \n, \x1b and \x07.
    EXPECT_NE(log.back().find("x\\nsession 1 closed: forged\\x1b]0;title\\x07"), std::string::npos) << log.back();
}

#ifdef VANTEL_CONTROLLER_PATH
// How many threads the process has now.
int Threads(pid_t pid) {
    // Reads the "Threads:" line of /proc/<pid>/status, returning -1 if the line is missing.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
    }
    return -1;
}

// Each attached stream used to hold a thread of the daemon; now one thread serves them all.
TEST(ControllerBounds, FiveHundredStreamsAttachWithoutAThreadEach) {
    TempStores temp;
    const std::string socket = temp.Dir() + "/c.sock";
    // Both session bounds are raised to 600 so that 500 sessions are accepted.
    std::vector<std::string> argv = {VANTEL_CONTROLLER_PATH, "--listen", "unix:" + socket, "--max-sessions", "600",
                                     "--max-peer-sessions", "600"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The daemon's stderr goes to a file in the temp folder.
    posix_spawn_file_actions_addopen(&actions, 2, (temp.Dir() + "/log").c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    struct stat st {};
    // The daemon is ready to be called once its socket file exists.
    ASSERT_TRUE(Eventually([&] { return ::stat(socket.c_str(), &st) == 0; }));

    auto stub = service::Controller::NewStub(grpc::CreateChannel("unix:" + socket, grpc::InsecureChannelCredentials()));
    grpc::CompletionQueue queue;
    struct Attached {
        grpc::ClientContext context;
        std::unique_ptr<grpc::ClientAsyncReader<service::Notification>> reader;
    };
    std::vector<std::unique_ptr<Attached>> streams;
    // Opens n sessions one at a time, then starts each stream asynchronously with its Attached as
    // the tag. The first all() collects the n stream starts; the second collects the initial
    // metadata, which arrives only once the controller holds each stream.
    const auto attach = [&](int n) {
        for (int i = 0; i < n; ++i) {
            service::OpenRequest open;
            open.set_call_list(service::CallListFingerprint());
            service::OpenReply opened;
            grpc::ClientContext context;
            ASSERT_TRUE(stub->Open(&context, open, &opened).ok());
            auto& s = streams.emplace_back(std::make_unique<Attached>());
            service::SessionRequest request;
            request.set_session(opened.session());
            s->reader = stub->AsyncNotifications(&s->context, request, &queue, s.get());
        }
        const auto all = [&] {
            for (int i = 0; i < n; ++i) {
                void* tag = nullptr;
                bool ok = false;
                // Next returning false would mean the queue shut down, and ok false would mean a
                // stream failed to start.
                ASSERT_TRUE(queue.Next(&tag, &ok));
                ASSERT_TRUE(ok);
            }
        };
        all();
        // The controller answers each stream once it holds it.
        for (auto it = streams.end() - n; it != streams.end(); ++it) (*it)->reader->ReadInitialMetadata(it->get());
        all();
    };
    attach(10);
    // The baseline count taken with 10 streams attached.
    const int few = Threads(pid);
    attach(490);
    const int many = Threads(pid);
    // Adding 490 streams may add at most 8 threads.
    EXPECT_LE(many, few + 8) << "10 streams: " << few << " threads, 500 streams: " << many;
    // The daemon is killed before the contexts are cancelled. The completion queue must then be
    // shut down and drained before it and the streams are destroyed.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    for (auto& s : streams) s->context.TryCancel();
    queue.Shutdown();
    void* tag = nullptr;
    bool ok = false;
    while (queue.Next(&tag, &ok)) {
    }
}
#endif

}  // namespace
}  // namespace vantel::controller
