// The remote link against a real vantel-controller on a Unix socket: an exact wait, a
// controller killed mid-job, dropped results, refusals, two consoles on one controller (values
// both ways), and vantel-batch losing its controller or waiting for a dropped result. Waits are
// bounded only so that a hang fails (20 s); nothing is timed.
#include "remote/remote_link.h"

#include <gtest/gtest.h>
#include <grpcpp/grpcpp.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch/runner.h"
#include "link/bounds.h"
#include "link/plexa.h"
#include "platform/winmsg.h"
#include "service/controller.grpc.pb.h"
#include "bounded.h"
#include "batch_process.h"
#include "controller_process.h"
#include "platform/command_socket.h"
#include "temp_stores.h"

extern char** environ;

namespace vantel::remote {
namespace {

using link::CallId;
using link::CPlexa;
using link::ENotifyType;

using test::Controller;
using test::Eventually;
using test::FileText;

// A console's end: its window, what is posted to it, and the link's states.
struct Console {
    explicit Console(const Controller& c, std::string token = {}, std::string callList = {})
        : Console("unix:" + c.Socket(), [&] {
              RemoteOptions options;
              options.token = std::move(token);
              options.callList = std::move(callList);
              return options;
          }()) {}
    Console(const std::string& endpoint, RemoteOptions options) {
        const Expected<Endpoint> parsed = ParseEndpoint(endpoint);
        EXPECT_TRUE(parsed) << parsed.Why();
        options.endpoint = *parsed;
        auto made = std::make_unique<RemoteLink>(options);
        link = made.get();
        plexa = std::make_unique<CPlexa>(std::move(made));
        window = CreatePostTarget([this](UINT msg, WPARAM w, LPARAM l) {
            std::lock_guard lock(mu);
            posts.push_back({msg, static_cast<std::int16_t>(w & 0xFFFF), static_cast<std::int32_t>(l)});
        });
    }
    ~Console() {
        plexa.reset();
        DestroyPostTarget(window);
    }
    bool Open() {
        return link->Connect() && plexa->Init(L"Vantel", L"", kPlexa, window, 223, kKey) == 1;
    }

    struct Post {
        UINT msg;
        std::int16_t handle;
        std::int32_t type;
        bool operator==(const Post&) const = default;
    };
    bool Got(std::int16_t h, ENotifyType type) {
        std::lock_guard lock(mu);
        return std::count(posts.begin(), posts.end(), Post{kPlexa, h, static_cast<std::int32_t>(type)}) > 0;
    }
    std::size_t Count(std::int16_t h) {
        std::lock_guard lock(mu);
        return std::count_if(posts.begin(), posts.end(), [&](const Post& p) { return p.handle == h; });
    }
    void WaitIdle() { ASSERT_TRUE(Eventually([&] { return link->JobsInFlight() == 0; })); }

