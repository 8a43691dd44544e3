// A command id from outside reaches the running dialog through its socket; and every panel
// button of the catalogue is a control of the dialog.
#include <iostream>
#include <gtest/gtest.h>

#include <sstream>

#include <wx/button.h>
#include <unistd.h>

#include "commands/catalogue.h"
#include "dialog/my_combo.h"
#include "dialog/vantel_dlg.h"
#include "fakes.h"
#include "gui_util.h"
#include "jobs/slots.h"
#include "platform/command_socket.h"
#include "platform/registry.h"
#include "send/send.h"
#include "temp_stores.h"

namespace vantel {
namespace {

using link::CallId;

class RemoteCommand : public ::testing::Test {
protected:
    // Points XDG_RUNTIME_DIR at the temporary store directory before the dialog is built, so its
    // command socket lies under stores.Dir() + "/vantel"; the previous value is kept in m_old for
    // the destructor.
    RemoteCommand() {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) m_old = old;
        setenv("XDG_RUNTIME_DIR", stores.Dir().c_str(), 1);
        auto owned = std::make_unique<test::FakeLink>();
        link = owned.get();
        // The dialog takes ownership of the fake link; the raw link pointer stays valid only while
        // dlg lives.
        dlg = std::make_unique<CVantelDlg>(app, std::move(owned));
    }
    ~RemoteCommand() override {
        // The dialog is reset first, while XDG_RUNTIME_DIR still names the test directory.
        dlg.reset();
        // An empty m_old means the variable was unset or empty before, so it is unset again rather
        // than set to an empty string.
        if (m_old.empty()) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        }
    }

    void RunModal(std::function<void()> body) { test::RunModal(*dlg, std::move(body)); }

    test::TempStores stores;
    CRegPair app{L"Plexa.Vantel", false};
    test::FakeLink* link = nullptr;
    std::unique_ptr<CVantelDlg> dlg;

private:
    std::string m_old;
};

TEST_F(RemoteCommand, SilentShowSentFromOutsideRunsInTheDialog) {
    const std::string pid = std::to_string(getpid());
    std::string socketPath;
    RunModal([&] {
        socketPath = dlg->CommandSocketPath();
        ASSERT_EQ(socketPath, remote::SocketPath(stores.Dir() + "/vantel", getpid()));
        dlg->FieldControl(1).SetValue(L"$OV_PRO");
        // The fake link hands out handle 41 next; the silent-show slot check below expects exactly
        // this handle.
        link->handles = {41};

        std::ostringstream err;
        // Arguments as RunSend sees them: program name, command id, target pid; 0 means success,
        // and reasons go to err.
        const char* send[] = {"vantel-send", "36866", pid.c_str()};
        EXPECT_EQ(send::RunSend(3, send, std::cout, err), 0) << err.str();
        ASSERT_TRUE(test::PumpUntil([&] { return link->Count(CallId::ShowVar) == 1; }));
        EXPECT_EQ(link->CallsTo(CallId::ShowVar)[0].Str(0), L"$OV_PRO");
        EXPECT_EQ(dlg->Console().Slots().block[slot::SilentShow], 41);

        // Ids the dialog does not handle are refused and change nothing.
        const Outcome refused = send::SendCommand("4711", getpid());
        EXPECT_EQ(send::StatusOf(refused), send::SendStatus::Refused);
        EXPECT_EQ(refused.Why(), "unknown command 4711");
        // Pid 0 is passed here, yet the running dialog still takes the command and shows the
        // variable a second time.
        const Outcome taken = send::SendCommand("36866", 0);
        EXPECT_TRUE(taken) << taken.Why();
        ASSERT_TRUE(test::PumpUntil([&] { return link->Count(CallId::ShowVar) == 2; }));
        EXPECT_TRUE(dlg->IsShown());
    });
    // Only while the dialog runs.
    EXPECT_NE(access(socketPath.c_str(), F_OK), 0);
    EXPECT_EQ(send::StatusOf(send::SendCommand("36866", getpid())), send::SendStatus::NoConsole);
}

TEST_F(RemoteCommand, EveryButtonRowIsAPanelButton) {
    int buttons = 0;
    for (const CommandRow& row : Catalogue()) {
        if (row.kind != RowKind::Button) continue;
        ++buttons;
        auto* b = dynamic_cast<wxButton*>(dlg->FindWindow(row.id));
        ASSERT_NE(b, nullptr) << row.id;
        // The row's path ends in the button's caption.
        const std::wstring_view caption = row.path.substr(row.path.rfind(L'/') + 1);
        EXPECT_EQ(b->GetLabel(), wxString(caption.data(), caption.size())) << row.id;
    }
    // The exact number of button rows in the catalogue, so adding or removing one means changing
    // it.
    EXPECT_EQ(buttons, 21);
}

}  // namespace
}  // namespace vantel
