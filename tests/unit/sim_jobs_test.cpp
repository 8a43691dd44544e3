// The engine's handles and jobs on their own: taken handles, the start order, and a
// question's way back.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "sim/engine/handles.h"
#include "sim/engine/jobs.h"

namespace vantel::sim {
namespace {

using std::chrono::milliseconds;

// Builds a job with a fixed call and two answers, so an answer index of 2 is out of range.
Job Made(std::int16_t h, Clock::time_point due) {
    Job job;
    job.handle = h;
    job.call = CallId::EditExec;
    job.due = due;
    job.answers = {L"yes", L"no"};
    return job;
}

TEST(SimJobQueue, HandlesSkipWhatIsTakenAndJobsComeDueInStartOrder) {
    Handles handles;
    // A held handle is skipped. `KeepOnly` releases every handle but the listed ones, so `first`
    // becomes free again while `held` stays taken.
    const std::int16_t first = handles.Next();
    const auto held = static_cast<std::int16_t>(first + 1);
    handles.Hold(first);
    handles.Hold(held);
    const std::int16_t second = handles.Next();
    EXPECT_EQ(second, first + 2) << "a held handle is not given";
    handles.KeepOnly({held});
    // Draws every number up to 0x7FFF. The next draw wraps back, gives the released `first`, skips
    // `held`, and then gives `second`.
    for (int i = second; i < 0x7FFF; ++i) handles.Next();  // up to the last number
    EXPECT_EQ(handles.Next(), first) << "a released handle is given again";
    EXPECT_EQ(handles.Next(), second) << "the kept one skipped";

    Jobs jobs;
    const Clock::time_point t0{};
    // Jobs come due in start order: `NextDue` reports the first started, at 20 ms, so the
    // later-started job due at 10 ms is not taken at 15 ms.
    jobs.Start(Made(first, t0 + milliseconds(20)));
    jobs.Start(Made(second, t0 + milliseconds(10)));
    EXPECT_EQ(jobs.NextDue(), t0 + milliseconds(20)) << "the first started comes first, even when due later";
    EXPECT_FALSE(jobs.TakeDue(t0 + milliseconds(15)));
    const auto due = jobs.TakeDue(t0 + milliseconds(20));
    ASSERT_TRUE(due);
    EXPECT_EQ(due->handle, first);
    // The taken job's handle stays in `Completing` until `Completed` resets it to 0.
    EXPECT_EQ(jobs.Completing(), first);
    jobs.Completed();
    EXPECT_EQ(jobs.Completing(), 0);

    jobs.DropAll();
    EXPECT_EQ(jobs.PendingCount(), 0u);
    EXPECT_FALSE(jobs.Pending(second));
}

TEST(SimJobQueue, AQuestionWaitsForOneOfItsAnswersToItsOwnDialog) {
    Jobs jobs;
    const Clock::time_point later = Clock::time_point{} + milliseconds(50);
    // The question belongs to job 7 and dialog 300. An answer must match both and be a valid
    // index, or the question stays open.
    jobs.Ask(Made(7, {}), 300);
    EXPECT_TRUE(jobs.Asking(7));
    EXPECT_FALSE(jobs.Answer(7, 301, 0, later)) << "another dialog";
    EXPECT_FALSE(jobs.Answer(7, 300, 2, later)) << "no such answer";
    EXPECT_FALSE(jobs.Answer(8, 300, 0, later)) << "another job";
    EXPECT_TRUE(jobs.Asking(7)) << "a wrong answer leaves the question open";

    // An accepted answer closes the question and queues the job due at the given time, carrying
    // the chosen index and its answer list.
    EXPECT_TRUE(jobs.Answer(7, 300, 1, later));
    EXPECT_FALSE(jobs.Asking(7));
    const auto back = jobs.TakeDue(later);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->answer, 1);
    EXPECT_EQ(back->answers.size(), 2u);

    jobs.Ask(Made(9, {}), 301);
    // Abort succeeds once, and the aborted question then takes no answer.
    EXPECT_TRUE(jobs.Abort(9));
    EXPECT_FALSE(jobs.Answer(9, 301, 0, later)) << "an aborted question takes no answer";
    EXPECT_FALSE(jobs.Abort(9));
}

}  // namespace
}  // namespace vantel::sim
