// The dialog on a link to vantel-controller: the status line and the journal follow the
// connection, and a job pending when the controller dies frees its slot. Waits are bounded
// only so that a hang fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>


#include <wx/stattext.h>

#include "dialog/vantel_dlg.h"
#include "gui_util.h"
#include "jobs/slots.h"
#include "platform/command_socket.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "remote/remote_link.h"
#include "temp_stores.h"

// Passed to posix_spawn so the controller inherits the test's environment, including
// VANTEL_SIM_LATENCY_MS when it is set.
extern char** environ;

namespace vantel {
namespace {

constexpr int kShow = 32711;  // "&Variablen/S&how"

// Spawns the controller listening on the unix socket and pumps events until it answers there, with
// a bounded wait; failures are EXPECTs, so the pid is still returned and the test runs on.
pid_t StartController(const std::string& socket) {
    std::string program = VANTEL_CONTROLLER_PATH, listen = "--listen", where = "unix:" + socket;
    char* argv[] = {program.data(), listen.data(), where.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
    EXPECT_TRUE(test::PumpUntil([&] { return remote::Answers(socket); }, 4000));
    return pid;
}

// SIGKILL gives the controller no chance to close its side cleanly; waitpid reaps it before the
// test goes on.
void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Only Link entries count, and a substring match is enough.
bool JournalHas(CConsole& console, const std::wstring& text) {
    const Journal& journal = console.GetJournal();
    for (std::size_t i = 0; i < journal.Size(); ++i) {
        if (journal.At(i).kind == JournalKind::Link && journal.At(i).text.find(text) != std::wstring::npos) return true;
    }
    return false;
}

TEST(ControllerLink, TheStatusLineAndJournalFollowTheConnectionAndALostJobFreesItsSlot) {
    test::TempStores stores;
    // Set before the spawn, so only a controller started with it inherits it.
    setenv("VANTEL_SIM_LATENCY_MS", "60000", 1);  // the job is still pending when the controller dies
    const std::string socket = stores.Dir() + "/controller.sock";
    pid_t controller = StartController(socket);
    // Unset again, so the controller restarted later answers without the delay.
    unsetenv("VANTEL_SIM_LATENCY_MS");

    remote::RemoteOptions options;
    const Expected<remote::Endpoint> endpoint = remote::ParseEndpoint("unix:" + socket);
    ASSERT_TRUE(endpoint);
    options.endpoint = *endpoint;
    auto link = std::make_unique<remote::RemoteLink>(options);
    remote::RemoteLink& remote = *link;
    const Outcome opened = remote.Connect();
    ASSERT_TRUE(opened) << opened.Why();
    CRegPair app(L"Plexa.Vantel", false);
    auto dlg = std::make_unique<CVantelDlg>(app, std::move(link));
    dlg->FollowLink(remote);
    dlg->SetJournalOnly(true);  // the abort's box goes to the journal
    const auto status = [&] { return test::StatusShown(*dlg, 0).ToStdWstring(); };
    const std::wstring connected = L"Controller unix:" + std::wstring(socket.begin(), socket.end());

    test::RunModal(*dlg, [&] {
        EXPECT_EQ(status(), connected);
        EXPECT_TRUE(JournalHas(dlg->Console(), L": verbunden"));
        ASSERT_TRUE(dlg->Console().Command(kShow));
        // Held by reference into the slot table, so the wait below sees the slot cleared.
        const std::int16_t& slot = dlg->Console().Slots().block[slot::ShowVar];
        ASSERT_NE(slot, 0);

        // The ShowVar job is still pending when the controller dies; its slot must come back to 0
        // without an answer.
        Kill(controller);
        EXPECT_TRUE(test::PumpUntil([&] { return slot == 0; }, 4000));
        EXPECT_TRUE(test::PumpUntil([&] { return status() != connected; }, 4000));
        EXPECT_TRUE(JournalHas(dlg->Console(), L"Verbindung verloren: "));

        // The same socket again: the link reconnects on its own, with no second Connect.
        controller = StartController(socket);
        EXPECT_TRUE(test::PumpUntil([&] { return status() == connected; }, 4000));
    });
    // The dialog, and with it the link, goes before the controller is killed.
    dlg.reset();
    Kill(controller);
}

TEST(ControllerLink, AControllerMissingAtStartIsSaidOnceInABoxAndInARedStatusLine) {
    test::TempStores stores;
    const std::string socket = stores.Dir() + "/none.sock";
    remote::RemoteOptions options;
    const Expected<remote::Endpoint> endpoint = remote::ParseEndpoint("unix:" + socket);
    ASSERT_TRUE(endpoint);
    options.endpoint = *endpoint;
    // A 50 ms retry keeps the link trying repeatedly during the waits, so the single box below is
    // checked against many failed attempts.
    options.firstRetry = options.lastRetry = std::chrono::milliseconds(50);
    auto link = std::make_unique<remote::RemoteLink>(options);
    remote::RemoteLink& remote = *link;
    // No controller listens on this socket, so the first connect fails before the dialog exists.
    ASSERT_FALSE(remote.Connect());
    CRegPair app(L"Plexa.Vantel", false);
    auto dlg = std::make_unique<CVantelDlg>(app, std::move(link));
    dlg->FollowLink(remote);
    const auto shown = [&] { return test::StatusShown(*dlg, 2); };
    test::BoxWatcher boxes;

    test::RunModal(*dlg, [&] {
        ASSERT_TRUE(test::PumpUntil([&] { return boxes.shown.size() == 1; }, 4000));
        EXPECT_EQ(boxes.shown[0], L"Keine Verbindung zum Controller unter unix:" + FromUtf8(socket) +
                                      L": No such file or directory. Vantel versucht es weiter; Befehle werden bis "
                                      L"dahin nicht gestartet.");
        // Status field 0 turns dark red while there is no connection.
        EXPECT_EQ(test::StatusLabel(*dlg, 0)->GetForegroundColour(), wxColour(0xC0, 0, 0));
        ASSERT_TRUE(dlg->Console().Command(kShow));
        // A command given while unconnected is not started, and status field 2 says so.
        EXPECT_TRUE(test::PumpUntil(
            [&] { return shown() == L"Variablen/Show nicht gestartet: keine Verbindung"; }, 4000))
            << shown();
        EXPECT_EQ(boxes.shown.size(), 1u) << "said once, though the link tried again meanwhile";
    });
}

}  // namespace
}  // namespace vantel
