// The typed views of the calls' arguments are generated from the call list: each must name
// every argument of its call, at its position, and read a short or mistyped list as empty.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>

#include "link/call_view.h"
#include "link/init_args.h"

namespace vantel::link {
namespace {

// Hands every call's argument list to the test, the way a backend receives it.
class ViewingLink final : public ILinkBackend {
public:
    explicit ViewingLink(std::function<void(CallId, std::span<const LinkArg>)> see) : m_see(std::move(see)) {}
    std::int32_t Invoke(CallId id, std::span<const LinkArg> args) override {
        m_see(id, args);
        return 1;
    }

private:
    std::function<void(CallId, std::span<const LinkArg>)> m_see;
};

TEST(CallViews, EveryViewHasAMemberForEachArgumentOfItsCall) {
    constexpr auto members = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::size_t, kCallCount>{Args<static_cast<CallId>(I)>::kMembers...};
    }(std::make_index_sequence<kCallCount>{});
    for (std::size_t i = 0; i < kCallCount; ++i) EXPECT_EQ(members[i], kCallArgs[i].size()) << kCallNames[i];
}

TEST(CallViews, MembersReadAndFillTheArgumentsAtTheirPositions) {
    InitArgs seen;
    CPlexa plexa(std::make_unique<ViewingLink>([&](CallId id, std::span<const LinkArg> args) {
        if (id == CallId::Init) {
            const Args<CallId::Init> init(args);
            seen = {init.app, init.robot, init.message, init.window, init.options, init.keyMessage};
        } else if (id == CallId::GetAsyncAnswer) {
            Args<CallId::GetAsyncAnswer> answer(args);
            answer.message = 1202 + static_cast<std::uint32_t>(answer.job);
            answer.answer = 2;
        }
    }));
    plexa.Init(L"console", L"ARM_1", 7, 9, 223, 8);
    EXPECT_EQ(seen.app, L"console");
    EXPECT_EQ(seen.robot, L"ARM_1");
    EXPECT_EQ(seen.message, 7u);
    EXPECT_EQ(seen.window, 9u);
    EXPECT_EQ(seen.options, 223);
    EXPECT_EQ(seen.keyMessage, 8u);

    std::uint32_t message = 0;
    std::int16_t answer = 0;
    plexa.GetAsyncAnswer(3, message, answer);
    EXPECT_EQ(message, 1205u);
    EXPECT_EQ(answer, 2);
}

TEST(CallViews, AMissingOrMistypedArgumentReadsEmptyAndTakesNoWrite) {
    // GetRobots' only argument is an out-text: as Init's first it is of the wrong direction.
    std::wstring robots = L"ARM_1";
    const LinkArg robotsOut[] = {MakeArg<std::wstring&>(robots)};
    const Args<CallId::Init> init(robotsOut);
    EXPECT_EQ(init.app, L"");
    EXPECT_EQ(init.robot, L"");
    EXPECT_EQ(init.keyMessage, 0u);

    std::int16_t job = 4;
    const LinkArg jobOnly[] = {MakeArg<std::int16_t>(job)};
    Args<CallId::GetAsyncAnswer> answer(jobOnly);
    EXPECT_EQ(answer.job, 4);
    answer.answer = 2;
    EXPECT_EQ(answer.answer, 2);
    EXPECT_EQ(robots, L"ARM_1");
}

// A source that hands out a queued call's in-values by position, as the simulator's jobs keep them.
struct Positions {
    std::array<std::wstring, 3> texts;
    template <CallId C, std::size_t I>
    const std::wstring& Get() const {
        return texts[I];
    }
};

TEST(CallViews, NamedInValuesAndTheJobACallNames) {
    const Named<CallId::ItemCopy, Positions> copy{Positions{{L"A.SRC", L"B.SRC", L""}}};
    EXPECT_EQ(copy.from(), L"A.SRC");
    EXPECT_EQ(copy.to(), L"B.SRC");

    std::int16_t job = 12;
    std::wstring text;
    const LinkArg result[] = {MakeArg<std::int16_t>(job), MakeArg<std::wstring&>(text)};
    EXPECT_EQ(JobOf(CallId::ShowVarResult, result), 12);
    EXPECT_EQ(JobOf(CallId::Init, result), 0);  // Init names no job
}

}  // namespace
}  // namespace vantel::link
