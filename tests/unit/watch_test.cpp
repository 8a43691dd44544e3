// The watch in the console: its jobs outside the slots, routed to it until they end; the
// polls that stand in for a refused subscription; the user's Init and Exit; a lost link that
// comes back; and vantel-batch's CSV read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>

#include "controller_process.h"
#include "remote_console.h"
#include "fakes.h"
#include "platform/winmsg.h"
#include "remote/remote_link.h"

namespace vantel {
namespace {

using link::CallId;
using Out = test::FakeLink::Out;

// These are the menu ids the rig's Menu sends for the user's Init and Exit.
constexpr int kInit = 32810, kExit = 32811;

// The default initializer of token runs before the constructor body, so the subscription is in
// place before Start(1). values is declared before token, so it exists whenever the callback
// fires.
struct Watched : test::ConsoleRig {
    Watched() { console->Start(1); }
    Watch& W() { return console->GetWatch(); }
    std::vector<std::wstring> values;  // every Value change, "SOURCE=VALUE"
    int token = W().Subscribe([this](const WatchChange& c) {
        if (c.what == WatchChange::What::Value) values.push_back(c.source + L"=" + c.value);
    });
};

TEST(WatchCore, ItsJobsStayOutOfTheSlotsAndAreItsOwnUntilTheyEndALateChangeTakenQuietly) {
    Watched rig;
    // The fake link hands 41 to the next request, which is the watch's subscription.
    rig.link->handles = {41};
    ASSERT_TRUE(rig.W().Add(L"$OV_PRO", Watch::kDefaultPeriodMs));
    EXPECT_TRUE(rig.console->PendingJobs().empty()) << "no slot holds it";
    ASSERT_EQ(rig.console->AwaitedJobs().size(), 1u) << "a wait waits for its first value";
    // Answering the Set&Info result and then posting notification 0 for handle 41 delivers the
    // first value and ends the wait.
    rig.link->Answer(CallId::SetInfoResult, 1, {Out{std::wstring(L"50")}});
    rig.Post(41, 0);
    EXPECT_EQ(rig.values, std::vector<std::wstring>{L"$OV_PRO=50"});
    EXPECT_TRUE(rig.console->AwaitedJobs().empty());
    EXPECT_TRUE(rig.surface.boxes.empty()) << "the watch shows no box";

    ASSERT_TRUE(rig.W().Remove(L"$OV_PRO"));
    // Remove aborts the job by its handle.
    EXPECT_EQ(rig.Last(CallId::CmdAbort).Int(0), 41);
    rig.Post(41, 0);  // a change that crossed the abort
    rig.Post(41, 2);  // its end
    // Both are absorbed as the watch's own, and only one abort was sent.
    EXPECT_TRUE(rig.surface.boxes.empty()) << "neither a failure nor Cmd Abort";
    EXPECT_EQ(rig.link->Count(CallId::CmdAbort), 1u);
    std::size_t own = 0;
    // Adding the bool counts the journal entries filed under the watch's path.
    for (std::size_t i = 0; i < rig.console->GetJournal().Size(); ++i) own += rig.console->GetJournal().At(i).path == kWatchPath;
    EXPECT_GE(own, 5u) << "request, notifications, fetches, abort: all journaled as the watch's";
    // Once its end was taken, handle 41 belongs to no job, so the dispatcher reports it with one
    // failure box.
    rig.Post(41, 0);  // after its end the handle is nobody's: the dispatcher's failure
    EXPECT_EQ(rig.surface.boxes.size(), 1u);
}

TEST(WatchCore, ARefusedSubscriptionIsPolledAndTellsOnlyChanges) {
    Watched rig;
    std::int64_t now = 1000;
    // The journal's clock reads now, so the test decides when a poll is due.
    rig.console->GetJournal().steadyClock = [&] { return now; };
    // The subscription gets handle 0, and the test expects that entry to fall back to polling.
    rig.link->handles = {0, 7};
    ASSERT_TRUE(rig.W().Add(L"R1/DEMO:CYCLES", 200));
    // The subscription asks only for the part before the colon.
    EXPECT_EQ(rig.Last(CallId::DPSetInfo).Str(0), L"R1/DEMO");
    EXPECT_EQ(rig.W().Find(L"R1/DEMO:CYCLES")->feed, WatchFeed::Polled);
    for (const wchar_t* value : {L"3", L"3", L"4"}) {
        rig.link->Answer(CallId::DPShowVarResult, 1, {Out{std::wstring(value)}});
        rig.Post(rig.W().Find(L"R1/DEMO:CYCLES")->job, 0);
        // Right after a poll, TickWatch returns the next due time: from 1000 that is 1200.
        // Advancing now by 200 then makes the next tick send a poll.
        EXPECT_EQ(rig.console->TickWatch(), now + 200) << "not due yet";
        now += 200;
        rig.console->TickWatch();
    }
    // There is one poll at Add and one per loop round, four in all.
    EXPECT_EQ(rig.link->Count(CallId::DPShowVar), 4u);
    // The repeated 3 is no change, so only 3 and 4 are reported.
    EXPECT_EQ(rig.values, (std::vector<std::wstring>{L"R1/DEMO:CYCLES=3", L"R1/DEMO:CYCLES=4"}));
    EXPECT_EQ(rig.W().Find(L"R1/DEMO:CYCLES")->series.front().Size(), 3u) << "every poll is a sample";
}

TEST(WatchCore, TheUsersInitSubscribesAfreshAndExitLeavesItWaiting) {
    Watched rig;
    ASSERT_TRUE(rig.W().Add(L"$MODE_OP", Watch::kDefaultPeriodMs));
    ASSERT_TRUE(rig.W().Add(L"6D", Watch::kDefaultPeriodMs));
    rig.Menu(kExit);
    // Exit leaves the subscribed entry Waiting, while the 6D stream keeps running.
    EXPECT_EQ(rig.W().Find(L"$MODE_OP")->feed, WatchFeed::Waiting);
    EXPECT_EQ(rig.W().Find(L"6D")->feed, WatchFeed::Stream) << "a stream needs no job";
    rig.Menu(kInit);
    EXPECT_EQ(rig.W().Find(L"$MODE_OP")->feed, WatchFeed::Subscribed);
    // One Set&Info comes from Add and one from Init; 6D made none.
    EXPECT_EQ(rig.link->Count(CallId::SetInfo), 2u);
    EXPECT_EQ(rig.console->Slots().block[slot::SetInfo], 0) << "the console's own Set&Info is not made";
}

#ifdef VANTEL_CONTROLLER_PATH
TEST(WatchCore, ALostLinkLeavesItWaitingAndItSubscribesAgainWhenTheLinkIsBack) {
    test::Controller controller(0);
    test::RemoteConsole rc(controller.Socket());
    Watch& watch = rc.console->GetWatch();
    ASSERT_TRUE(watch.Add(L"$OV_PRO", Watch::kDefaultPeriodMs));
    // The controller's log is printed to explain a wait that never came true.
    ASSERT_TRUE(rc.Until([&] { return watch.Find(L"$OV_PRO")->valued; })) << controller.Log();

    // Killing the controller loses the link.
    controller.Kill();
    ASSERT_TRUE(rc.Until([&] { return watch.Find(L"$OV_PRO")->feed == WatchFeed::Waiting; }));
    controller.Start();
    ASSERT_TRUE(test::Eventually([&] { return rc.link->Status().state == remote::LinkState::Connected; }));
    const std::uint64_t changes = watch.Find(L"$OV_PRO")->changes;
    // Resubscribing happens inside LinkNote: feed is Subscribed right after the call, while the
    // first new value arrives later.
    rc.console->LinkNote(L"verbunden", true);  // as the window or vantel-batch tells it
    EXPECT_EQ(watch.Find(L"$OV_PRO")->feed, WatchFeed::Subscribed);
    EXPECT_TRUE(rc.Until([&] { return watch.Find(L"$OV_PRO")->changes > changes; })) << "the new subscription's first value";
}
#endif

#ifdef VANTEL_BATCH_PATH
TEST(WatchBatch, WatchCsvHoldsEverySampleInTimeOrderAsTheWindowExportsIt) {
    test::TempStores temp;
    const std::string script = temp.Dir() + "/w.vbs", csv = temp.Dir() + "/w.csv";
    std::ofstream(script) << "# env: VANTEL_SIM_LATENCY_MS=0\nwatch $OV_PRO\nwait\nmenu 1048\nwait\nwatch 6D\nunwatch $OV_PRO\n"
                             "menu 1050\nwait\n";
    // --watch-csv names the file, and stdout goes to /dev/null so only the CSV is checked.
    const std::string command = std::string(VANTEL_BATCH_PATH) + " --watch-csv " + csv + " " + script + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(csv);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "time,source,value");
    // Each row holds a UTC timestamp with milliseconds, a source without commas, and the rest of
    // the line as the value.
    const std::regex row(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z),([^,]+),(.*))");
    std::vector<std::string> rows;
    std::string last;
    while (std::getline(in, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, row)) << line;
        // Fixed-width ISO stamps sort as text in time order. last starts empty, so the first row
        // always passes.
        EXPECT_GE(m[1].str(), last) << "in time order";
        last = m[1].str();
        rows.push_back(m[2].str() + "=" + m[3].str());
    }
    // Only $OV_PRO rows appear, in the order the values came.
    EXPECT_EQ(rows, (std::vector<std::string>{"$OV_PRO=100", "$OV_PRO=10"})) << "what the watch had when it had it";
}
#endif

}  // namespace
}  // namespace vantel
