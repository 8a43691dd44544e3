// vantel-controller: sessions sharing one controller over a real Unix socket, talked to
// with the generated stub, and the executable itself. Waits are bounded only so that a hang
// fails (20 s); nothing is timed.
#include <gtest/gtest.h>
#include <grpcpp/grpcpp.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "controller/options.h"
#include "controller_client.h"
#include "controller_process.h"
#include "service/credentials.h"

extern char** environ;

namespace vantel::controller {
namespace {

using link::CallId;
using link::ENotifyType;
using service::Value;
using namespace test;

// The Result type in the int64 form Heard reports as the second element of each pair.
constexpr std::int64_t kResult = static_cast<std::int64_t>(ENotifyType::Result);

// A subscription in one session fires on a write from another, but each handle's results can be
// fetched only by the session that made it.
TEST(ControllerSessions, OneSessionsWriteFiresAnothersSubscriptionAndResultsStayWithTheirSession) {
    Served served;
    Client a(served.Channel()), b(served.Channel());
    a.Start();
    b.Start();

    const std::int16_t watch = a.Request(CallId::SetInfo, {Text("$OV_PRO"), Text("")});
    ASSERT_NE(watch, 0);
    // Settling before b writes means a's subscription is in place when the write lands.
    a.Settle();
    const std::int16_t write = b.Request(CallId::SetVar, {Text("$OV_PRO"), Text("50")});
    ASSERT_NE(write, 0);
    a.Settle();
    b.Settle();

    using Heard = std::vector<std::pair<std::int16_t, std::int64_t>>;
    // a hears its watch twice, the second time from b's write; b hears only its own write's
    // result.
    EXPECT_EQ(a.Heard(), (Heard{{watch, kResult}, {watch, kResult}}));
    EXPECT_EQ(b.Heard(), (Heard{{write, kResult}}));
    // Using a's handle, b gets 0: a result belongs to the session whose request made it.
    EXPECT_EQ(b.Call(CallId::SetInfoResult, {Num(watch), kOut}).ret(), 0) << "another session's result";
    EXPECT_EQ(a.Call(CallId::SetInfoResult, {Num(watch), kOut}).ret(), 1);
    // The second SetInfoResult holds the value b wrote, read from the first out slot.
    const auto second = a.Call(CallId::SetInfoResult, {Num(watch), kOut});
    ASSERT_EQ(second.ret(), 1);
    EXPECT_EQ(second.outs(0).text(), "50");
    EXPECT_EQ(b.Call(CallId::SetVarResult, {Num(write)}).ret(), 1);
}

// Without a stream, only the answers bring notifications: a call that asks takes along every
// one queued so far, numbered as the stream numbers them; one that does not ask leaves them.
TEST(ControllerSessions, ACallThatAsksTakesTheQueuedNotificationsWithItsAnswer) {
    Served served;
    Client a(served.Channel());
    ASSERT_TRUE(a.Open().ok());
    ASSERT_EQ(a.Call(CallId::Init, {Text("Vantel"), Text(""), Num(0xC100), Num(0), Num(223), Num(0xC101)}).ret(), 1);
    // Checks the notification's sequence number, its handle from the low 16 bits of wparam, a
    // Result type, and that it ends its job and carries the result.
    const auto ended = [](const service::Notification& n, std::uint64_t seq, std::int32_t h) {
        return n.seq() == seq && static_cast<std::int16_t>(n.wparam() & 0xFFFF) == h && n.lparam() == kResult && n.ends_job() &&
               n.has_result();
    };

    // true asks for queued notifications in the reply; this call's own notification is the only
    // one, numbered 1.
    const service::CallReply first = a.Call(CallId::ShowVar, {Text("$OV_PRO"), Text("")}, nullptr, true);
    ASSERT_NE(first.ret(), 0);
    ASSERT_EQ(first.notes_size(), 1);
    EXPECT_TRUE(ended(first.notes(0), 1, first.ret()));
    // This call does not ask, so its notification, number 2, stays queued.
    const service::CallReply second = a.Call(CallId::ShowVar, {Text("$OV_PRO"), Text("")});
    ASSERT_NE(second.ret(), 0);
    EXPECT_EQ(second.notes_size(), 0);
    // The asking call collects number 2 and its own number 3, oldest first.
    const service::CallReply third = a.Call(CallId::ShowVar, {Text("$OV_PRO"), Text("")}, nullptr, true);
    ASSERT_EQ(third.notes_size(), 2);
    EXPECT_TRUE(ended(third.notes(0), 2, second.ret()));
    EXPECT_TRUE(ended(third.notes(1), 3, third.ret()));
    // InFlight reports the same last number the answers used.
    EXPECT_EQ(a.Flight().last_notification(), 3u);
}

TEST(ControllerSessions, TheControllersOwnMessageReachesEverySessionAndEachFetchesIt) {
    Served served;
    Client a(served.Channel()), b(served.Channel());
    a.Start();
    b.Start();
    // DisableStart makes the controller announce a message of its own, which every session hears
    // as AsyncAddState.
    ASSERT_NE(a.Request(CallId::DisableStart, {Num(1), Text("maintenance")}), 0);
    a.Settle();
    b.Settle();

    // Returns the handle of the first AsyncAddState heard, or 0 if none.
    const auto message = [](Client& c) {
        for (const auto& [h, type] : c.Heard()) {
            if (type == static_cast<std::int64_t>(ENotifyType::AsyncAddState)) return h;
        }
        return std::int16_t{0};
    };
    const std::int16_t h = message(b);
    ASSERT_NE(h, 0) << "b heard no message";
    // Both sessions hear the message under one handle.
    EXPECT_EQ(message(a), h);
    // The handle followed by nine out slots; the message text comes back in outs(4) and the reason
    // given to DisableStart in outs(5).
    const std::vector<Value> fetch = {Num(h), kOut, kOut, kOut, kOut, kOut, kOut, kOut, kOut, kOut};
    // Each session fetches the message once, b first; a's second fetch returns 0.
    for (Client* c : {&b, &a}) {
        const auto got = c->Call(CallId::GetAsyncAddMessage, fetch);
        ASSERT_EQ(got.ret(), 1) << (c == &a ? "a" : "b");
        EXPECT_EQ(got.outs(4).text(), "Start disabled");
        EXPECT_EQ(got.outs(5).text(), "maintenance");
    }
    EXPECT_EQ(a.Call(CallId::GetAsyncAddMessage, fetch).ret(), 0) << "fetched once per session";
}

TEST(ControllerSessions, PowerOffIsForAllAndOneSessionsExitLeavesTheOthers) {
    Served served;
    Client a(served.Channel()), b(served.Channel());
    a.Start();
    b.Start();
    const std::int16_t watch = a.Request(CallId::SetInfo, {Text("$OV_PRO"), Text("")});
    // b switches the controller off; a's watch was made before.
    ASSERT_NE(b.Request(CallId::PowerOff, {}), 0);
    b.Settle();
    const std::int16_t refused = a.Request(CallId::SetVar, {Text("$OV_PRO"), Text("40")});
    a.Settle();
    // While off, a's write gets a handle but its result is 0.
    EXPECT_EQ(a.Call(CallId::SetVarResult, {Num(refused)}).ret(), 0) << "the controller is off for a too";

    // After Exit, b's requests return 0 until it calls Init again, and that Init switches the
    // controller on for a as well.
    ASSERT_EQ(b.Call(CallId::Exit, {}).ret(), 1);
    EXPECT_EQ(b.Request(CallId::ShowVar, {Text("$OV_PRO"), Text("")}), 0) << "b is not open after its Exit";
    ASSERT_EQ(b.Call(CallId::Init, {Text("Vantel"), Text(""), Num(0xC100), Num(0), Num(223), Num(0xC101)}).ret(), 1);
    const std::int16_t write = a.Request(CallId::SetVar, {Text("$OV_PRO"), Text("40")});
    a.Settle();
    EXPECT_EQ(a.Call(CallId::SetVarResult, {Num(write)}).ret(), 1) << "b's Init switched the controller on";
    const auto heard = a.Heard();
    // Exactly two Result notifications for a's watch show it kept firing after b's Exit.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), std::pair{watch, kResult}), 2) << "a's watch outlived b's Exit";
}

TEST(ControllerSessions, ASessionWhoseClientGoesHasItsJobsAbortedAndItsSubscriptionsEnded) {
    {
        sim::SimConfig slow = QuickConfig();
        // An hour's latency keeps a's ShowVar pending, so its abort can be observed.
        slow.latency = std::chrono::hours(1);
        Served served(slow);
        Client a(served.Channel()), b(served.Channel());
        a.Start();
        b.Start();
        ASSERT_NE(a.Request(CallId::ShowVar, {Text("$OV_PRO"), Text("")}), 0);
        // b sees a's pending job, which shows InFlight counts jobs across all sessions.
        ASSERT_EQ(b.Flight().jobs(), 1u);
        a.Disconnect();
        EXPECT_TRUE(Eventually([&] { return b.Flight().jobs() == 0; })) << "a's pending job outlived a";
    }
    Served served;
    Client a(served.Channel()), b(served.Channel());
    a.Start();
    b.Start();
    const std::int16_t watch = a.Request(CallId::SetInfo, {Text("$OV_PRO"), Text("")});
    a.Settle();
    ASSERT_EQ(a.Call(CallId::SetInfoResult, {Num(watch), kOut}).ret(), 1);
    a.Disconnect();
    // Waiting until only b's session remains ensures the write comes after a's session has ended.
    ASSERT_TRUE(Eventually([&] { return served.shared.Sessions() == 1; }));
    const std::int16_t write = b.Request(CallId::SetVar, {Text("$OV_PRO"), Text("30")});
    b.Settle();
    ASSERT_EQ(b.Call(CallId::SetVarResult, {Num(write)}).ret(), 1);
    // No notification is left unread for the ended session's watch.
    EXPECT_EQ(served.shared.Unread(), 0u) << "a's watch still heard the write";
}

TEST(ControllerRefusals, AnotherCallListOrAMissingOrWrongTokenIsRefusedSayingWhy) {
    Served open;
    Client stranger(open.Channel());
    // A made-up fingerprint; the error names both the one offered and the one expected.
    const grpc::Status mismatch = stranger.Open("7 calls 0123456789abcdef");
    EXPECT_EQ(mismatch.error_code(), grpc::StatusCode::FAILED_PRECONDITION);
    EXPECT_NE(mismatch.error_message().find("7 calls 0123456789abcdef"), std::string::npos) << mismatch.error_message();
    EXPECT_NE(mismatch.error_message().find(service::CallListFingerprint()), std::string::npos) << mismatch.error_message();

    Served guarded(QuickConfig(), {}, "s3cret");
    for (const std::string token : {"", "guess"}) {
        // A temporary client never started, so its destructor has nothing to stop.
        const grpc::Status refused = Client(guarded.Channel(), token).Open();
        EXPECT_EQ(refused.error_code(), grpc::StatusCode::UNAUTHENTICATED) << token;
        EXPECT_NE(refused.error_message().find("token"), std::string::npos) << refused.error_message();
    }
    Client insider(guarded.Channel(), "s3cret");
    insider.Start();
    grpc::Status status;
    // A wrong token is refused on an ordinary call too, while a valid session is open.
    Client(guarded.Channel(), "guess").Call(CallId::GetLogOpt, {}, &status);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAUTHENTICATED) << "every call carries the token";

