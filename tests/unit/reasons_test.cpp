// Every failure says why: each request of the call list, given arguments that fail, leaves a
// record in the simulated controller's log and a reason the link answers; the console puts the
// reason on the failure's journal entry and in the status line, and keeps the box as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/catalogue.h"
#include "jobs/console.h"
#include "jobs/journal_format.h"
#include "fakes.h"
#include "sim/controller.h"
#include "sim/engine/job.h"
#include "sim_backend.h"

namespace vantel::sim {
namespace {

constexpr HWND kWindow = 77;
constexpr UINT kPlexa = 0xC100;

// Arguments that no request takes: a name that names nothing, numbers past every range.
template <class T>
T Failing() {
    if constexpr (std::is_same_v<T, std::wstring>) {
        return L"?";
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return 0xFFFFFFFF;
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        return static_cast<T>(-1);
    } else {
        return T{};  // empty lists, a zero window
    }
}

// Starts request C with failing arguments.
template <CallId C>
std::int32_t StartFailing(SimController& sim, Clock::time_point now) {
    using Params = typename detail::Signature<C>::type;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        if constexpr (sizeof...(I) == 0) {
            return sim.Invoke(C, {}, now);
        } else {
            std::tuple<std::remove_cvref_t<std::tuple_element_t<I, Params>>...> values{
                Failing<std::remove_cvref_t<std::tuple_element_t<I, Params>>>()...};
            const LinkArg args[] = {MakeArg<std::tuple_element_t<I, Params>>(std::get<I>(values))...};
            return sim.Invoke(C, args, now);
        }
    }(std::make_index_sequence<std::tuple_size_v<Params>>{});
}

// An empty range of the log is no failure; one that ends before it begins is.
template <>
std::int32_t StartFailing<CallId::GetLogEntries>(SimController& sim, Clock::time_point now) {
    std::uint32_t first = 2, last = 1;
    const LinkArg args[] = {MakeArg<std::uint32_t>(first), MakeArg<std::uint32_t>(last)};
    return sim.Invoke(CallId::GetLogEntries, args, now);
}

using Starter = std::int32_t (*)(SimController&, Clock::time_point);
constexpr Starter kStarters[] = {
#define PLEXA_CALL(name, ret, params, names, kind) &StartFailing<CallId::name>,
#include "link/plexa_calls.def"
#undef PLEXA_CALL
};

// Requests that take no argument and cannot fail while the controller is on (switched off, it
// fails every job, and says why).
const std::set<std::string_view> kCannotFail = {
    "GetMessageBuffer", "EditMaDaOk", "VDXOk", "AkkuOff", "PowerOff", "IOBusInfo", "GetActiveInterface",
    "NotifyActiveInterface", "TandixGetConfig", "StartOff", "Stop", "StopOff", "Install", "Move6D", "Move6DOff",
    "VolumeNameList", "FlushLog", "GetLogHeader", "LogGetConfig",
};
// Requests whose arguments the simulator takes whatever they are: any number switches the
// analysis on or off, the robot of GetVDXName is not read, the log keeps what it is given.
const std::set<std::string_view> kTakesAnything = {"AnalyseMode", "GetVDXName", "LogAddItem", "AddLogEntry"};

class Walk {
public:
    Walk() : sim(Config()) {
        std::wstring app = L"Vantel", robot;
        UINT msg = kPlexa;
        HWND window = kWindow;
        std::int32_t options = 223;
        UINT key = 0;
        const LinkArg init[] = {MakeArg<const std::wstring&>(app), MakeArg<const std::wstring&>(robot),
                                MakeArg<UINT>(msg), MakeArg<HWND>(window), MakeArg<std::int32_t>(options), MakeArg<UINT>(key)};
        EXPECT_EQ(sim.Invoke(CallId::Init, init, now), 1);
    }
    static SimConfig Config() {
        SimConfig c;
        c.latency = c.step = c.mousePeriod = Clock::duration::zero();
        c.fixedClockMs = 0;
        c.hostDir = std::filesystem::path(testing::TempDir()) / "vantel-reasons-host";
        return c;
    }

