// The remote link's connection, driven transition by transition without a controller: which
// transitions each phase allows, and what each leaves behind for the console.
#include "remote/connection.h"

#include <gtest/gtest.h>

#include <thread>
#include <tuple>
#include <vector>

#include "platform/winmsg.h"

namespace vantel::remote {
namespace {

using link::CallId;
using Post = std::tuple<UINT, WPARAM, LPARAM>;

// Both are the message numbers the console is given in SetUp: notifications that end a job and
// aborts are posted as kPlexa, and a key press is posted as kKey, with the job id as the wparam.
constexpr UINT kPlexa = 0xC001, kKey = 0xC002;
// The lparam a job gets when it is ended because its session was lost; kResult is the one a normal
// result notification carries.
constexpr LPARAM kAbort = static_cast<LPARAM>(link::ENotifyType::CommandAbort);
constexpr LPARAM kResult = static_cast<LPARAM>(link::ENotifyType::Result);

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each message posted to the window is appended to posts in the order it arrives, and the
        // tests compare the whole vector, so order matters. Console must succeed first, because it
        // records where the connection posts.
        window = CreatePostTarget([this](UINT m, WPARAM w, LPARAM l) { posts.emplace_back(m, w, l); });
        ASSERT_TRUE(c.Console({L"app", L"robot", kPlexa, window, 0, kKey}));
    }
    void TearDown() override { DestroyPostTarget(window); }

    // Walks Disconnected, then Connecting, then Open, and returns the generation Opened hands out.
    // Later calls pass that generation so that words from a lost session can be told apart from
    // the current one's.
    std::uint64_t OpenSession() {
        std::uint64_t gen = 0;
        EXPECT_TRUE(c.BeginConnecting());
        EXPECT_TRUE(c.Opened(nullptr, "sim", gen));
        return gen;
    }

    // Starts as Lost with a reason, in phase Disconnected, which is the phase the first test
    // checks against.
    Connection c{{LinkState::Lost, "not connected yet", {}}};
    HWND window = 0;
    std::vector<Post> posts;
};

TEST_F(ConnectionTest, EachPhaseAllowsOnlyItsOwnWayOn) {
    std::uint64_t gen = 0;
    // Disconnected: nothing to open, lose or close.
    EXPECT_FALSE(c.Opened(nullptr, "sim", gen));
    EXPECT_FALSE(c.ConnectFailed(LinkState::Lost, "x"));
    EXPECT_FALSE(c.Lose(0, "x"));
    EXPECT_FALSE(c.Closed());
    // Current stays empty until a session is open.
    EXPECT_FALSE(c.Current());

    ASSERT_TRUE(c.BeginConnecting());
    EXPECT_EQ(c.CurrentPhase(), Phase::Connecting);
    EXPECT_FALSE(c.BeginConnecting());  // one attempt at a time
    EXPECT_FALSE(c.Current());

    ASSERT_TRUE(c.Opened(nullptr, "sim 1.0", gen));
    EXPECT_EQ(c.CurrentPhase(), Phase::Open);
    EXPECT_EQ(c.Status().state, LinkState::Connected);
    EXPECT_EQ(c.Status().controller, "sim 1.0");
    ASSERT_TRUE(c.Current());
    EXPECT_EQ(c.Current()->first, gen);
    EXPECT_FALSE(c.BeginConnecting());
    EXPECT_FALSE(c.Closed());  // an open session is lost first

    // A generation that is not the open session's is ignored, and the phase stays Open.
    EXPECT_FALSE(c.Lose(gen + 1, "not this session's"));
    ASSERT_TRUE(c.Lose(gen, "reset by peer"));
    EXPECT_EQ(c.CurrentPhase(), Phase::Closing);
    EXPECT_EQ(c.Status().state, LinkState::Lost);
    EXPECT_EQ(c.Status().reason, "reset by peer");
    EXPECT_FALSE(c.Lose(gen, "again"));  // only the first word counts
    EXPECT_EQ(c.Status().reason, "reset by peer");
    // While Closing, a new attempt waits until Closed has ended the lost session's jobs.
    EXPECT_FALSE(c.BeginConnecting());  // its jobs are not ended yet

    ASSERT_TRUE(c.Closed());
    EXPECT_EQ(c.CurrentPhase(), Phase::Disconnected);
    EXPECT_TRUE(c.BeginConnecting());
}

