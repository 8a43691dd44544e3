// The watch window on real windows: opened with Ctrl+B, a variable added by typing its name,
// its value and plot, the list kept in the user store; and the window menu's order.
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/menu.h>

#include "dialog/my_combo.h"
#include "dialog/vantel_dlg.h"
#include "dialog/watch_plot.h"
#include "dialog/watch_wnd.h"
#include "gui_util.h"
#include "jobs/history.h"
#include "sim/embedded.h"
#include "temp_stores.h"

namespace vantel {
namespace {

bool XdoTool(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }

class WatchWindow : public ::testing::Test {
protected:
    void RunModal(std::function<void()> body) { test::RunModal(*dlg, std::move(body)); }

    test::TempStores stores;
    CRegPair app{L"Plexa.Vantel", false};
    std::unique_ptr<CVantelDlg> dlg = std::make_unique<CVantelDlg>(app, link::MakeEmbeddedLink(0));
};

TEST_F(WatchWindow, CtrlBOpensItAndAVariableTypedGetsItsRowItsValueAndComesBack) {
    RunModal([&] {
        dlg->Raise();
        dlg->FieldControl(2).SetFocus();
        test::Pump();
        ASSERT_TRUE(XdoTool("key ctrl+b"));
        ASSERT_TRUE(test::PumpUntil([&] { return dlg->WatchWindow() != nullptr && dlg->WatchWindow()->IsShownOnScreen(); }));
        CWatchWnd& wnd = *dlg->WatchWindow();
        wnd.NameBox()->SetFocus();
        ASSERT_TRUE(test::PumpUntil([&] { return wnd.NameBox()->HasFocus(); }));
        ASSERT_TRUE(XdoTool("type '$OV_PRO'") && XdoTool("key Return"));
        ASSERT_TRUE(test::PumpUntil([&] { return wnd.Table()->GetItemCount() == 1; }));
        EXPECT_EQ(wnd.Table()->GetTextValue(0, 0), L"$OV_PRO");
        ASSERT_TRUE(test::PumpUntil([&] {
            wnd.FlushRefresh();
            return wnd.Table()->GetTextValue(0, 1) == L"100";
        }));
        EXPECT_EQ(wnd.Table()->GetTextValue(0, 6), L"Abo");
        EXPECT_TRUE(wnd.NameBox()->GetValue().empty()) << "the name box is ready for the next one";
        EXPECT_EQ(LoadWatchList(app), std::vector<std::wstring>{L"$OV_PRO"});
        // The console's own "Set&Info" stays free: the watch's job is in no slot.
        EXPECT_TRUE(dlg->Console().PendingJobs().empty());
    });
    // The next console follows it again from the start.
    dlg = std::make_unique<CVantelDlg>(app, link::MakeEmbeddedLink(0));
    RunModal([&] {
        ASSERT_NE(dlg->Console().GetWatch().Find(L"$OV_PRO"), nullptr);
        EXPECT_TRUE(test::PumpUntil([&] { return dlg->Console().GetWatch().Find(L"$OV_PRO")->valued; }));
    });
}

// The window menu in the order every window that adds to it keeps.
TEST_F(WatchWindow, TheWindowMenuHoldsItsItemsInTheirOrder) {
    const auto menu = dlg->MakeWindowMenu();
    std::vector<std::wstring> labels;
    for (const wxMenuItem* item : menu->GetMenuItems()) labels.push_back(item->IsSeparator() ? L"-" : item->GetItemLabelText().ToStdWstring());
    const std::vector<std::wstring> expected = {L"Minimieren", L"Schließen", L"-", L"Protokoll...", L"Beobachten...",
                                                L"Befehl suchen...", L"-", L"Meldungen nur im Protokoll",
                                                L"Fortschritt nur in der Statuszeile", L"-", L"Aufzeichnen...",
                                                L"Skript ausführen...", L"-", L"Sprache: English", L"-",
                                                L"Info über Vantel..."};
    EXPECT_EQ(labels, expected);
}

}  // namespace
}  // namespace vantel