    // Runs until nothing is due; the notification types posted for h, in order.
    std::vector<ENotifyType> Run(std::int16_t h) {
        while (const auto due = sim.NextDue()) {
            now = std::max(now, *due);
            sim.Tick(now);
        }
        std::vector<ENotifyType> types;
        for (const auto& p : sim.TakePosts()) {
            if (p.msg == kPlexa && static_cast<std::int16_t>(p.wParam) == h) types.push_back(static_cast<ENotifyType>(p.lParam));
        }
        return types;
    }
    // The first result of h: what its result call returns (the out-values are not read).
    std::int32_t Result(std::int16_t h) {
        const LinkArg a[] = {MakeArg<std::int16_t>(h)};
        return sim.Invoke(CallId::ShowVarResult, a, now);
    }
    std::vector<std::wstring> Log() {
        std::int16_t h = static_cast<std::int16_t>(StartLog());
        Run(h);
        StringArray lines;
        const LinkArg a[] = {MakeArg<std::int16_t>(h), MakeArg<StringArray&>(lines)};
        EXPECT_EQ(sim.Invoke(CallId::GetLogEntriesResult, a, now), 1);
        return lines;
    }

    SimController sim;
    Clock::time_point now{};

private:
    std::int32_t StartLog() {
        std::uint32_t first = 0, last = 99999;
        const LinkArg a[] = {MakeArg<std::uint32_t>(first), MakeArg<std::uint32_t>(last)};
        return sim.Invoke(CallId::GetLogEntries, a, now);
    }
};

// Each request on a controller of its own, as it starts: nothing selected, no module open,
// not installing, the mode as it boots.
TEST(Reasons, EveryRequestThatFailsLeavesItsReasonInTheLogAndWithTheLink) {
    std::vector<std::string_view> failedWithoutReason, cannotFailButFailed, neverFailed;
    for (std::size_t i = 0; i < kCallCount; ++i) {
        if (!kCallIsRequest[i]) continue;
        const std::string_view name = kCallNames[i];
        Walk walk;
        const std::size_t logBefore = walk.Log().size();
        const auto h = static_cast<std::int16_t>(kStarters[i](walk.sim, walk.now));
        ASSERT_NE(h, 0) << name;
        const std::vector<ENotifyType> types = walk.Run(h);
        ASSERT_FALSE(types.empty()) << name << " said nothing";
        // A failure is a first result of 0, or a refusal by the controller's synchronous message.
        const bool failed = types.front() == ENotifyType::SyncAddMessage ||
                            (types.front() == ENotifyType::Result && walk.Result(h) == 0);
        if (kCannotFail.count(name) || kTakesAnything.count(name)) {
            if (failed) cannotFailButFailed.push_back(name);
            continue;
        }
        if (!failed) {
            neverFailed.push_back(name);
            continue;
        }
        const std::wstring reason = walk.sim.FailureReason(h);
        const std::vector<std::wstring> log = walk.Log();
        const std::wstring origin = L"[" + std::wstring(name.begin(), name.end()) + L"/]";
        const bool logged = !reason.empty() && log.size() > logBefore &&
                            std::any_of(log.begin() + static_cast<std::ptrdiff_t>(logBefore), log.end(), [&](const std::wstring& l) {
                                return l.find(origin) != std::wstring::npos && l.find(reason) != std::wstring::npos;
                            });
        if (!logged) failedWithoutReason.push_back(name);
    }
    EXPECT_EQ(failedWithoutReason, std::vector<std::string_view>{}) << "failed without a reason in the log and the link";
    EXPECT_EQ(cannotFailButFailed, std::vector<std::string_view>{}) << "listed as unable to fail, yet failed";
    EXPECT_EQ(neverFailed, std::vector<std::string_view>{}) << "did not fail with failing arguments";
    // The list holds only requests without an argument: no request with one escapes the walk.
    for (const std::string_view name : kCannotFail) {
        CallId id{};
        ASSERT_TRUE(FindCall(name, id)) << name;
        EXPECT_EQ(kCallArity[static_cast<std::size_t>(id)], 0u) << name;
    }

    Walk off;
    off.Run(static_cast<std::int16_t>(off.sim.Invoke(CallId::PowerOff, {}, off.now)));
    const auto h = static_cast<std::int16_t>(off.sim.Invoke(CallId::AkkuOff, {}, off.now));
    off.Run(h);
    EXPECT_EQ(off.Result(h), 0);
    EXPECT_EQ(off.sim.FailureReason(h), L"The controller is switched off: a new Init switches it on");
}

}  // namespace
}  // namespace vantel::sim

