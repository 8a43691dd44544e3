// "Sprache: English" in the window menu: the dialog relabels itself at once, and the choice
// comes back at the next start unless VANTEL_LANGUAGE says otherwise for that run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <wx/menu.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include "scoped_env.h"
#include "dialog/journal_wnd.h"
#include "dialog/vantel_dlg.h"
#include "fakes.h"
#include "gui_util.h"
#include "platform/registry.h"
#include "platform/translate.h"
#include "temp_stores.h"
#include "x_input.h"

namespace vantel {
namespace {

class LanguageSwitch : public ::testing::Test {
protected:
    LanguageSwitch() { Make(); }
    ~LanguageSwitch() override {
        dlg.reset();
        (void)UseLanguage(Language::German, {});
    }

    void Make() {
        dlg.reset();
        dlg = std::make_unique<CVantelDlg>(app, std::make_unique<test::FakeLink>());
    }

    // Picks "Sprache: &English" while the popup runs its own loop.
    void ChooseLanguageItem() {
        wxTimer press, giveUp;
        press.Bind(wxEVT_TIMER, [](wxTimerEvent&) { EXPECT_TRUE(test::XDoTool("key e")); });
        giveUp.Bind(wxEVT_TIMER, [](wxTimerEvent&) { test::XDoTool("key Escape"); });
        press.StartOnce(300);
        giveUp.StartOnce(5000);  // a key that went astray fails the test instead of hanging it
        dlg->ShowWindowMenu();
        press.Stop();
        giveUp.Stop();
    }

    wxString MenuLabel(int index) { return dlg->GetMenuBar()->GetMenuLabel(static_cast<std::size_t>(index)); }
    std::wstring Kept() {
        std::wstring value;
        (void)CRegPair(app, L"Options", false).GetValue(L"Language", value);
        return value;
    }
    bool LanguageItemChecked() {
        const std::unique_ptr<wxMenu> menu = dlg->MakeWindowMenu();
        const int id = menu->FindItem(L"Sprache: English");
        return id != wxNOT_FOUND && menu->IsChecked(id);
    }

    test::ScopedEnv unset{kLanguageVariable, nullptr};
    test::TempStores stores;
    CRegPair app{L"Plexa.Vantel", false};
    std::unique_ptr<CVantelDlg> dlg;
};

TEST_F(LanguageSwitch, EnglishRelabelsAtOnceAndIsKeptForTheNextStart) {
    test::RunModal(*dlg, [&] {
        EXPECT_EQ(MenuLabel(2), L"&Variablen");
        EXPECT_FALSE(LanguageItemChecked());
        dlg->ShowJournalWindow();
        ASSERT_TRUE(test::PumpUntil([&] { return dlg->JournalWindow()->IsShownOnScreen(); }));
        EXPECT_EQ(dlg->JournalWindow()->GetTitle(), L"Protokoll");
        ChooseLanguageItem();
        EXPECT_EQ(MenuLabel(1), L"Mi&scellaneous");
        EXPECT_EQ(MenuLabel(2), L"&Variables");
        EXPECT_EQ(MenuLabel(8), L"&FileManager");  // the link's own name
        EXPECT_TRUE(dlg->GetStatusBar()->GetStatusText(1).EndsWith(L" pending")) << dlg->GetStatusBar()->GetStatusText(1);
        EXPECT_TRUE(LanguageItemChecked());
        // The window menu's own items and the box around the program buttons follow.
        const std::unique_ptr<wxMenu> menu = dlg->MakeWindowMenu();
        EXPECT_NE(menu->FindItem(L"Journal..."), wxNOT_FOUND);
        EXPECT_NE(wxWindow::FindWindowByLabel(L"Program", dlg.get()), nullptr);
        // The open journal window came back in English, still open.
        ASSERT_NE(dlg->JournalWindow(), nullptr);
        EXPECT_TRUE(test::PumpUntil([&] { return dlg->JournalWindow()->IsShownOnScreen(); }));
        EXPECT_EQ(dlg->JournalWindow()->GetTitle(), L"Journal");
    });
    EXPECT_EQ(Kept(), L"en");

    Make();
    test::RunModal(*dlg, [&] {
        EXPECT_EQ(MenuLabel(2), L"&Variables");
        ChooseLanguageItem();
        EXPECT_EQ(MenuLabel(2), L"&Variablen");
    });
    EXPECT_EQ(Kept(), L"de");

    // For one run the variable wins over the store.
    test::ScopedEnv english(kLanguageVariable, "en");
    Make();
    EXPECT_EQ(MenuLabel(2), L"&Variables");
    EXPECT_EQ(Kept(), L"de");
}

}  // namespace
}  // namespace vantel