// Two identical Reconnecting failures, each followed by Tell, reach the observer once. The Refused
// failure that follows reaches it a second time.
TEST_F(ConnectionTest, AFailedConnectSaysARetrysReasonOnceAndARefusalAlways) {
    std::vector<LinkStatus> told;
    c.SetObserver([&](const LinkStatus& s) { told.push_back(s); });
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(c.BeginConnecting());
        ASSERT_TRUE(c.ConnectFailed(LinkState::Reconnecting, "no such file"));
        c.Tell();
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].state, LinkState::Reconnecting);
    EXPECT_EQ(c.CurrentPhase(), Phase::Disconnected);

    ASSERT_TRUE(c.BeginConnecting());
    ASSERT_TRUE(c.ConnectFailed(LinkState::Refused, "wrong call list"));
    c.Tell();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].state, LinkState::Refused);
}

TEST_F(ConnectionTest, ALostSessionsPendingJobsEndWithAnAbortAndItsLateWordsAreDropped) {
    const std::uint64_t gen = OpenSession();
    // Jobs 5 and 6 are now pending for this generation.
    ASSERT_TRUE(c.Answered(gen, CallId::ShowVar, 5));
    ASSERT_TRUE(c.Answered(gen, CallId::ShowVar, 6));
    EXPECT_EQ(c.Pending(), 2u);

    ASSERT_TRUE(c.Lose(gen, "gone"));
    // With a zero timeout, AwaitWork still reports EndSession at once, because a lost session is
    // waiting to be closed.
    EXPECT_EQ(c.AwaitWork(true, std::chrono::milliseconds(0)), Connection::Work::EndSession);
    // What the lost session still says or started counts no more.
    EXPECT_FALSE(c.Answered(gen, CallId::ShowVar, 7));
    // The notification carries seq 1, kind 0, job id 5 (the posted wparam), the lparam, whether it
    // ends the job, and a reason. The stale generation makes Deliver refuse it and post nothing.
    EXPECT_FALSE(c.Deliver(gen, {1, 0, 5, kResult, true, {}}));
    EXPECT_TRUE(posts.empty());

    ASSERT_TRUE(c.Closed());
    // The aborts are posted only by Closed, one per pending job, in the order the jobs were
    // answered.
    EXPECT_EQ(posts, (std::vector<Post>{{kPlexa, 5, kAbort}, {kPlexa, 6, kAbort}}));
    EXPECT_EQ(c.Pending(), 0u);
    EXPECT_EQ(c.Held(), nullptr);
}

TEST_F(ConnectionTest, NotificationsEndJobsInEitherOrderAndKeepTheirReasons) {
    const std::uint64_t gen = OpenSession();
    ASSERT_TRUE(c.Answered(gen, CallId::ShowVar, 5));
    // The literal is split so that the hex escape \x1b does not swallow the '2'. FailureReason
    // then gives the escape back as a space.
    ASSERT_TRUE(c.Deliver(gen, {1, 0, 5, kResult, true, "axis\x1b" "2 blocked"}));
    EXPECT_EQ(c.Pending(), 0u);
    EXPECT_EQ(c.FailureReason(5), L"axis 2 blocked");
    // The end may overtake its request's answer: the answer then starts nothing.
    ASSERT_TRUE(c.Deliver(gen, {2, 0, 8, kResult, true, {}}));
    ASSERT_TRUE(c.Answered(gen, CallId::ShowVar, 8));
    EXPECT_EQ(c.Pending(), 0u);
    // A key press goes to the console's key message and ends nothing.
    ASSERT_TRUE(c.Answered(gen, CallId::ShowVar, 9));
    // Kind 1 is posted as kKey with lparam 65. Its false flag leaves job 9 pending, so Pending
    // goes from 0 to 1.
    ASSERT_TRUE(c.Deliver(gen, {3, 1, 9, 65, false, {}}));
    EXPECT_EQ(c.Pending(), 1u);
    EXPECT_EQ(posts, (std::vector<Post>{{kPlexa, 5, kResult}, {kPlexa, 8, kResult}, {kKey, 9, 65}}));

    bool gone = true;
    // With no wait, seq 3 has already been posted, so the call returns true. Seq 4 has not been
    // posted, so it returns false.
    EXPECT_TRUE(c.AwaitDelivered(gen, 3, std::chrono::milliseconds(0), gone));
    EXPECT_FALSE(gone);
    EXPECT_FALSE(c.AwaitDelivered(gen, 4, std::chrono::milliseconds(0), gone));
}

