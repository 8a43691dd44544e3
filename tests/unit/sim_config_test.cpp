// The one reader of the VANTEL_SIM_* settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <thread>
#include <vector>
#include <sstream>
#include <string>

#include "link/plexa.h"
#include "platform/winmsg.h"
#include "sim/config.h"
#include "sim/embedded.h"

namespace {

using namespace vantel::link;
using namespace vantel::sim;
using std::chrono::milliseconds;

// One reading: the settings ConfigFrom produced, and everything it wrote to its error stream.
struct Read {
    SimConfig config;
    std::string said;
};

// Feeds ConfigFrom a lookup over the map instead of the process environment, so a name not in the
// map reads as unset (null). The pointers handed out point into the map, which outlives the call.
Read ReadFrom(const std::map<std::string, std::string>& vars) {
    std::ostringstream err;
    SimConfig c = ConfigFrom(
        [&](const char* name) -> const char* {
            const auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        },
        err);
    return {c, err.str()};
}

TEST(SimConfig, EveryNumberIsWholeMillisecondsInRangeElseToldAndTheDefault) {
    const Read none = ReadFrom({});
    EXPECT_EQ(none.config.latency, milliseconds(20));
    EXPECT_EQ(none.config.step, milliseconds(200));
    EXPECT_EQ(none.config.mousePeriod, milliseconds(0));
    EXPECT_FALSE(none.config.fixedClockMs);
    EXPECT_EQ(none.said, "");

    // When it is not set, the step follows the latency: 200 ms with the default of 20, and 0 with
    // a latency of 0.
    const Read zero = ReadFrom({{"VANTEL_SIM_LATENCY_MS", "0"}, {"VANTEL_SIM_CLOCK_MS", "0"}});
    EXPECT_EQ(zero.config.latency, milliseconds(0));
    EXPECT_EQ(zero.config.step, milliseconds(0));  // follows a latency of 0
    EXPECT_EQ(zero.config.fixedClockMs, 0);
    EXPECT_EQ(zero.said, "");

    // The top value of each range is still accepted.
    const Read top = ReadFrom({{"VANTEL_SIM_LATENCY_MS", "60000"}, {"VANTEL_SIM_STEP_MS", "600000"},
                               {"VANTEL_SIM_MOUSE_MS", "250"}, {"VANTEL_SIM_CLOCK_MS", "253402300799999"}});
    EXPECT_EQ(top.config.latency, milliseconds(60000));
    EXPECT_EQ(top.config.step, milliseconds(600000));
    EXPECT_EQ(top.config.mousePeriod, milliseconds(250));
    EXPECT_EQ(top.config.fixedClockMs, 253402300799999);
    EXPECT_EQ(top.said, "");

    // "0ms" once gave a latency of 0 with the step of a latency of 20.
    for (const char* bad : {"0ms", " 0", "+5", "-1", "1.5", "0x10", "60001", "99999999999999999999"}) {
        // Leading blanks, signs, fractions, hex, the value just above the top and a number too
        // long for 64 bits are all malformed. Each keeps both the latency and the step at their
        // defaults and writes exactly one line.
        const Read r = ReadFrom({{"VANTEL_SIM_LATENCY_MS", bad}});
        EXPECT_EQ(r.config.latency, milliseconds(20)) << bad;
        EXPECT_EQ(r.config.step, milliseconds(200)) << bad;
        EXPECT_EQ(r.said, std::string("vantel: VANTEL_SIM_LATENCY_MS=\"") + bad +
                              "\" is not a whole number of milliseconds from 0 to 60000; using 20\n");
    }
    // With the latency read as 0, a rejected step falls back to 0, not to 200. The messages come
    // in the order step, mouse, clock, and a rejected clock leaves the wall clock in use.
    const Read others = ReadFrom({{"VANTEL_SIM_LATENCY_MS", "0"}, {"VANTEL_SIM_STEP_MS", "600001"},
                                  {"VANTEL_SIM_MOUSE_MS", "fast"}, {"VANTEL_SIM_CLOCK_MS", "253402300800000"}});
    EXPECT_EQ(others.config.step, milliseconds(0));
    EXPECT_EQ(others.config.mousePeriod, milliseconds(0));
    EXPECT_FALSE(others.config.fixedClockMs);
    EXPECT_EQ(others.said,
              "vantel: VANTEL_SIM_STEP_MS=\"600001\" is not a whole number of milliseconds from 0 to 600000; using 0\n"
              "vantel: VANTEL_SIM_MOUSE_MS=\"fast\" is not a whole number of milliseconds from 0 to 600000; using 0\n"
              "vantel: VANTEL_SIM_CLOCK_MS=\"253402300800000\" is not a whole number of milliseconds from 0 to "
              "253402300799999; using the wall clock\n");

    // Empty is unset, as for the folders.
    const Read empty = ReadFrom({{"VANTEL_SIM_LATENCY_MS", ""}, {"VANTEL_SIM_STATE_DIR", ""}});
    // An empty value behaves as unset and draws no message.
    EXPECT_EQ(empty.config.latency, milliseconds(20));
    EXPECT_TRUE(empty.config.stateDir.empty());
    EXPECT_EQ(empty.said, "");

    // The link's latency is the same reading, not a second parse with rules of its own.
    const char* old = std::getenv("VANTEL_SIM_LATENCY_MS");
    const std::string saved = old ? old : "";
    ::setenv("VANTEL_SIM_LATENCY_MS", "0ms", 1);
    EXPECT_EQ(DefaultLatencyMs(), 20);
    ::setenv("VANTEL_SIM_LATENCY_MS", "45", 1);
    EXPECT_EQ(DefaultLatencyMs(), 45);
    if (old) ::setenv("VANTEL_SIM_LATENCY_MS", saved.c_str(), 1);
    else ::unsetenv("VANTEL_SIM_LATENCY_MS");
}

// At latency 0 a request's job is done before its call returns: the result waits in the queue,
// posted from the caller's own thread, and no thread hop stands between request and result.
TEST(SimConfig, AtLatencyZeroAJobIsPostedBeforeItsRequestReturns) {
    std::vector<std::pair<WPARAM, std::thread::id>> posted;  // the sink runs on the posting thread
    // Every post to the window lands in posted, together with the id of the thread it came from.
    const HWND window = CreatePostTarget([&posted](UINT, WPARAM w, LPARAM) { posted.emplace_back(w, std::this_thread::get_id()); });
    {
        SimConfig config;
        config.latency = milliseconds(0);
        CPlexa plexa(MakeSimLink(config));
        // The message numbers are the same ones the controller tests use; a return of 1 means the
        // link is up.
        ASSERT_EQ(plexa.Init(L"Vantel", L"", 0xC100, window, 0, 0xC101), 1);
        // Whatever Init posted is dropped, so that only the request's own post is counted.
        posted.clear();
        const std::int16_t h = plexa.ShowVar(L"$OV_PRO", L"");
        ASSERT_NE(h, 0);
        ASSERT_EQ(posted.size(), 1u);
        // The handle goes out as an unsigned 16-bit wParam. Casting through uint16_t keeps a
        // negative int16 from being sign-extended.
        EXPECT_EQ(posted[0].first, static_cast<WPARAM>(static_cast<std::uint16_t>(h)));
        EXPECT_EQ(posted[0].second, std::this_thread::get_id());
        EXPECT_EQ(plexa.Backend().JobsInFlight(), 0u);
    }
    // The link ends with the inner scope, before its window is destroyed.
    DestroyPostTarget(window);
}

}  // namespace
