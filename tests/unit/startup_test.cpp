/*
 * Drives application start-up through RunStartup, with a recording host standing in for the user
 * interface. It covers the command-line switches, the version read from the built executable, and
 * registration and unregistration in the registry stores. It also covers the not-registered
 * message, the App Paths search list, blocked and locked stores, an OLE failure and a failing base
 * initialisation. Each Startup test holds its own test::TempStores and checks the outcome together
 * with the boxes shown and the dialogs run. NoDisplay runs the built executable itself with the
 * display variables removed and reads its exit status and standard error.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <sys/wait.h>

#include "platform/ole.h"
#include "platform/registry.h"
#include "platform/version.h"
#include "temp_stores.h"

namespace vantel {
namespace {

// A host that reads the version block of the built vantel executable and records what
// start-up shows.
class RecordingHost : public IStartupHost {
public:
    // Registration writes this path as AppName and as the App Paths default value, and the version
    // block is read from it.
    std::wstring ExecutablePath() override { return exe; }
    std::wstring CurrentDirectory() override { return cwd; }
    void AfxMessageBox(const std::wstring& text) override { boxes.push_back(text); }
    void RunMainDialog() override { ++dialogs; }

    // A wide prefix on the first literal makes the concatenated macro string wide too.
    std::wstring exe = L"" VANTEL_EXE_PATH;
    std::wstring cwd = L"/opt/robots/cell1";
    std::vector<std::wstring> boxes;
    int dialogs = 0;
};

const std::wstring kVersion = L"" VANTEL_PROJECT_VERSION;
const std::wstring kNotRegistered =
    L"Vantel Version " + kVersion + L" not registered\nStart Vantel with Option /RegServer";

// The GetValue result is ignored, so an absent value reads as "<missing>".
std::wstring AppPathsValue(const wchar_t* name) {
    CRegItem item(HKEY_LOCAL_MACHINE, kAppPathsKey, false);
    std::wstring v = L"<missing>";
    (void)item.GetValue(name, v);
    return v;
}

CVantelCmdLine Parse(std::vector<std::wstring> args) {
    CVantelCmdLine cmd;
    ParseCommandLine(args, cmd);
    return cmd;
}

// A switch starts with "/" or "-" in any letter case; repeats are fine, both switches can be set
// at once, and a plain argument is ignored.
TEST(CommandLine, SwitchesInAnyCaseAndOrder) {
    EXPECT_TRUE(Parse({L"/RegServer"}).m_bRegServer);
    EXPECT_TRUE(Parse({L"-regserver"}).m_bRegServer);
    EXPECT_TRUE(Parse({L"-unregserver"}).m_bUnregServer);
    EXPECT_TRUE(Parse({L"/UnRegServer", L"/unregserver"}).m_bUnregServer);

    const auto both = Parse({L"-UNREGSERVER", L"/regSERVER", L"file.txt"});
    EXPECT_TRUE(both.m_bRegServer);
    EXPECT_TRUE(both.m_bUnregServer);

    // No prefix, a double dash, trailing characters or a bare slash does not make a switch.
    for (const auto& other : {L"/Register", L"regserver", L"--regserver", L"/REGSERVER2", L"/"}) {
        const auto cmd = Parse({other});
        EXPECT_FALSE(cmd.m_bRegServer) << other;
        EXPECT_FALSE(cmd.m_bUnregServer) << other;
    }
}

TEST(VersionInfo, ReadFromTheBuiltExecutable) {
    std::wstring name, version;
    ReadVersionInfo(L"" VANTEL_EXE_PATH, name, version);
    EXPECT_EQ(name, L"Vantel");
    EXPECT_EQ(version, kVersion);

    name = L"stale";
    version = L"stale";
    // Without a path it reads the running binary, and where there is no version block both outputs
    // are cleared rather than left as they were.
    ReadVersionInfo(name, version);  // the test binary carries no version block
    EXPECT_EQ(name, L"");
    EXPECT_EQ(version, L"");
}

class Startup : public ::testing::Test {
protected:
    test::TempStores stores;
    CRegPair app{L"Plexa.Vantel", false};
    RecordingHost host;

    StartupOutcome Run(std::vector<std::wstring> args) { return RunStartup(host, app, args); }
};

// Registration writes the version as the pair's default value; the next plain start finds it equal
// to the executable's version and runs the dialog.
TEST_F(Startup, RegistrationWritesEntriesAndShowsNothing) {
    EXPECT_EQ(Run({L"/RegServer"}), StartupOutcome::Registered);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(host.dialogs, 0);

    std::wstring v;
    ASSERT_TRUE(app.GetValue(L"", v));
    EXPECT_EQ(v, kVersion);
    ASSERT_TRUE(app.GetValue(L"AppName", v));
    EXPECT_EQ(v, host.exe);
    EXPECT_EQ(AppPathsValue(L""), host.exe);
    EXPECT_EQ(AppPathsValue(L"Path"), L"/opt/robots/cell1");  // alone, no ";"

    EXPECT_EQ(Run({}), StartupOutcome::DialogRun);
    EXPECT_EQ(host.dialogs, 1);
    EXPECT_TRUE(host.boxes.empty());
}

// With both switches, registration wins and replaces the stored 0.9.
TEST_F(Startup, BothSwitchesRegisterOnly) {
    ASSERT_TRUE(app.SetValue(L"", L"0.9", false, false));
    EXPECT_EQ(Run({L"-unregserver", L"/REGSERVER"}), StartupOutcome::Registered);
    std::wstring v;
    ASSERT_TRUE(app.GetValue(L"", v));
    EXPECT_EQ(v, kVersion);
}

TEST_F(Startup, NotRegisteredMessage) {
    EXPECT_EQ(Run({}), StartupOutcome::NotRegistered);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], kNotRegistered);
    EXPECT_EQ(host.dialogs, 0);

    // Any other switch is a normal start.
    host.boxes.clear();
    // Switches other than the two registration ones are ignored, so this start also finds no
    // registered version.
    EXPECT_EQ(Run({L"/Automation", L"-Embedding"}), StartupOutcome::NotRegistered);
    EXPECT_EQ(host.boxes, std::vector<std::wstring>{kNotRegistered});
}

// The registered and built versions must match character for character, so a suffix or a leading
// space fails.
TEST_F(Startup, VersionComparedExactly) {
    ASSERT_TRUE(app.SetValue(L"", kVersion + L"A", false, false));
    EXPECT_EQ(Run({}), StartupOutcome::NotRegistered);

    ASSERT_TRUE(app.SetValue(L"", L" " + kVersion, false, false));
    EXPECT_EQ(Run({}), StartupOutcome::NotRegistered);
    EXPECT_EQ(host.dialogs, 0);
}

// Unregistering removes the default value and AppName and shows no box.
TEST_F(Startup, UnregisterThenStartShowsTheMessage) {
    ASSERT_EQ(Run({L"/RegServer"}), StartupOutcome::Registered);
    EXPECT_EQ(Run({L"-unregserver"}), StartupOutcome::Unregistered);
    EXPECT_TRUE(host.boxes.empty());
    std::wstring v;
    EXPECT_FALSE(app.GetValue(L"", v));
    EXPECT_FALSE(app.GetValue(L"AppName", v));
    // The App Paths key stays.
    EXPECT_EQ(AppPathsValue(L""), host.exe);

    EXPECT_EQ(Run({}), StartupOutcome::NotRegistered);
    EXPECT_EQ(host.boxes, std::vector<std::wstring>{kNotRegistered});
}

// /bin/sh has no version block, so registration stores an empty version, and that matches the
// empty version read at start.
TEST_F(Startup, MissingVersionBlockComparesEmptyStrings) {
    host.exe = L"/bin/sh";
    ASSERT_EQ(Run({L"/RegServer"}), StartupOutcome::Registered);
    std::wstring v = L"x";
    ASSERT_TRUE(app.GetValue(L"", v));
    EXPECT_EQ(v, L"");
    EXPECT_EQ(Run({}), StartupOutcome::DialogRun);
}

// Registration adds the current directory to the App Paths Path list after a ";", unless the list
// already holds it as a whole entry.
TEST_F(Startup, PathListOfAppPaths) {
    {
        CRegItem item(HKEY_LOCAL_MACHINE, kAppPathsKey, false);
        ASSERT_TRUE(item.SetValue(L"Path", L"/opt/a;/opt/robots/cell1/bin"));
    }
    // A parent folder of a listed entry is a folder of its own and is appended.
    host.cwd = L"/opt/robots/cell1";
    Run({L"/RegServer"});
    EXPECT_EQ(AppPathsValue(L"Path"), L"/opt/a;/opt/robots/cell1/bin;/opt/robots/cell1");

    // Present as a whole entry: unchanged, also when first or in the middle.
    Run({L"/RegServer"});
    host.cwd = L"/opt/a";
    Run({L"/RegServer"});
    host.cwd = L"/opt/robots/cell1/bin";
    Run({L"/RegServer"});
    EXPECT_EQ(AppPathsValue(L"Path"), L"/opt/a;/opt/robots/cell1/bin;/opt/robots/cell1");

    // Case matters.
    host.cwd = L"/OPT/A";
    // "/OPT/A" does not match "/opt/a", so it is appended at the end.
    Run({L"/RegServer"});
    EXPECT_EQ(AppPathsValue(L"Path"), L"/opt/a;/opt/robots/cell1/bin;/opt/robots/cell1;/OPT/A");
    EXPECT_TRUE(host.boxes.empty());
}

// The list is split at each ";" and entries are compared whole, so "a;;b" holds an empty entry,
// "ab" and "a/b" never match "a", and an empty list holds no "a".
TEST(PathList, WholeEntries) {
    EXPECT_TRUE(PathListContains(L"a;b;c", L"b"));
    EXPECT_TRUE(PathListContains(L"a", L"a"));
    EXPECT_TRUE(PathListContains(L"a;;b", L""));
    EXPECT_FALSE(PathListContains(L"ab;c", L"a"));
    EXPECT_FALSE(PathListContains(L"x;a/b", L"a"));
    EXPECT_FALSE(PathListContains(L"", L"a"));
}

// Registration still reports Registered when the store cannot be written, but shows "Error
// accessing Registry"; a later plain start treats the store as not registered.
TEST(StartupStore, UnwritableStoreShowsRegistryError) {
    test::TempStores stores;
    // The store's folder is a regular file: nothing can be opened or written.
    const std::string blocker = stores.Dir() + "/blocked";
    FILE* f = fopen(blocker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    setenv("VANTEL_REGISTRY", (blocker + "/user.db").c_str(), 1);
    setenv("VANTEL_MACHINE_REGISTRY", (blocker + "/machine.db").c_str(), 1);

    CRegPair app(L"Plexa.Vantel", false);
    RecordingHost host;
    EXPECT_EQ(RunStartup(host, app, {L"/RegServer"}), StartupOutcome::Registered);
    EXPECT_EQ(host.boxes, std::vector<std::wstring>{L"Error accessing Registry"});

    host.boxes.clear();
    EXPECT_EQ(RunStartup(host, app, {}), StartupOutcome::NotRegistered);
    EXPECT_EQ(host.boxes, std::vector<std::wstring>{kNotRegistered});
}

// A failure in the machine store alone is reported with the same box.
TEST(StartupStore, MachineStoreFailureAlsoReported) {
    test::TempStores stores;
    const std::string blocker = stores.Dir() + "/blocked";
    FILE* f = fopen(blocker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    setenv("VANTEL_MACHINE_REGISTRY", (blocker + "/machine.db").c_str(), 1);

    CRegPair app(L"Plexa.Vantel", false);
    RecordingHost host;
    RunStartup(host, app, {L"/RegServer"});
    EXPECT_EQ(host.boxes, std::vector<std::wstring>{L"Error accessing Registry"});
}

// Another program holds the user store locked: start-up says so, not "not registered".
TEST_F(Startup, LockedStoreIsReportedAsBusy) {
    ASSERT_EQ(Run({L"/RegServer"}), StartupOutcome::Registered);
    sqlite3* other = nullptr;
    // A second connection holding an exclusive transaction keeps start-up from reading or writing
    // the user store until the rollback.
    ASSERT_EQ(sqlite3_open(stores.UserStore().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    EXPECT_EQ(Run({}), StartupOutcome::RegistryBusy);
    // Registration still returns Registered while the store is locked, but, like the plain start,
    // it shows kRegistryBusy and runs no dialog.
    EXPECT_EQ(Run({L"/RegServer"}), StartupOutcome::Registered);
    EXPECT_EQ(host.boxes, (std::vector<std::wstring>{kRegistryBusy, kRegistryBusy}));
    EXPECT_EQ(host.dialogs, 0);

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(Run({}), StartupOutcome::DialogRun);
}

TEST_F(Startup, OleFailureMessage) {
    Run({L"/RegServer"});
    // Switched off right after the run, so later tests start with OLE working even if a check
    // below fails.
    SetOleInitFailsForTesting(true);
    const auto outcome = Run({});
    SetOleInitFailsForTesting(false);
    EXPECT_EQ(outcome, StartupOutcome::OleFailed);
    EXPECT_EQ(host.boxes, std::vector<std::wstring>{L"OLE Initialisierung fehlgeschlagen"});
    EXPECT_EQ(host.dialogs, 0);
}

// When the host's base initialisation fails, start-up stops before registering anything and shows
// no box.
TEST_F(Startup, BaseInitFailureEndsSilently) {
    struct FailingHost : RecordingHost {
        bool BaseInitInstance() override { return false; }
    } failing;
    EXPECT_EQ(RunStartup(failing, app, {L"/RegServer"}), StartupOutcome::BaseInitFailed);
    std::wstring v;
    EXPECT_FALSE(app.GetValue(L"", v));
    EXPECT_TRUE(failing.boxes.empty());
}

// The built executable with no display at all.
class NoDisplay : public ::testing::Test {
protected:
    // Runs vantel with args; its exit status, and its standard error in err.
    int Run(const std::string& args, std::string& err) {
        // env -u removes both display variables for the child only; standard error goes to a file,
        // and a run ended by a signal yields -1.
        const std::string errFile = stores.Dir() + "/stderr.txt";
        const int status = std::system(
            ("env -u DISPLAY -u WAYLAND_DISPLAY '" VANTEL_EXE_PATH "' " + args + " 2>'" + errFile + "'").c_str());
        std::ifstream in(errFile);
        err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    test::TempStores stores;
    CRegPair app{kAppPairName, false};
};

// Registering and unregistering need no display and exit 0 silently; a plain start exits non-zero
// and reports "no display" on standard error.
TEST_F(NoDisplay, RegistrationRunsAndTheConsoleSaysWhyItCannot) {
    std::string err;
    EXPECT_EQ(Run("/RegServer", err), 0);
    EXPECT_EQ(err, "");
    std::wstring v;
    ASSERT_TRUE(app.GetValue(L"", v));
    EXPECT_EQ(v, kVersion);
    EXPECT_TRUE(app.GetValue(L"AppName", v));

    EXPECT_EQ(Run("-unregserver", err), 0);
    EXPECT_EQ(err, "");
    EXPECT_FALSE(app.GetValue(L"", v));
    EXPECT_FALSE(app.GetValue(L"AppName", v));

    EXPECT_NE(Run("", err), 0);
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
}

// With no display, the registry error box becomes a "vantel: " line on standard error, and the
// exit status is 1.
TEST_F(NoDisplay, MessageOfABoxGoesToStandardError) {
    const std::string blocker = stores.Dir() + "/blocked";
    std::ofstream(blocker).put('x');
    setenv("VANTEL_REGISTRY", (blocker + "/user.db").c_str(), 1);
    std::string err;
    EXPECT_EQ(Run("/RegServer", err), 1);
    EXPECT_EQ(err, "vantel: Error accessing Registry\n");
}

}  // namespace
}  // namespace vantel
