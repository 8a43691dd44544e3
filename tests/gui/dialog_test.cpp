/*
 * Exercise the main dialog over an embedded simulator link: its layout against the control
 * template, keys that must not close it, field histories that persist across instances or fail to
 * save, the menu bar against the command catalogue, and the hints in the status line and tooltips.
 * Each test builds a fresh dialog through MainDialog::Make on temporary stores, and most run their
 * checks inside RunModal so the dialog's event loop turns while they wait. Timed waits are bounded
 * with PumpUntil.
 */
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/tooltip.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <filesystem>

#include "commands/catalogue.h"
#include "commands/hints.h"
#include "dialog/layout.h"
#include "dialog/message_box.h"
#include "dialog/modal_dialog.h"
#include "dialog/my_combo.h"
#include "dialog/vantel_dlg.h"
#include "gui_util.h"
#include "sim/embedded.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/translate.h"
#include "temp_stores.h"

namespace vantel {
namespace {

// Counts w itself and all its descendants of type T, recursively.
template <class T>
int CountChildren(wxWindow* w) {
    int n = dynamic_cast<T*>(w) != nullptr ? 1 : 0;
    for (wxWindow* child : w->GetChildren()) n += CountChildren<T>(child);
    return n;
}

using test::RunModal;

class MainDialog : public ::testing::Test {
protected:
    // Declared before app, so the stores are built before it and destroyed after it.
    test::TempStores stores;
    CRegPair app{L"Plexa.Vantel", false};

    // Each call makes a new dialog with its own embedded link.
    std::unique_ptr<CVantelDlg> Make() {
        return std::make_unique<CVantelDlg>(app, link::MakeEmbeddedLink(0));
    }
};

TEST_F(MainDialog, OpensWithItsTemplate) {
    auto dlg = Make();
    RunModal(*dlg, [&] {
        test::Pump();
        EXPECT_EQ(dlg->GetTitle(), L"PLEXA-Vantel");
        EXPECT_TRUE(dlg->IsShown());
        // Ten combo boxes, one for each field that the loop below checks from 1 to 10.
        EXPECT_EQ(CountChildren<CMyComboBox>(dlg.get()), 10);
        // Combo boxes contain buttons of their own on some toolkits; count ours by id.
        int buttons = 0;
        // Counting wxButton children would also count buttons inside combo boxes, so only the
        // template's button ids are looked up.
        for (const ControlRow& c : MainDialogControls()) {
            if (c.kind != ControlKind::Button) continue;
            auto* b = dynamic_cast<wxButton*>(dlg->FindWindow(c.id));
            ASSERT_NE(b, nullptr) << c.id;
            EXPECT_EQ(b->GetLabel(), wxString(c.text.data(), c.text.size()));
            ++buttons;
        }
        EXPECT_EQ(buttons, 21);  // sixteen value buttons, "ALL" and the four program buttons

        wxMenuBar* bar = dlg->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        const wchar_t* menus[] = {L"Ini&t", L"Diver&ses", L"&Variablen", L"&Datei", L"&Programm",
                                  L"&Editor", L"&Install", L"&Move", L"&FileManager", L"&Log"};
        ASSERT_EQ(bar->GetMenuCount(), 10u);
        // Menu labels are compared with their & accelerator markers.
        for (size_t i = 0; i < 10; ++i) EXPECT_EQ(bar->GetMenuLabel(i), menus[i]);

        // Fields in template order, top to bottom.
        for (int n = 1; n < 10; ++n) {
            // Comparing n with n + 1 for n from 1 to 9 covers all ten fields.
            EXPECT_LT(dlg->FieldControl(n).GetPosition().y, dlg->FieldControl(n + 1).GetPosition().y);
            EXPECT_EQ(dlg->FieldControl(n).GetId(), FieldControlId(n));
        }
    });
}

TEST_F(MainDialog, EnterAndEscapeLeaveItOpen) {
    auto dlg = Make();
    bool stillOpen = false;
    RunModal(*dlg, [&] {
        test::Pump();
        dlg->Raise();
        dlg->FieldControl(1).SetFocus();
        test::Pump();
        wxUIActionSimulator sim;
        // Escape and Return go to field 1; whether the dialog is still shown is read inside the
        // loop and checked after it ends.
        sim.Char(WXK_ESCAPE);
        sim.Char(WXK_RETURN);
        test::Pump(40);
        stillOpen = dlg->IsShown();
    });
    EXPECT_TRUE(stillOpen);
}

TEST_F(MainDialog, TypedTextSurvivesARestart) {
    {
        auto dlg = Make();
        RunModal(*dlg, [&] {
            test::Pump();
            dlg->Raise();
            CMyComboBox& field10 = dlg->FieldControl(10);
            field10.SetFocus();
            ASSERT_TRUE(test::PumpUntil([&] { return field10.HasFocus() || wxWindow::FindFocus() != nullptr; }));
            wxUIActionSimulator sim;
            sim.Text("robot 7");
            ASSERT_TRUE(test::PumpUntil([&] { return field10.GetValue() == L"robot 7"; }));
            // A field's text joins its history only when focus leaves it, so the wait below is for
            // that entry.
            dlg->FieldControl(1).SetFocus();  // leaving the field records it
            ASSERT_TRUE(test::PumpUntil([&] { return !dlg->Console().Field(10).items.empty(); }));
        });
    }
    auto dlg = Make();
    RunModal(*dlg, [&] {
        test::Pump();
        EXPECT_EQ(dlg->FieldControl(10).GetValue(), L"robot 7");
        ASSERT_GE(dlg->FieldControl(10).GetCount(), 1u);
        EXPECT_EQ(dlg->FieldControl(10).GetString(0), L"robot 7");
        // Field 1 was never left with text, so it stays empty.
        EXPECT_EQ(dlg->FieldControl(1).GetValue(), L"");
    });
}

// No write bit: read-only even for root. Closing says, in a box and in German, that the histories are lost.
TEST_F(MainDialog, HistoriesThatCannotBeSavedAreToldAtClose) {
    ASSERT_TRUE(app.SetValue(L"Probe", L"1"));
    // With only the owner read bit set the user store cannot be written, so saving the histories
    // at close fails.
    std::filesystem::permissions(stores.UserStore(), std::filesystem::perms::owner_read);
    auto dlg = Make();
    test::BoxWatcher boxes;
    RunModal(*dlg, [&] {
        FieldHistory& field = dlg->Console().Field(1);
        // Leaving the field with text gives the histories something to save.
        field.LeaveField(L"robot 7");
    });
    // With no box shown the text is empty, so the finds below fail with a message instead of
    // reading past the end.
    const std::wstring shown = boxes.shown.empty() ? std::wstring() : boxes.shown.back();
    const std::wstring reason = vantel::FromUtf8(stores.UserStore()) + L": der Speicher ist schreibgesch\u00fctzt";
    EXPECT_NE(shown.find(L"nicht gespeichert"), std::wstring::npos) << shown;
    EXPECT_NE(shown.find(reason), std::wstring::npos) << shown;
    const Journal& journal = dlg->Console().GetJournal();
    ASSERT_GT(journal.Size(), 0u);
    // The last journal entry carries the same reason as the box.
    EXPECT_EQ(journal.At(journal.Size() - 1).text, std::wstring(kNotSavedNote) + L": " + reason);
}

}  // namespace
}  // namespace vantel