namespace vantel {
namespace {

int CommandId(std::wstring_view path) {
    for (const CommandRow& row : Catalogue()) {
        if (PlainPath(row.path) == path) return row.id;
    }
    ADD_FAILURE() << "no command";
    return 0;
}

// The console on the simulated controller, which answers at once on a clock of the test's own.
struct SimConsole {
    SimConsole() {
        auto owned = std::make_unique<sim::test::Backend>(sim::Walk::Config());
        backend = owned.get();
        console = std::make_unique<CConsole>(surface, std::move(owned), app, Catalogue());
        console->GetJournal().steadyClock = [] { return std::int64_t{0}; };
        console->Start(77);
    }
    void Menu(std::wstring_view path, std::vector<std::wstring> fields) {
        fields.resize(kFieldCount);
        for (int n = 1; n <= kFieldCount; ++n) surface.SetField(n, fields[n - 1]);
        ASSERT_TRUE(console->Command(CommandId(path)));
        for (int i = 0; i < 1000; ++i) {
            const auto due = backend->sim.NextDue();
            if (due) backend->sim.Tick(backend->now = std::max(backend->now, *due));
            const auto posts = backend->sim.TakePosts();
            if (posts.empty() && !due) break;
            for (const auto& p : posts) console->OnMessage(p.msg, p.wParam, p.lParam);
        }
    }
    JournalEntry LastBox() const {
        const Journal& j = console->GetJournal();
        for (std::size_t i = j.Size(); i-- > 0;) {
            if (j.At(i).kind == JournalKind::Box) return j.At(i);
        }
        throw std::runtime_error("no box");
    }

    test::TempStores stores;
    CRegPair app{L"Plexa.Vantel", false};
    test::FakeSurface surface;
    sim::test::Backend* backend = nullptr;
    std::unique_ptr<CConsole> console;
};

TEST(Reasons, AFailedSetKeepsItsBoxAndSaysWhyInTheJournalTheStatusLineAndTheLog) {
    SimConsole s;
    s.Menu(L"Variablen/Set", {L"$OV_PRO", L"150"});
    EXPECT_EQ(s.surface.boxes.back(), kFailureText);
    const JournalEntry& failure = s.LastBox();
    EXPECT_EQ(failure.text, kFailureText);
    EXPECT_EQ(failure.reason, L"$OV_PRO: 150 is outside 0..100");
    EXPECT_EQ(failure.StatusOutcome(), L"Variablen/Set \u2192 Fehler: $OV_PRO: 150 is outside 0..100, 0 ms");
    EXPECT_NE(ToJsonLine(failure).find(R"("reason":"$OV_PRO: 150 is outside 0..100")"), std::string::npos);

    s.Menu(L"Log/Get Entries", {L"0", L"99999"});
    EXPECT_NE(s.surface.boxes.back().find(L"[SetVar/] 1300: $OV_PRO: 150 is outside 0..100"), std::wstring::npos)
        << s.surface.boxes.back();
    EXPECT_TRUE(s.LastBox().reason.empty());
}

// A link that cannot tell why leaves the failure as it was.
TEST(Reasons, AFailureTheLinkCannotExplainShowsTheBoxAsBefore) {
    test::ConsoleRig rig;
    rig.link->Answer(link::CallId::SetVarResult, 0);
    rig.RunWithResult(CommandId(L"Variablen/Set"), 5);
    const Journal& j = rig.console->GetJournal();
    const JournalEntry& box = j.At(j.Size() - 1);
    ASSERT_EQ(box.text, kFailureText);
    EXPECT_TRUE(box.reason.empty());
    EXPECT_EQ(ToJsonLine(box).find("reason"), std::string::npos);
}

}  // namespace
}  // namespace vantel
