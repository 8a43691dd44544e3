// The watch plot's wiring: what SavePng writes is the plot drawn in each series' colour at
// its values' place, and the mouse wheel ends following.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <wx/frame.h>
#include <wx/image.h>

#include "dialog/watch_plot.h"

namespace vantel {
namespace {

constexpr std::int64_t kStart = 1'700'000'000'000;

struct PlotWindow {
    PlotWindow() : frame(new wxFrame(nullptr, wxID_ANY, L"Beobachten")), plot(new CWatchPlot(frame)) {
        plot->SetClientSize(600, 300);
    }
    ~PlotWindow() { frame->Destroy(); }
    wxFrame* frame;
    CWatchPlot* plot;
};

// The rows of the pixels exactly in colour within columns [x0, x1): the lowest one, or -1.
int LowestRow(const wxImage& image, const wxColour& colour, int x0, int x1) {
    int lowest = -1;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = x0; x < x1; ++x) {
            if (image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
                image.GetBlue(x, y) == colour.Blue()) {
                lowest = y;
            }
        }
    }
    return lowest;
}

TEST(WatchPlotTest, SavedPngShowsEachSeriesInItsColourAtItsValues) {
    Series axis(L"$AXIS_ACT.A1"), mode(L"$MODE_OP");
    for (int k = 0; k <= 600; ++k) axis.Append(kStart + k * 100, k < 300 ? 0 : 10);
    mode.AppendState(kStart, L"#T1");
    mode.AppendState(kStart + 30'000, L"#AUT");
    PlotWindow w;
    w.plot->SetSeries({&axis, &mode});

    const std::string path = (std::filesystem::temp_directory_path() / "vantel_watch_plot_test.png").string();
    const Outcome saved = w.plot->SavePng(path);
    ASSERT_TRUE(saved) << saved.Why();
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    ASSERT_TRUE(image.LoadFile(path, wxBITMAP_TYPE_PNG));
    std::remove(path.c_str());
    ASSERT_EQ(image.GetSize(), wxSize(600, 300));

    // Following, the view ends at the newest sample: 0 on the left, 10 on the right, higher up.
    const int left = LowestRow(image, CWatchPlot::SeriesColour(0), 150, 250);
    const int right = LowestRow(image, CWatchPlot::SeriesColour(0), 450, 550);
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    EXPECT_GT(left - right, 300 / 4);
    // The state series' band lies below the numbers.
    EXPECT_GT(LowestRow(image, CWatchPlot::SeriesColour(1), 150, 550), left);

    const Outcome nowhere = w.plot->SavePng("/nonexistent-dir/plot.png");
    EXPECT_FALSE(nowhere);
    EXPECT_NE(nowhere.Why().find("/nonexistent-dir/plot.png"), std::string::npos) << nowhere.Why();
}

TEST(WatchPlotTest, WheelZoomsAndEndsFollowingUntilFollow) {
    Series axis(L"$AXIS_ACT.A1");
    for (int k = 0; k <= 600; ++k) axis.Append(kStart + k * 100, k);
    PlotWindow w;
    w.plot->SetSeries({&axis});
    ASSERT_TRUE(w.plot->Following());

    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetEventObject(w.plot);
    wheel.SetPosition(wxPoint(300, 150));
    wheel.m_wheelRotation = 120;
    wheel.m_wheelDelta = 120;
    w.plot->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_FALSE(w.plot->Following());
    EXPECT_LT(w.plot->SpanMs(), CWatchPlot::kDefaultSpanMs);

    w.plot->Follow();
    EXPECT_TRUE(w.plot->Following());
}

}  // namespace
}  // namespace vantel