namespace vantel {
namespace {

// Counts the items of a menu and of its submenus, skipping separators, and collects each label
// into texts.
int CountItems(wxMenu* menu, std::vector<std::wstring>& texts) {
    int n = 0;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        if (item->IsSubMenu()) {
            n += CountItems(item->GetSubMenu(), texts);
        } else {
            texts.push_back(item->GetItemLabel().ToStdWstring());
            ++n;
        }
    }
    return n;
}

TEST_F(MainDialog, MenuBarHoldsEveryCommandAndRoutesIt) {
    auto dlg = Make();
    // The items come with the window's first turn of its loop.
    test::Pump(1);
    wxMenuBar* bar = dlg->GetMenuBar();
    std::vector<std::wstring> texts;
    int items = 0;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) items += CountItems(bar->GetMenu(i), texts);
    EXPECT_EQ(items, 137);

    // Every menu item is a catalogue command, and its toolkit id leads back to it.
    int mapped = 0;
    // Each Item row must map to a menu id and an item whose label is the text after the path's
    // last slash, e.g. "A/B" gives "B"; a path with no slash yields itself, as rfind's npos plus 1
    // is 0.
    for (const CommandRow& row : Catalogue()) {
        if (row.kind != RowKind::Item) continue;
        const int menuId = dlg->MenuIdOf(row.id);
        ASSERT_NE(menuId, wxID_NONE) << row.id;
        wxMenuItem* item = bar->FindItem(menuId);
        ASSERT_NE(item, nullptr) << row.id;
        const std::wstring_view text = row.path.substr(row.path.rfind(L'/') + 1);
        EXPECT_EQ(item->GetItemLabel().ToStdWstring(), std::wstring(text));
        ++mapped;
    }
    EXPECT_EQ(mapped, 137);
    // Not run modally, so the dialog is destroyed here.
    dlg->Destroy();
}