    // A request before Init returns 0, as the link does; the log says why, once.
    Client early(open.Channel());
    ASSERT_TRUE(early.Open().ok());
    // Two refused requests, but only one log line explaining them.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(early.Call(CallId::ShowVar, {Text("$OV_PRO"), Text("")}).ret(), 0);
    const auto log = open.Log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("ShowVar returns 0: the session has no Init") != std::string::npos; }), 1);
}

// What a client in another language learns from the controller alone is enough to open a
// session and to call: every call once, its kind, a request's result call, each notification's fetch.
TEST(ControllerDescribe, TellsEveryCallOnceWithItsKindAndResultAndTheFingerprintOpenWants) {
    Served served;
    Client client(served.Channel());
    // An empty call list is refused with a pointer to Describe.
    const grpc::Status empty = client.Open("");
    EXPECT_EQ(empty.error_code(), grpc::StatusCode::FAILED_PRECONDITION);
    EXPECT_NE(empty.error_message().find("call Describe first"), std::string::npos) << empty.error_message();

    service::DescribeReply described;
    ASSERT_TRUE(client.Describe(described).ok());
    EXPECT_EQ(described.controller(), "test controller");
    // One entry per call, numbered by position, with no name twice.
    ASSERT_EQ(static_cast<std::size_t>(described.calls_size()), link::kCallCount);
    std::map<std::string, const service::CallDescription*> byName;
    for (int i = 0; i < described.calls_size(); ++i) {
        const auto& call = described.calls(i);
        EXPECT_EQ(call.number(), static_cast<std::uint32_t>(i));
        EXPECT_TRUE(byName.emplace(call.name(), &call).second) << call.name() << " twice";
        // A request, and only a request, names the call that fetches its result, and that is a result call.
        EXPECT_EQ(call.results_size(), call.kind() == "request" ? 1 : 0) << call.name();
    }
    // Each named result call exists and is of kind result.
    for (const auto& [name, call] : byName) {
        for (const std::string& result : call->results()) {
            ASSERT_TRUE(byName.count(result)) << result;
            EXPECT_EQ(byName[result]->kind(), "result") << name << " -> " << result;
        }
    }
    EXPECT_EQ(byName["ShowVar"]->results(0), "ShowVarResult");
    EXPECT_EQ(byName["StopSteu"]->results(0), "StopResult");
    EXPECT_EQ(byName["RobMoveLIN_REL"]->results(0), "RobMoveResult");
    EXPECT_EQ(byName["ItemCopySrcMem"]->results(0), "ItemCopyResult");
    EXPECT_EQ(byName["KeySwitchResult"]->kind(), "notification read");
    EXPECT_EQ(byName["SyncAnswer"]->kind(), "answer");
    EXPECT_EQ(byName["GetLogOpt"]->kind(), "direct");
    EXPECT_EQ(byName["ShowVar"]->family(), "Variables");
    const auto& value = byName["ShowVarResult"]->args(1);
    EXPECT_EQ(value.name(), "value");
    EXPECT_EQ(value.type(), "text");
    EXPECT_TRUE(value.out());
    // Init's client-side arguments joined in their order, each followed by a semicolon.
    std::string clientSide;
    for (const auto& arg : byName["Init"]->args()) {
        if (arg.client_side()) clientSide += arg.name() + ";";
    }
    EXPECT_EQ(clientSide, "message;window;key message;");

    // One entry per notification type; Result's is empty, and every other fetch names a call of
    // kind "notification read".
    std::map<std::string, std::string> fetch;
    for (const auto& n : described.notifications()) fetch[n.name()] = n.fetch();
    EXPECT_EQ(fetch.size(), std::size(link::kNotifyTypeNames));
    EXPECT_EQ(fetch["KeySwitch"], "KeySwitchResult");
    EXPECT_EQ(fetch["AsyncAddWait"], "GetAsyncAddMessage");
    EXPECT_EQ(fetch["Result"], "");
    for (const auto& [name, call] : fetch) {
        if (!call.empty()) EXPECT_EQ(byName.at(call)->kind(), "notification read") << name;
    }

    // The call list Describe reports is accepted by Open.
    EXPECT_TRUE(client.Open(described.call_list()).ok()) << "the fingerprint told is the one Open checks";
}