// The stream and a call's answer deliver on two threads: the later seq waits for the earlier.
TEST_F(ConnectionTest, NotificationsArePostedInTheirOrderWhicheverThreadBringsThem) {
    const std::uint64_t gen = OpenSession();
    // Seq 2 arrives first on another thread and blocks in Deliver until seq 1 is posted. The 50 ms
    // check below confirms that it was not posted early.
    std::thread stream([&] { EXPECT_TRUE(c.Deliver(gen, {2, 0, 6, kResult, true, {}})); });
    bool gone = true;
    EXPECT_FALSE(c.AwaitDelivered(gen, 2, std::chrono::milliseconds(50), gone)) << "seq 2 went before seq 1";
    // Delivering seq 1 releases the stream thread. Joining it before the comparison ensures seq
    // 2's post has happened.
    ASSERT_TRUE(c.Deliver(gen, {1, 0, 5, kResult, true, {}}));
    stream.join();
    EXPECT_EQ(posts, (std::vector<Post>{{kPlexa, 5, kResult}, {kPlexa, 6, kResult}}));
}

TEST_F(ConnectionTest, InitIsRepeatedUntilExitAndBothEndTheSessionsJobs) {
    // Message 0 is refused, and the earlier kPlexa console is kept; InitToRepeat goes on returning
    // it.
    EXPECT_FALSE(c.Console({L"app", L"robot", 0, window, 0, kKey}));  // no message: nothing kept
    ASSERT_TRUE(c.InitToRepeat());
    EXPECT_EQ(c.InitToRepeat()->message, kPlexa);

    const std::uint64_t gen = OpenSession();
    ASSERT_TRUE(c.Answered(gen, CallId::ShowVar, 5));
    // Answering Init ends the pending job 5, just as Exit ends job 6 below. Only Exit clears
    // InitToRepeat.
    ASSERT_TRUE(c.Answered(gen, CallId::Init, 1));
    EXPECT_EQ(c.Pending(), 0u);
    EXPECT_TRUE(c.InitToRepeat());

    ASSERT_TRUE(c.Answered(gen, CallId::ShowVar, 6));
    ASSERT_TRUE(c.Answered(gen, CallId::Exit, 1));
    EXPECT_EQ(c.Pending(), 0u);
    EXPECT_FALSE(c.InitToRepeat());
}

TEST_F(ConnectionTest, StopEndsTheWaitsAndRefusesEveryNewSession) {
    std::uint64_t gen = 0;
    ASSERT_TRUE(c.BeginConnecting());
    // Stop works only once. Afterwards even an hour-long AwaitWork returns Stop at once, and every
    // later open or connect is refused.
    ASSERT_TRUE(c.Stop());
    EXPECT_FALSE(c.Stop());
    EXPECT_EQ(c.AwaitWork(true, std::chrono::hours(1)), Connection::Work::Stop);
    EXPECT_FALSE(c.Opened(nullptr, "sim", gen));
    EXPECT_EQ(c.CurrentPhase(), Phase::Disconnected);
    EXPECT_FALSE(c.BeginConnecting());
    // No session was ever opened here, so Shutdown has nothing to hand back.
    EXPECT_EQ(c.Shutdown(), nullptr);
}

}  // namespace
}  // namespace vantel::remote
