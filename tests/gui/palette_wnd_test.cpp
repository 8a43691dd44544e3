// The command palette on real windows: Ctrl+K, a few letters typed, Enter runs the command as
// its menu item does, journal and busy check included; not while a box is open. Keys go
// through the X server by xdotool.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "commands/palette.h"
#include "dialog/journal_wnd.h"
#include "dialog/message_box.h"
#include "dialog/modal_dialog.h"
#include "dialog/my_combo.h"
#include "dialog/palette_wnd.h"
#include "dialog/vantel_dlg.h"
#include "fakes.h"
#include "gui_util.h"
#include "temp_stores.h"
#include "x_input.h"

namespace vantel {
namespace {

constexpr int kGetCrc = 32913;
constexpr wchar_t kGetCrcPath[] = L"FileManager/Item/Get CRC";

class Palette : public ::testing::Test {
protected:
    Palette() {
        auto owned = std::make_unique<test::FakeLink>();
        link = owned.get();
        dlg = std::make_unique<CVantelDlg>(app, std::move(owned));
    }

    void RunModal(std::function<void()> body) { test::RunModal(*dlg, std::move(body)); }

    // Presses Ctrl+K and runs steps inside the palette's own loop once it is on the screen;
    // false when no palette opened.
    bool WithPalette(const std::function<void(CPaletteWnd&)>& steps) {
        bool ran = false;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            auto* palette = dynamic_cast<CPaletteWnd*>(CModalDialog::Innermost());
            if (ran || palette == nullptr || !palette->IsShownOnScreen()) return;
            timer.Stop();
            ran = true;
            palette->Raise();
            palette->QueryField()->SetFocus();
            EXPECT_TRUE(test::PumpUntil([&] { return palette->QueryField()->HasFocus(); }));
            steps(*palette);
            // A key that never arrives fails the test instead of leaving the palette open.
            if (palette->IsModal()) {
                ADD_FAILURE() << "the palette is still open";
                palette->EndModal(wxID_CANCEL);
            }
        });
        timer.Start(20);
        dlg->Raise();
        dlg->FieldControl(2).SetFocus();
        test::Pump();
        EXPECT_TRUE(test::XDoTool("key ctrl+k"));
        test::PumpUntil([&] { return ran && CModalDialog::OpenCount() == 0; });
        timer.Stop();
        return ran;
    }

    // The journal's entries of one kind for the command at path.
    std::vector<JournalEntry> Entries(JournalKind kind, std::wstring_view path) const {
        std::vector<JournalEntry> found;
        const Journal& journal = dlg->Console().GetJournal();
        for (std::size_t i = 0; i < journal.Size(); ++i) {
            if (journal.At(i).kind == kind && journal.At(i).path == path) found.push_back(journal.At(i));
        }
        return found;
    }

    test::TempStores stores;
    CRegPair app{L"Plexa.Vantel", false};
    test::FakeLink* link = nullptr;
    std::unique_ptr<CVantelDlg> dlg;
};

