// The engine's interface to request families, seen through a family of the test's own that
// takes the place of the log's: what it finishes or refuses is what the link fetches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/controller.h"
#include "sim/engine/family.h"

namespace vantel::sim {
namespace {

// Handed to Init as the message and window of the link; Results tells posts apart by wParam and
// lParam only, so neither value is ever compared.
constexpr HWND kWindow = 77;
constexpr UINT kPlexa = 0xC100;

// Answers the configuration with a fixed number and the entries with their range; refuses a
// range that runs backwards and every other call.
class Ledger final : public Family {
public:
    // The engine passes each job of the Log family here. Every branch ends in one Finish or one
    // Refuse, and jobs counts every call, refused ones included, which is why three requests leave
    // it at 3.
    void Complete(Job& job, Desk& desk) override {
        ++jobs;
        switch (job.call) {
            // The single int64 out-value is what LogGetConfigResult later writes into its int32
            // out-argument: 42 in, 42 out in the test.
            case CallId::LogGetConfig: return desk.Finish(job.handle, {std::int64_t{42}});
            case CallId::GetLogEntries: {
                // Arg reads the job's argument at the given position as the type that call
                // declares: first and last as Entries passed them.
                const auto first = Arg<CallId::GetLogEntries, 0>(job), last = Arg<CallId::GetLogEntries, 1>(job);
                // Refuse takes the job, not only its handle, together with a reason that
                // FailureReason gives back; Entries(5, 3) ends here, so its result call answers 0.
                if (first > last) return desk.Refuse(job, L"backwards");
                // Only the two bounds come back, not the numbers between them: 3 to 5 gives {L"3",
                // L"5"}.
                return desk.Finish(job.handle, {StringArray{std::to_wstring(first), std::to_wstring(last)}});
            }
            // Any other call routed to this family is refused rather than left waiting.
            default: return desk.Refuse(job, L"not mine");
        }
    }
    int jobs = 0;
};

struct Engine {
    // Init must answer 1 before Register puts ledger behind the Log family; ledger is declared
    // after sim, yet it is already built when the body runs.
    Engine() : sim(Config()) {
        std::wstring app = L"test", robot;
        UINT msg = kPlexa, key = 0;
        HWND window = kWindow;
        std::int32_t options = 0;
        const LinkArg a[] = {MakeArg<const std::wstring&>(app), MakeArg<const std::wstring&>(robot), MakeArg<UINT>(msg),
                             MakeArg<HWND>(window), MakeArg<std::int32_t>(options), MakeArg<UINT>(key)};
        EXPECT_EQ(sim.Invoke(CallId::Init, a, now), 1);
        sim.Register(CallFamily::Log, ledger);
    }
    // A 10 ms latency on a clock fixed at 0: each job falls due 10 ms after the now it was invoked
    // at, so one Results step finishes everything invoked since the last step.
    static SimConfig Config() {
        SimConfig c;
        c.latency = std::chrono::milliseconds(10);
        c.fixedClockMs = 0;
        return c;
    }
    std::int16_t Entries(std::uint32_t first, std::uint32_t last) {
        const LinkArg a[] = {MakeArg<std::uint32_t>(first), MakeArg<std::uint32_t>(last)};
        // Invoke answers the handle of the new job, not its result; the handle fits an int16.
        return static_cast<std::int16_t>(sim.Invoke(CallId::GetLogEntries, a, now));
    }
    // Completes what is due and says which jobs posted a result.
    std::vector<std::int16_t> Results() {
        now += std::chrono::milliseconds(10);
        sim.Tick(now);
        std::vector<std::int16_t> posted;
        // Only Result posts count, and wParam carries the job's handle.
        for (const auto& p : sim.TakePosts()) {
            if (p.lParam == static_cast<LPARAM>(ENotifyType::Result)) posted.push_back(static_cast<std::int16_t>(p.wParam));
        }
        return posted;
    }

    // Starts at the clock's epoch and moves only in Results.
    Clock::time_point now{};
    SimController sim;
    Ledger ledger;
};

TEST(SimEngine, AFamilyOfItsOwnFinishesWithTypedOutValuesAndRefusesWithAReason) {
    Engine e;
    auto config = static_cast<std::int16_t>(e.sim.Invoke(CallId::LogGetConfig, {}, e.now));
    auto entries = e.Entries(3, 5);
    auto backwards = e.Entries(5, 3);
    // All three post a Result, the refused one too, in the order they were invoked.
    EXPECT_EQ(e.Results(), (std::vector<std::int16_t>{config, entries, backwards}));
    EXPECT_EQ(e.ledger.jobs, 3);

    std::int32_t number = 0;
    const LinkArg byNumber[] = {MakeArg<std::int16_t>(config), MakeArg<std::int32_t&>(number)};
    // 1 means the job finished and its value went into the out-argument.
    EXPECT_EQ(e.sim.Invoke(CallId::LogGetConfigResult, byNumber, e.now), 1);
    EXPECT_EQ(number, 42);

    StringArray list;
    const LinkArg byList[] = {MakeArg<std::int16_t>(entries), MakeArg<StringArray&>(list)};
    EXPECT_EQ(e.sim.Invoke(CallId::GetLogEntriesResult, byList, e.now), 1);
    EXPECT_EQ(list, (StringArray{L"3", L"5"}));
    EXPECT_EQ(e.sim.FailureReason(entries), L"");

    const LinkArg refused[] = {MakeArg<std::int16_t>(backwards), MakeArg<StringArray&>(list)};
    // A refused job answers 0 and empties the out list, though that list still held {3, 5} from
    // the call before.
    EXPECT_EQ(e.sim.Invoke(CallId::GetLogEntriesResult, refused, e.now), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(e.sim.FailureReason(backwards), L"backwards");
}

}  // namespace
}  // namespace vantel::sim