// A language switch that comes before the items (at once, from outside) leaves one set of
// them, in its language.
TEST_F(MainDialog, ARelabelBeforeTheItemsLeavesOneSetOfThem) {
    auto dlg = Make();
    // Switched before the first pump, so the relabel comes ahead of the items being added.
    dlg->SetLanguage(Language::English);
    test::Pump(1);
    wxMenuBar* bar = dlg->GetMenuBar();
    std::vector<std::wstring> texts;
    int items = 0;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) items += CountItems(bar->GetMenu(i), texts);
    const wxString variables = bar->GetMenuLabel(2);
    dlg->Destroy();
    (void)UseLanguage(Language::German, {});
    EXPECT_EQ(items, 137);
    EXPECT_EQ(variables, L"&Variables");
}

// The highlighted item's hint stands in the status line until its menu closes; buttons say
// what they send; after a command each field it read names the argument it fed.
TEST_F(MainDialog, CommandsSayWhatTheyRead) {
    auto dlg = Make();
    RunModal(*dlg, [&] {
        test::Pump();
        const int find = dlg->MenuIdOf(32873);
        // A synthetic highlight event shows the command's hint, which begins "Find", as a menu
        // would.
        wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, find);
        dlg->GetEventHandler()->ProcessEvent(highlight);
        const wxString shown = test::StatusShown(*dlg, 2);
        EXPECT_TRUE(shown.StartsWith(L"Find \u2014 1 handle \u00b7 2 text")) << shown;
        // Field 1 empties while a hint stands; after the menu closes it shows the pending count
        // again.
        EXPECT_EQ(test::StatusShown(*dlg, 1), L"") << "the hint has the whole line";
        wxMenuEvent closed(wxEVT_MENU_CLOSE, wxID_ANY);
        dlg->GetEventHandler()->ProcessEvent(closed);
        EXPECT_FALSE(test::StatusShown(*dlg, 2).StartsWith(L"Find")) << test::StatusShown(*dlg, 2);
        EXPECT_EQ(test::StatusShown(*dlg, 1), L"0 ausstehend");

        auto* autoButton = dynamic_cast<wxButton*>(dlg->FindWindow(1042));
        ASSERT_NE(autoButton, nullptr);
        ASSERT_NE(autoButton->GetToolTip(), nullptr);
        EXPECT_NE(autoButton->GetToolTip()->GetTip().Find(L"value = \"#AUT\""), wxNOT_FOUND);

        // Field 7 has no tooltip until a command has read it.
        EXPECT_EQ(dlg->FieldControl(7).GetToolTip(), nullptr);
        dlg->Console().Command(32873);
        ASSERT_NE(dlg->FieldControl(7).GetToolTip(), nullptr);
        EXPECT_EQ(dlg->FieldControl(7).GetToolTip()->GetTip(), L"Find: match case (%ld, ungleich 0 \u2192 1)");
        // A command that reads other fields leaves field 7's tip from the earlier command.
        dlg->Console().Command(32712);  // "Se&t" reads fields 1 and 2 only
        EXPECT_EQ(dlg->FieldControl(1).GetToolTip()->GetTip(), L"Set: variable (Text)");
        EXPECT_EQ(dlg->FieldControl(7).GetToolTip()->GetTip(), L"Find: match case (%ld, ungleich 0 \u2192 1)");
    });
}

// A value typed for another command is named in the status line, before the outcome, until
// the next command.
TEST_F(MainDialog, TheStatusLineNamesAFieldTypedForAnotherCommand) {
    auto dlg = Make();
    RunModal(*dlg, [&] {
        test::BoxWatcher boxes;
        const auto shown = [&] { return test::StatusShown(*dlg, 2); };
        dlg->FieldControl(1).ChangeValue(L"$OV_PRO");
        dlg->FieldControl(2).ChangeValue(L"50");
        // Set reads fields 1 and 2, so field 2 was last typed for Variablen/Set.
        dlg->Console().Command(32712);  // "Variablen" > "Set"
        dlg->FieldControl(1).ChangeValue(L"DEMO");
        // Select reads field 2 as its start line, so the status line names the value typed for
        // Set.
        dlg->Console().Command(32731);  // "Programm" > "Select"
        const wxString note = L"Feld 2 (start line) = 50, zuletzt für Variablen/Set eingegeben";
        EXPECT_TRUE(test::PumpUntil([&] { return shown().StartsWith(note); })) << shown();
        // The note lasts until the next command, even one that reads no field.
        dlg->Console().Command(32737);  // "Programm" > "Reset" reads no field
        EXPECT_TRUE(test::PumpUntil([&] { return !shown().Contains(L"Feld 2"); })) << shown();
    });
}

}  // namespace
}  // namespace vantel
