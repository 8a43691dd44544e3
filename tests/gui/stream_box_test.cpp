// Stream boxes under a flood of readings: the main window stays usable, one box per source
// counts them in place, a box the user closed waits before it opens again, and a source can
// go to the watch instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "dialog/message_box.h"
#include "dialog/modal_dialog.h"
#include "dialog/my_combo.h"
#include "dialog/stream_box.h"
#include "dialog/vantel_dlg.h"
#include "gui_util.h"
#include "platform/registry.h"
#include "sim/embedded.h"
#include "temp_stores.h"
#include "x_input.h"

namespace vantel {
namespace {

constexpr int kTrue = 1046, kFalse = 1047;  // the panel buttons of $MOUSE_ACT

bool ClickOn(const wxWindow& w) {
    const wxRect r = w.GetScreenRect();
    return test::ClickAt({r.x + r.width / 2, r.y + r.height / 2});
}

std::wstring LabelOf(const CStreamBox& box) { return box.CountLabel()->GetLabel().ToStdWstring(); }

// Lets the toolkit run for ms, whatever happens meanwhile.
void PumpFor(std::chrono::milliseconds ms) {
    const auto end = std::chrono::steady_clock::now() + ms;
    while (std::chrono::steady_clock::now() < end) test::Pump(1);
}

// The most message boxes whose text starts with prefix that were on screen at once, modal or
// not, sampled in whatever loop runs.
class MostOnScreen {
public:
    explicit MostOnScreen(std::wstring prefix) : m_prefix(std::move(prefix)) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Sample(); });
        m_timer.Start(10);
    }
    int most = 0;

private:
    void Sample() {
        int n = 0;
        for (wxWindow* w : wxTopLevelWindows) {
            auto* box = dynamic_cast<CMessageBox*>(w);
            if (box != nullptr && box->IsShown() && box->Text()->GetValue().StartsWith(m_prefix)) ++n;
        }
        most = std::max(most, n);
    }
    std::wstring m_prefix;
    wxTimer m_timer;
};

class StreamBoxTest : public ::testing::Test {
protected:
    // The simulated controller's mouse makes up a reading every mouseMs while it is on.
    void Make(int mouseMs) {
        sim::SimConfig config = sim::ConfigFromEnvironment();
        config.latency = std::chrono::milliseconds(0);
        config.mousePeriod = std::chrono::milliseconds(mouseMs);
        dlg = std::make_unique<CVantelDlg>(app, link::MakeSimLink(config));
    }
    void RunModal(std::function<void()> body) { test::RunModal(*dlg, std::move(body), true); }

    CStreamBox* Box(const std::wstring& source) const { return dlg->Streams().Box(source); }
    const Journal& Entries() const { return dlg->Console().GetJournal(); }
    bool Called(const std::string& call) const {
        for (std::size_t i = Entries().Size(); i-- > 0;) {
            if (Entries().At(i).call.starts_with(call)) return true;
        }
        return false;
    }
    // The journal's 6D readings after seq: how many, and how many a box showed.
    struct Readings {
        std::uint64_t all = 0, shown = 0;
    };
    Readings MouseReadingsAfter(std::uint64_t seq) const {
        Readings r;
        for (std::size_t i = 0; i < Entries().Size(); ++i) {
            const JournalEntry& e = Entries().At(i);
            if (e.seq <= seq || e.kind != JournalKind::Box || !e.text.starts_with(L"6DMouse")) continue;
            ++r.all;
            if (e.shown) ++r.shown;
        }
        return r;
    }

    test::TempStores stores;
    CRegPair app{L"Plexa.Vantel", false};
    std::unique_ptr<CVantelDlg> dlg;
};

// The fault this closes: a mouse streaming every millisecond stacked modal boxes until the
// window took no input, so "FALSE" could never be pressed.
TEST_F(StreamBoxTest, AMouseStreamingEveryMillisecondLeavesTheMainWindowUsable) {
    Make(1);
    MostOnScreen mouseBoxes(L"6DMouse");
    // A user presses Enter once the result's box is up and the mouse's box has opened beside
    // it. The boxes' own loops run this.
    bool pressed = false;
    wxTimer enter;
    enter.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* box = dynamic_cast<CMessageBox*>(CModalDialog::Innermost());
        if (pressed || box == nullptr || !box->IsShownOnScreen() || box->Text()->GetValue() != L"Set Var o.k.") return;
        if (Box(L"6D") != nullptr) pressed = test::XDoTool("key Return");
    });
    enter.Start(20);
    // Where the window stays locked, the user gives up and closes it; the test fails.
    wxTimer giveUp;
    giveUp.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ADD_FAILURE() << "the main window took no input";
        dlg->Close();
    });
    giveUp.StartOnce(60'000);
    RunModal([&] {
        ASSERT_TRUE(ClickOn(*dlg->FindWindow(kTrue)));
        ASSERT_TRUE(test::PumpUntil([&] { return pressed && CModalDialog::OpenCount() == 0; }));

        PumpFor(std::chrono::seconds(3));
        test::BoxWatcher results;  // the next "Set Var o.k."
        ASSERT_TRUE(ClickOn(*dlg->FindWindow(kFalse)));
        ASSERT_TRUE(test::PumpUntil([&] { return Called(R"(SetVar("$MOUSE_ACT", "FALSE"))"); }));

        CStreamBox* box = Box(L"6D");
        ASSERT_NE(box, nullptr);
        EXPECT_GT(box->Readings(), 1u);
        EXPECT_TRUE(test::PumpUntil([&] { return LabelOf(*box) == ReadingsText(box->Readings()); })) << LabelOf(*box);
    });
    giveUp.Stop();
    EXPECT_EQ(mouseBoxes.most, 1);
}