TEST(ControllerFaults, DropGivesAHandleButNoNotificationAndDisconnectAfterEndsTheSession) {
    {
        // With every notification dropped, the request still gets a handle, yet nothing is ever
        // numbered.
        Served served(QuickConfig(), {.dropPercent = 100});
        Client a(served.Channel());
        a.Start();
        EXPECT_NE(a.Request(CallId::ShowVar, {Text("$OV_PRO"), Text("")}), 0);
        a.Settle();
        EXPECT_EQ(a.Flight().last_notification(), 0u);
    }
    // The cut comes after the second call has been answered: the stream then ends UNAVAILABLE, and
    // so do later calls.
    Served served(QuickConfig(), {.disconnectAfter = 2});
    Client a(served.Channel());
    a.Start();  // call 1
    grpc::Status status;
    a.Call(CallId::GetLogOpt, {}, &status);  // call 2, answered
    EXPECT_TRUE(status.ok());
    const auto end = a.StreamEnd();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->error_code(), grpc::StatusCode::UNAVAILABLE);
    a.Call(CallId::GetLogOpt, {}, &status);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAVAILABLE);
}

TEST(ControllerOptions, ListensFaultsAndBoundsAreCheckedWhenRead) {
    // Both the spaced and the "=" forms of an option are taken; latency=3..9 sets the maximum to 9
    // and --grace=2 gives two seconds.
    const Expected<Options> parsed = ParseOptions({"--listen", "tcp:[::1]:0", "--listen=unix:c.sock", "--fault", "latency=3..9",
                                                   "--max-sessions", "5", "--grace=2", "--insecure-loopback"});
    ASSERT_TRUE(parsed) << parsed.Why();
    const Options& o = *parsed;
    ASSERT_EQ(o.listens.size(), 2u);
    EXPECT_EQ(o.listens[0].Text(), "tcp:[::1]:0");
    EXPECT_TRUE(o.listens[1].local);
    EXPECT_EQ(o.latencyMaxMs, 9);
    EXPECT_EQ(o.limits.sessions, 5u);
    EXPECT_EQ(o.limits.grace, std::chrono::seconds(2));
    EXPECT_TRUE(o.insecureLoopback);
    // A percentage over 100, a reversed range, a zero count and a fault name the parser does not
    // know are each refused.
    for (const char* bad : {"drop=101%", "latency=9..3", "disconnect-after=0", "jitter=5"}) {
        EXPECT_FALSE(ParseOptions({"--fault", bad})) << bad;
    }
    const Expected<Options> notANumber = ParseOptions({"--max-unread", "ten"});
    EXPECT_FALSE(notANumber);
    // A non-number is refused with a message naming the option.
    EXPECT_NE(notANumber.Why().find("--max-unread takes a whole number"), std::string::npos) << notANumber.Why();
    // --tls-cert alone is refused.
    EXPECT_FALSE(ParseOptions({"--tls-cert", "c"}));
}

