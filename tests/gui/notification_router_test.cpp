// What is posted to the main window from any thread reaches the handler its id is routed to,
// on the user-interface thread; a message no handler takes is dropped.
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include <wx/event.h>

#include "dialog/notification_router.h"
#include "gui_util.h"
#include "platform/winmsg.h"

namespace vantel {
namespace {

using Heard = std::vector<std::pair<WPARAM, LPARAM>>;

TEST(NotificationRouter, APostReachesItsHandlerAndOneWithoutAHandlerIsDropped) {
    wxEvtHandler target;
    NotificationRouter router(target);
    const UINT known = RegisterWindowMessageW(L"Vantel.RouterTest.Known");
    const UINT unknown = RegisterWindowMessageW(L"Vantel.RouterTest.Unknown");
    Heard heard;
    const std::thread::id uiThread = std::this_thread::get_id();
    bool onUiThread = true;
    router.Route(known, [&](WPARAM wParam, LPARAM lParam) {
        heard.emplace_back(wParam, lParam);
        onUiThread = onUiThread && std::this_thread::get_id() == uiThread;
    });

    // The one without a handler goes first: by the time the other arrives, it was dropped.
    std::thread([&] {
        PostMessageW(router.Handle(), unknown, 1, 2);
        PostMessageW(router.Handle(), known, 3, -4);
    }).join();
    ASSERT_TRUE(test::PumpUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, (Heard{{3, -4}}));
    EXPECT_TRUE(onUiThread);
    EXPECT_FALSE(router.Deliver(unknown, 1, 2));
}

}  // namespace
}  // namespace vantel