TEST_F(StreamBoxTest, AClosedBoxWaitsTwoSecondsAndNurNochBeobachtenHandsItsSourceToTheWatch) {
    Make(20);
    std::int64_t now = 0;
    dlg->Streams().nowMs = [&now] { return now; };
    std::vector<std::wstring> handed;
    dlg->onWatchInstead = [&handed](const std::wstring& source) { handed.push_back(source); };
    test::BoxWatcher results;  // "Set Var o.k."
    RunModal([&] {
        ASSERT_TRUE(dlg->Console().Command(kTrue));
        ASSERT_TRUE(test::PumpUntil([&] { return Box(L"6D") != nullptr && Box(L"6D")->IsShownOnScreen(); }));
        ASSERT_TRUE(ClickOn(*Box(L"6D")->OkButton()));
        ASSERT_TRUE(test::PumpUntil([&] { return Box(L"6D") == nullptr; }));

        // Within the two seconds after the close, readings are counted, not shown.
        const std::uint64_t closed = Entries().LastSeq();
        ASSERT_TRUE(test::PumpUntil([&] { return MouseReadingsAfter(closed).all >= 3; }));
        EXPECT_EQ(MouseReadingsAfter(closed).shown, 0u);
        EXPECT_EQ(Box(L"6D"), nullptr);

        // Readings keep coming: only those after the two seconds are shown.
        const std::uint64_t moved = Entries().LastSeq();
        now += StreamBoxes::kReopenMs;
        ASSERT_TRUE(test::PumpUntil([&] { return Box(L"6D") != nullptr; }));
        EXPECT_GE(MouseReadingsAfter(moved).shown, 1u);
        EXPECT_EQ(MouseReadingsAfter(closed).shown, MouseReadingsAfter(moved).shown);
        // The box counts every reading of the source, those it did not show included.
        EXPECT_EQ(Box(L"6D")->Readings(), MouseReadingsAfter(0).all);

        CStreamBox& box = *Box(L"6D");
        ASSERT_NE(box.WatchButton(), nullptr);
        ASSERT_TRUE(test::PumpUntil([&] { return box.IsShownOnScreen(); }));
        ASSERT_TRUE(ClickOn(*box.WatchButton()));
        ASSERT_TRUE(test::PumpUntil([&] { return Box(L"6D") == nullptr; }));
        EXPECT_TRUE(dlg->Console().WatchedInstead(L"6D"));
        EXPECT_NE(dlg->Console().GetWatch().Find(L"6D"), nullptr);
        EXPECT_EQ(handed, std::vector<std::wstring>{L"6D"});

        // However long after the close: the watch has the readings, no box opens.
        now += 10 * StreamBoxes::kReopenMs;
        const std::uint64_t watched = Entries().LastSeq();
        ASSERT_TRUE(test::PumpUntil([&] { return MouseReadingsAfter(watched).all >= 3; }));
        EXPECT_EQ(MouseReadingsAfter(watched).shown, 0u);
        EXPECT_EQ(Box(L"6D"), nullptr);
    });
}

TEST_F(StreamBoxTest, ABoxCountsInPlaceBesideTheWindowLeavesTheKeyboardAndClosesWithIt) {
    Make(0);
    RunModal([&] {
        ASSERT_TRUE(ClickOn(dlg->FieldControl(1)));
        ASSERT_TRUE(test::PumpUntil([&] { return dlg->FieldControl(1).HasFocus(); }));

        EXPECT_TRUE(dlg->ShowStream(L"$OV_PRO", L"50"));
        CStreamBox* box = Box(L"$OV_PRO");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(LabelOf(*box), L"1 Meldung");
        EXPECT_NE(box->WatchButton(), nullptr);
        for (int k = 2; k <= 1434; ++k) dlg->ShowStream(L"$OV_PRO", std::to_wstring(k));
        EXPECT_EQ(Box(L"$OV_PRO"), box);
        EXPECT_TRUE(test::PumpUntil([&] { return LabelOf(*box) == L"1.434 Meldungen"; })) << LabelOf(*box);
        EXPECT_EQ(box->Text()->GetValue(), L"1434");
        EXPECT_FALSE(box->GetScreenRect().Intersects(dlg->GetScreenRect()));
        EXPECT_TRUE(dlg->FieldControl(1).HasFocus());

        // Given the keyboard, Escape closes it, and the keyboard goes back to the window.
        ASSERT_TRUE(test::XDoTool("search --sync --onlyvisible --name '^Vantel$' windowfocus --sync"));
        ASSERT_TRUE(test::PumpUntil([&] { return box->IsActive(); }));
        ASSERT_TRUE(test::XDoTool("key Escape"));
        ASSERT_TRUE(test::PumpUntil([&] { return Box(L"$OV_PRO") == nullptr; }));
        EXPECT_TRUE(test::PumpUntil([&] { return dlg->IsActive(); }));

        // A command's own stream is not a variable the watch could follow.
        EXPECT_TRUE(dlg->ShowStream(L"FileManager/Notify/Volume", L"NotifyVolume: 1"));
        ASSERT_NE(Box(L"FileManager/Notify/Volume"), nullptr);
        EXPECT_EQ(Box(L"FileManager/Notify/Volume")->WatchButton(), nullptr);
        EXPECT_FALSE(dlg->Console().WatchInstead(L"FileManager/Notify/Volume"));
    });
    for (wxWindow* w : wxTopLevelWindows) {
        EXPECT_FALSE(dynamic_cast<CStreamBox*>(w) != nullptr && w->IsShown()) << "a stream box outlived the console";
    }
}

}  // namespace
}  // namespace vantel