// Both ends read their credentials alike; what is no token is said, and a FIFO in a file's
// place is not waited on.
TEST(Credentials, ATokenLosesTrailingWhiteSpaceAndWhatHoldsNoneIsRefused) {
    test::TempStores temp;
    const std::string dir = temp.Dir();
    // "secret \n" must read as "secret"; the blank file holds only white space.
    std::ofstream(dir + "/token") << "secret \n";
    std::ofstream(dir + "/blank") << " \n";
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    const Expected<std::string> token = service::ReadTokenFile(dir + "/token");
    ASSERT_TRUE(token) << token.Why();
    EXPECT_EQ(*token, "secret");
    // A blank file, a FIFO, a directory and a missing file are each refused with an error naming
    // the path's directory.
    for (const char* bad : {"blank", "fifo", ".", "missing"}) {
        const Expected<std::string> refused = service::ReadTokenFile(dir + "/" + bad);
        EXPECT_FALSE(refused) << bad;
        EXPECT_NE(refused.Why().find(dir), std::string::npos) << refused.Why();
    }
}

#ifdef VANTEL_CONTROLLER_PATH
// Runs vantel-controller with args, its standard error into a file; the child's pid.
pid_t Spawn(const std::vector<std::string>& args, const std::string& errFile) {
    // Prepends the controller's path to args and reuses SpawnProcess.
    std::vector<std::string> all = {VANTEL_CONTROLLER_PATH};
    all.insert(all.end(), args.begin(), args.end());
    return SpawnProcess(all, errFile);
}