TEST_F(Palette, CrcTypedAndEnterRunGetCrcAsItsMenuItemDoesAndItComesFirstNextTime) {
    RunModal([&] {
        dlg->FieldControl(1).SetValue(L"/R1/DEMO.SRC");
        ASSERT_TRUE(WithPalette([&](CPaletteWnd& palette) {
            ASSERT_TRUE(test::XDoTool("type crc"));
            ASSERT_TRUE(test::PumpUntil([&] { return palette.QueryField()->GetValue() == L"crc"; }));
            ASSERT_GE(static_cast<int>(palette.Rows()), 1);
            EXPECT_EQ(palette.CellText(0, 0), L"FileManager > Item > Get CRC");
            ASSERT_TRUE(test::XDoTool("key Return"));
            EXPECT_TRUE(test::PumpUntil([&] { return !palette.IsModal(); }));
        }));
        ASSERT_TRUE(test::PumpUntil([&] { return !Entries(JournalKind::Command, kGetCrcPath).empty(); }));
        ASSERT_EQ(link->Count(link::CallId::ItemGetCRC), 1u);
        EXPECT_EQ(link->CallsTo(link::CallId::ItemGetCRC)[0].Str(0), L"/R1/DEMO.SRC");
        EXPECT_EQ(LoadPaletteRecent(app), std::vector<int>{kGetCrc});

        // Its job has not answered: chosen again (first now, with nothing typed), it is refused
        // as busy, as from the menu.
        test::BoxWatcher boxes;
        ASSERT_TRUE(WithPalette([&](CPaletteWnd& palette) {
            ASSERT_GE(static_cast<int>(palette.Rows()), 1);
            EXPECT_EQ(palette.CellText(0, 0), L"FileManager > Item > Get CRC");
            ASSERT_TRUE(test::XDoTool("key Return"));
            EXPECT_TRUE(test::PumpUntil([&] { return !palette.IsModal(); }));
        }));
        EXPECT_TRUE(test::PumpUntil([&] { return !Entries(JournalKind::Busy, kGetCrcPath).empty(); }));
        EXPECT_EQ(Entries(JournalKind::Command, kGetCrcPath).size(), 2u);
        EXPECT_EQ(link->Count(link::CallId::ItemGetCRC), 1u);
        EXPECT_TRUE(test::PumpUntil([&] { return boxes.shown.size() == 1; }));
    });
}

TEST_F(Palette, ACommandChosenFromTheMenuComesFirstInThePaletteAndInTheNextSession) {
    RunModal([&] {
        wxCommandEvent show(wxEVT_MENU, dlg->MenuIdOf(32711));  // "&Variablen/S&how"
        dlg->ProcessWindowEvent(show);
        ASSERT_EQ(Entries(JournalKind::Command, L"Variablen/Show").size(), 1u);
        ASSERT_TRUE(WithPalette([&](CPaletteWnd& palette) {
            EXPECT_EQ(palette.CellText(0, 0), L"Variablen > Show");
            ASSERT_TRUE(test::XDoTool("key Escape"));
            EXPECT_TRUE(test::PumpUntil([&] { return !palette.IsModal(); }));
        }));
        dlg->OnSysCommand(CVantelDlg::kScClose);
    });
    EXPECT_EQ(LoadPaletteRecent(app), std::vector<int>{32711});
}

// As the menu, the palette is not there while a box holds the main window; Ctrl+J still is.
TEST_F(Palette, CtrlKOpensNothingWhileABoxIsOpen) {
    // A palette that opens anyway fails the test instead of holding it in its loop.
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        if (auto* palette = dynamic_cast<CPaletteWnd*>(CModalDialog::Innermost())) {
            ADD_FAILURE() << "a palette opened over the box";
            palette->EndModal(wxID_CANCEL);
        }
    });
    guard.Start(20);
    RunModal([&] {
        bool checked = false;
        dlg->CallAfter([&] {
            auto* box = dynamic_cast<CMessageBox*>(CModalDialog::Innermost());
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(test::PumpUntil([&] { return box->IsShownOnScreen(); }));
            box->Raise();
            box->OkButton()->SetFocus();
            ASSERT_TRUE(test::PumpUntil([&] { return box->OkButton()->HasFocus(); }));
            // Keys arrive in order: once the journal is there, Ctrl+K has been handled.
            ASSERT_TRUE(test::XDoTool("key ctrl+k ctrl+j"));
            EXPECT_TRUE(test::PumpUntil([&] { return dlg->JournalWindow() != nullptr; }));
            EXPECT_EQ(CModalDialog::OpenCount(), 1);
            EXPECT_EQ(CModalDialog::Innermost(), box);
            checked = true;
            box->EndModal(wxID_OK);
        });
        dlg->MessageBox(L"Ätschi Bätsch:\r\nFehler!");
        EXPECT_TRUE(checked);
    });
}

}  // namespace
}  // namespace vantel
