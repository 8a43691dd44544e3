// The remote link as vantel has it: from the module beside the executable, loaded only when a
// controller is named. Its posts must reach the host's windows, not the module's copy of them.
#include <gtest/gtest.h>

#include "remote/module.h"
#include "remote_console.h"

namespace vantel {
namespace {

#ifdef VANTEL_REMOTE_MODULE_DIR
constexpr int kShow = 32711;

TEST(RemoteModule, AFolderWithoutTheModuleIsSaidInWordsNamingIt) {
    test::TempStores dir;
    const auto made = remote::LoadRemoteLinkFrom(dir.Dir(), {"unix:" + dir.Dir() + "/c.sock", "", ""}, "test", true);
    ASSERT_FALSE(made);
    EXPECT_NE(made.Why().find("the remote link cannot be loaded"), std::string::npos) << made.Why();
    EXPECT_NE(made.Why().find(dir.Dir() + "/" + remote::kModuleName), std::string::npos) << made.Why();
}

TEST(RemoteModule, AWrongEndpointIsTheModulesWordNotALoadFailure) {
    const auto made = remote::LoadRemoteLinkFrom(VANTEL_REMOTE_MODULE_DIR, {"nowhere", "", ""}, "test", true);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.Why().find("cannot be loaded"), std::string::npos) << made.Why();
}

TEST(RemoteModule, ItsLinkRunsAJobWhoseEndReachesTheHostsWindow) {
    test::Controller controller{0};
    auto made = remote::LoadRemoteLinkFrom(VANTEL_REMOTE_MODULE_DIR, {"unix:" + controller.Socket(), "", ""}, "test",
                                           true);
    ASSERT_TRUE(made) << made.Why();
    remote::IRemoteLink& link = **made;
    ASSERT_TRUE(link.Connect());
    EXPECT_EQ(link.Where().text, "unix:" + controller.Socket());
    test::RemoteConsole rc(std::move(*made), true);
    ASSERT_TRUE(rc.console->LinkConnected());

    rc.surface.SetField(1, L"$OV_PRO");
    ASSERT_TRUE(rc.console->Command(kShow));
    ASSERT_FALSE(rc.console->PendingJobs().empty());
    EXPECT_TRUE(rc.Until([&] { return rc.console->PendingJobs().empty(); })) << "the job's end was posted";
}
#endif

}  // namespace
}  // namespace vantel