TEST(ControllerExecutable, ServesUntilSigtermThenRemovesItsSocketAndRefusesAnOpenTcpListener) {
    test::TempStores temp;
    const std::string socket = temp.Dir() + "/c.sock", err = temp.Dir() + "/err";
    const pid_t pid = Spawn({"--listen", "unix:" + socket}, err);
    struct stat st{};
    // The socket's appearance shows the daemon is listening; it must be readable and writable by
    // its owner only.
    ASSERT_TRUE(Eventually([&] { return stat(socket.c_str(), &st) == 0; })) << FileText(err);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Client c(grpc::CreateChannel("unix:" + socket, grpc::InsecureChannelCredentials()));
    c.Start();
    EXPECT_NE(c.Request(CallId::ShowVar, {Text("$OV_PRO"), Text("")}), 0);
    // SIGTERM ends the daemon with status 0, removes the socket and logs the open and close of
    // session 1.
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitStatus(pid), 0) << FileText(err);
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_NE(FileText(err).find("session 1 opened by \"test\" (uid "), std::string::npos) << FileText(err);
    EXPECT_NE(FileText(err).find("session 1 closed: the controller has stopped"), std::string::npos) << FileText(err);

    // err is truncated at each spawn, so each check reads only that run's output: a wildcard TCP
    // listener needs TLS, and loopback needs --insecure-loopback, both ending with status 2.
    EXPECT_EQ(ExitStatus(Spawn({"--listen", "tcp:0.0.0.0:0"}, err)), 2);
    EXPECT_NE(FileText(err).find("needs TLS"), std::string::npos) << FileText(err);
    EXPECT_EQ(ExitStatus(Spawn({"--listen", "tcp:127.0.0.1:0"}, err)), 2);
    EXPECT_NE(FileText(err).find("--insecure-loopback"), std::string::npos) << FileText(err);
}
#endif

}  // namespace
}  // namespace vantel::controller