    static constexpr UINT kPlexa = 0xC100, kKey = 0xC101;
    std::mutex mu;
    std::vector<Post> posts;
    RemoteLink* link = nullptr;
    std::unique_ptr<CPlexa> plexa;
    HWND window = 0;
};

// A controller whose notification stream lags: it sends the one notification of job 7 only
// once it has said that nothing is in flight and one notification was sent.
class LaggingController final : public service::Controller::Service {
public:
    grpc::Status Open(grpc::ServerContext*, const service::OpenRequest*, service::OpenReply* reply) override {
        reply->set_session("s");
        return grpc::Status::OK;
    }
    grpc::Status Call(grpc::ServerContext*, const service::CallRequest* request, service::CallReply* reply) override {
        reply->set_ret(link::kCallIsRequest[request->call()] ? 7 : 1);
        return grpc::Status::OK;
    }
    grpc::Status InFlight(grpc::ServerContext*, const service::SessionRequest*, service::InFlightReply* reply) override {
        reply->set_jobs(0);
        reply->set_last_notification(1);
        std::lock_guard lock(m_mu);
        m_asked = true;
        m_wake.notify_all();
        return grpc::Status::OK;
    }
    grpc::Status Notifications(grpc::ServerContext* context, const service::SessionRequest*,
                               grpc::ServerWriter<service::Notification>* writer) override {
        std::unique_lock lock(m_mu);
        m_wake.wait(lock, [&] { return m_asked || context->IsCancelled(); });
        lock.unlock();
        // Well after the answer above has reached the client.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        service::Notification n;
        n.set_seq(1);
        n.set_wparam(7);
        n.set_lparam(static_cast<std::int64_t>(ENotifyType::Result));
        writer->Write(n);
        while (!context->IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return grpc::Status::OK;
    }
    grpc::Status Close(grpc::ServerContext*, const service::SessionRequest*, service::Empty*) override {
        return grpc::Status::OK;
    }

private:
    std::mutex m_mu;
    std::condition_variable m_wake;
    bool m_asked = false;
};

TEST(RemoteLink, AWaitHoldsUntilTheStreamHasCaughtUpWithWhatTheControllerSent) {
    test::TempStores temp;
    LaggingController service;
    grpc::ServerBuilder builder;
    builder.AddListeningPort("unix:" + temp.Dir() + "/lagging.sock", grpc::InsecureServerCredentials());
    builder.RegisterService(&service);
    const std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    ASSERT_NE(server, nullptr);
    std::mutex mu;
    std::vector<WPARAM> posted;
    const HWND window = CreatePostTarget([&](UINT, WPARAM w, LPARAM) {
        std::lock_guard lock(mu);
        posted.push_back(w);
    });
    {
        RemoteOptions options;
        const Expected<Endpoint> parsed = ParseEndpoint("unix:" + temp.Dir() + "/lagging.sock");
        ASSERT_TRUE(parsed) << parsed.Why();
        options.endpoint = *parsed;
        auto owned = std::make_unique<RemoteLink>(options);
        RemoteLink& link = *owned;
        const Outcome connected = link.Connect();
        ASSERT_TRUE(connected) << connected.Why();
        CPlexa plexa(std::move(owned));
        ASSERT_EQ(plexa.Init(L"Vantel", L"", 0xC100, window, 223, 0xC101), 1);
        ASSERT_EQ(plexa.ShowVar(L"$OV_PRO", L""), 7);
        EXPECT_EQ(link.JobsInFlight(), 0u);
        std::lock_guard lock(mu);
        EXPECT_EQ(posted, std::vector<WPARAM>{7});
    }
    DestroyPostTarget(window);
    server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
}

TEST(RemoteLink, AControllerKilledMidJobEndsTheJobAndTheLinkComesBackByItself) {
    Controller controller(60'000);  // the job is still pending when the controller dies
    Console console(controller);
    ASSERT_TRUE(console.Open()) << controller.Log();
    const std::int16_t h = console.plexa->ShowVar(L"$OV_PRO", L"");
    ASSERT_NE(h, 0);

    controller.Kill();
    ASSERT_TRUE(Eventually([&] { return console.Got(h, ENotifyType::CommandAbort); }));
    EXPECT_NE(console.link->Status().state, LinkState::Connected);
    EXPECT_FALSE(console.link->Status().reason.empty());
    EXPECT_EQ(console.plexa->ShowVar(L"$OV_PRO", L""), 0);  // nothing goes while it is away
    EXPECT_EQ(console.link->JobsInFlight(), 0u);

    controller.Start();
    ASSERT_TRUE(Eventually([&] { return console.link->Status().state == LinkState::Connected; }));
    // Init was made again on the new session: requests start jobs again.
    EXPECT_NE(console.plexa->ShowVar(L"$OV_PRO", L""), 0);
    EXPECT_EQ(console.Count(h), 1u);  // the aborted job was ended once
}

// Only what may still speak is ended when the controller goes: a job that gave its last
// result keeps quiet (a box per finished job would bury the user), a subscription is ended.
TEST(RemoteLink, ALostControllerEndsTheSubscriptionButNotAFinishedJob) {
    Controller controller(0);
    Console console(controller);
    ASSERT_TRUE(console.Open()) << controller.Log();
    const std::int16_t done = console.plexa->ShowVar(L"$OV_PRO", L"");
    const std::int16_t standing = console.plexa->SetInfo(L"$OV_PRO", L"");
    ASSERT_NE(done, 0);
    ASSERT_NE(standing, 0);
    console.WaitIdle();
    ASSERT_TRUE(console.Got(done, ENotifyType::Result));
    ASSERT_TRUE(console.Got(standing, ENotifyType::Result));

    controller.Kill();
    ASSERT_TRUE(Eventually([&] { return console.Got(standing, ENotifyType::CommandAbort); }));
    EXPECT_FALSE(console.Got(done, ENotifyType::CommandAbort));
}

// The reason travels on the notification that ends the failed job, not as a call: a job that
// did not fail has none, and the failed one's result is still 0.
TEST(RemoteLink, AFailedJobsReasonComesWithTheNotificationThatEndsIt) {
    Controller controller(0);
    Console console(controller);
    ASSERT_TRUE(console.Open()) << controller.Log();
    const std::int16_t failed = console.plexa->SetVar(L"$OV_PRO", L"150");
    const std::int16_t refused = console.plexa->Start();  // nothing selected: refused by a message
    const std::int16_t done = console.plexa->ShowVar(L"$OV_PRO", L"");
    ASSERT_NE(failed, 0);
    console.WaitIdle();
    ASSERT_TRUE(Eventually([&] { return console.Got(failed, ENotifyType::Result) && console.Got(done, ENotifyType::Result); }));
    EXPECT_EQ(console.link->FailureReason(failed), L"$OV_PRO: 150 is outside 0..100");
    EXPECT_EQ(console.link->FailureReason(refused), L"No program selected");
    EXPECT_EQ(console.link->FailureReason(done), L"");
    EXPECT_EQ(console.plexa->SetVarResult(failed), 0);
}

// The controller's text is not trusted: no line breaks, escapes or direction changes reach
// the status line, and a flood is cut.
TEST(RemoteLink, AReasonFromTheWireIsCutAndCannotBreakOrTurnALine) {
    EXPECT_EQ(ShowableReason("a\nb\r\x1b[2Jc\xe2\x80\xae" "d\xff"), L"a b  [2Jc d\uFFFD");
    EXPECT_EQ(ShowableReason("$OV_PRO: 150 is outside 0..100"), L"$OV_PRO: 150 is outside 0..100");
    const std::wstring flood = ShowableReason(std::string(1 << 20, 'x'));
    EXPECT_EQ(flood, std::wstring(256, L'x'));
}

TEST(RemoteLink, ADroppedResultNeverComesButTheJobStillEndsWhenTheControllerGoes) {
    Controller controller(0, {"--fault", "drop=100%"});
    Console console(controller);
    ASSERT_TRUE(console.Open()) << controller.Log();
    const std::int16_t h = console.plexa->ShowVar(L"$OV_PRO", L"");
    ASSERT_NE(h, 0);
    console.WaitIdle();
    EXPECT_EQ(console.Count(h), 0u);

    controller.Kill();
    EXPECT_TRUE(Eventually([&] { return console.Got(h, ENotifyType::CommandAbort); }));
}

TEST(RemoteLink, AWrongTokenOrAnotherCallListIsRefusedForGood) {
    Controller controller(0);
    {
        Console other(controller, {}, "1 calls 0000000000000000");
        const Outcome connected = other.link->Connect();
        EXPECT_FALSE(connected);
        EXPECT_EQ(other.link->Status().state, LinkState::Refused);
        EXPECT_NE(connected.Why().find("1 calls 0000000000000000"), std::string::npos) << connected.Why();
        EXPECT_EQ(other.plexa->ShowVar(L"$OV_PRO", L""), 0);
    }
    std::ofstream(controller.temp.Dir() + "/token") << "secret\n";
    Controller guarded(0, {"--token-file", controller.temp.Dir() + "/token"});
    Console stranger(guarded, "guess");
    const Outcome connected = stranger.link->Connect();
    EXPECT_FALSE(connected);
    EXPECT_EQ(stranger.link->Status().state, LinkState::Refused);
    EXPECT_NE(connected.Why().find("token"), std::string::npos) << connected.Why();
    Console friendly(guarded, "secret");
    EXPECT_TRUE(friendly.Open()) << guarded.Log();
}

// Over TCP with TLS a console gets through only when it trusts the controller's certificate:
// not with another one, not without TLS. Both certificates are self-signed for 127.0.0.1 and
// localhost, valid to 2126 (openssl req -x509 -newkey ec -days 36500 ...).
TEST(RemoteLink, OverTlsOnlyAConsoleThatTrustsTheControllersCertificateGetsThrough) {
    const std::string tls = std::string(VANTEL_TEST_DATA_DIR) + "/tls/";
    Controller controller(0, {"--listen", "tcp:127.0.0.1:0", "--tls-cert", tls + "controller.pem", "--tls-key",
                              tls + "controller.key", "--insecure-loopback"});
    const std::string endpoint = "tcp:127.0.0.1:" + controller.TcpPort();
    auto trusting = [&](const std::string& ca) {
        RemoteOptions options;
        options.caPem = ca;
        options.reconnect = false;
        return options;
    };

    Console console(endpoint, trusting(FileText(tls + "controller.pem")));
    ASSERT_TRUE(console.Open()) << controller.Log();
    const std::int16_t h = console.plexa->ShowVar(L"$OV_PRO", L"");
    ASSERT_NE(h, 0);
    EXPECT_TRUE(Eventually([&] { return console.Got(h, ENotifyType::Result); }));

    for (const std::string& ca : {FileText(tls + "stranger.pem"), std::string()}) {
        Console stranger(endpoint, trusting(ca));
        const Outcome connected = stranger.link->Connect();
        EXPECT_FALSE(connected);
        EXPECT_NE(stranger.link->Status().state, LinkState::Connected);
        EXPECT_FALSE(connected.Why().empty());
    }
}

TEST(RemoteLink, ASubscriptionOfOneConsoleHearsTheOthersWrite) {
    Controller controller(0);
    Console watcher(controller), writer(controller);
    ASSERT_TRUE(watcher.Open() && writer.Open()) << controller.Log();
    const std::int16_t info = watcher.plexa->SetInfo(L"$OV_PRO", L"");
    ASSERT_NE(info, 0);
    std::wstring value;
    ASSERT_TRUE(Eventually([&] { return watcher.Count(info) == 1; }));
    ASSERT_EQ(watcher.plexa->SetInfoResult(info, value), 1);

    const std::int16_t set = writer.plexa->SetVar(L"$OV_PRO", L"50");
    ASSERT_NE(set, 0);
    ASSERT_TRUE(Eventually([&] { return watcher.Count(info) == 2; }));
    ASSERT_EQ(watcher.plexa->SetInfoResult(info, value), 1);
    EXPECT_EQ(value, L"50");
}

// A call past a bound is refused as the embedded controller refuses it, and the session goes
// on; a file as large as a message still comes down (the stack's own limit was half of it).
TEST(RemoteLink, ACallPastABoundIsRefusedWithoutLosingTheSessionAndABigFileComesDown) {
    Controller controller(0);
    Console console(controller);
    ASSERT_TRUE(console.Open()) << controller.Log();
    EXPECT_EQ(console.plexa->OCEditInsertBlock(0, L"DEMO", 0, link::StringArray(link::kMaxListItems + 1)), 0);
    EXPECT_EQ(console.link->Status().state, LinkState::Connected);

    const link::ByteArray big(6 << 20, 'x');
    const std::int16_t up = console.plexa->ItemCopySrcMem(big, L"USER:/BIG.BIN", 0);
    ASSERT_NE(up, 0);
    ASSERT_TRUE(Eventually([&] { return console.Count(up) == 1; }));
    ASSERT_EQ(console.plexa->ItemCopyResult(up), 1);
    const std::int16_t down = console.plexa->ItemCopyDestMem(L"USER:/BIG.BIN", 0);
    ASSERT_TRUE(Eventually([&] { return console.Count(down) == 1; }));
    link::ByteArray back;
    EXPECT_EQ(console.plexa->ItemCopyDestMemResult(down, back), 1);
    EXPECT_EQ(back.size(), big.size());
    EXPECT_EQ(console.link->Status().state, LinkState::Connected) << controller.Log();
}

TEST(RemoteLink, VantelBatchSaysSoAndEndsWithStatus3WhenItsControllerIsLost) {
    Controller controller(0, {"--fault", "disconnect-after=4"});
    batch::Options options;
    options.link = batch::LinkKind::Remote;
    options.remote.endpoint = "unix:" + controller.Socket();
    std::ostringstream out, err;
    batch::Runner runner(options, out);
    const Outcome connected = runner.Connect();
    ASSERT_TRUE(connected) << connected.Why();
    std::istringstream script("field 1 $OV_PRO\nmenu 32711\nwait\nmenu 32711\nwait\nmenu 32711\nwait\nmenu 32711\nwait\n");
    EXPECT_EQ(runner.Run(script, err), 3);
    EXPECT_NE(err.str().find("vantel-batch: controller unix:" + controller.Socket() + ": connection lost: "),
              std::string::npos)
        << err.str();
}

// The controller considers a job done whose notification it swallowed: "wait" must not take
// that for the console's own job having ended. It waits out the script's bound and says
// which job it gave up on.
TEST(RemoteLink, VantelBatchEndsAWaitForADroppedResultAtItsBoundNamingTheJob) {
    Controller controller(0, {"--fault", "drop=100%"});
    const std::string dir = controller.temp.Dir();
    std::ofstream(dir + "/dropped.vbs") << "# timeout: 500\nfield 1 $OV_PRO\nmenu 32711\nwait\n";
    const test::Ran ran =
        test::Batch(dir, {"--link", "unix:" + controller.Socket(), "--journal", dir + "/journal.jsonl", dir + "/dropped.vbs"});
    EXPECT_EQ(ran.status, 1) << ran.err;

    std::optional<int> handle;
    std::istringstream journal(FileText(dir + "/journal.jsonl"));
    for (std::string line; std::getline(journal, line);) {
        const auto e = nlohmann::json::parse(line);
        if (e["kind"] == "request") handle = e["handle"].get<int>();
    }
    ASSERT_TRUE(handle.has_value());
    EXPECT_EQ(ran.err, "vantel-batch: line 4: wait: no result after 500 ms: Variablen > Show (job " +
                                          std::to_string(*handle) + ")\n");
    EXPECT_EQ(ran.out, "");
}

// The checks of a script hold against a controller others use too: the second run meets
// the state the first left and other job handles, and passes all the same.
TEST(RemoteLink, AScriptWithExpectationsPassesTwiceInARowAgainstOneSharedController) {
    test::Controller controller(0);
    const std::string dir = controller.temp.Dir();
    std::ofstream(dir + "/engineer.vbs") << "field 1 $OV_PRO\nfield 2 50\nmenu Variablen > Set\n"
                                            "expect box /Set Var o.k./\nmenu Variablen > Show\nexpect box /^50$/\n"
                                            "field 1 DEMO\nfield 2\nmenu Programm > Select\nmenu Programm > Start\n"
                                            "expect notification ProgressInfo /100% END/ within 5000\n";
    std::vector<std::string> outputs;
    for (int run = 0; run < 2; ++run) {
        const test::Ran ran = test::Batch(dir, {"--link", "unix:" + controller.Socket(), dir + "/engineer.vbs"});
        ASSERT_EQ(ran.status, 0) << "run " << run + 1 << ": " << ran.err;
        outputs.push_back(ran.out);
    }
    // A golden file would not have held: the job numbers in the output moved on.
    EXPECT_NE(outputs[0], outputs[1]);
}

}  // namespace
}  // namespace vantel::remote
