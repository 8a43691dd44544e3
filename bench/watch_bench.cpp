// The watch window's data and plot: samples per second through a series at its bound, with
// a redraw's decimation to 1000 columns every 10,000 samples (goal: at least 1,000,000
// samples/s); and one drawing of 6 series of 1,000,000 samples each into a 1000x400 bitmap
// (goal: at most 16 ms). The drawing needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "dialog/watch_plot.h"
#include "jobs/series.h"

namespace {

using vantel::Series;

constexpr std::size_t kSamples = 1'000'000;
constexpr int kChunk = 10'000;
constexpr std::int64_t kStart = 1'700'000'000'000;

// A drifting sine with noise, one sample a millisecond, as a polled axis would give.
void Fill(Series& s, std::size_t n, std::int64_t& t, std::mt19937& rng, double phase) {
    std::normal_distribution<double> noise(0, 0.05);
    for (std::size_t i = 0; i < n; ++i, ++t) s.Append(t, std::sin(static_cast<double>(t) * 1e-4 + phase) + noise(rng));
}

void AppendAndDecimate(benchmark::State& state) {
    Series s(L"A1");
    std::mt19937 rng(1);
    std::int64_t t = kStart;
    Fill(s, kSamples, t, rng, 0);  // at the bound, so every append also drops one
    std::size_t columnsSeen = 0;
    for (auto _ : state) {
        for (int i = 0; i < kChunk; ++i, ++t) s.Append(t, static_cast<double>(i % 977));
        const std::vector<vantel::Column> columns = s.Decimate(s.At(0).timeMs, t, 1000);
        for (const vantel::Column& c : columns) columnsSeen += c.any ? 1 : 0;
    }
    if (columnsSeen == 0) state.SkipWithError("the decimation found no samples");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kChunk);
}

void Render6x1M(benchmark::State& state) {
    std::vector<std::unique_ptr<Series>> series;
    std::vector<const Series*> shown;
    std::mt19937 rng(2);
    for (int i = 0; i < 6; ++i) {
        series.push_back(std::make_unique<Series>(L"$AXIS_ACT.A" + std::to_wstring(i + 1)));
        std::int64_t t = kStart;
        Fill(*series.back(), kSamples, t, rng, i);
        shown.push_back(series.back().get());
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"Beobachten");
    auto* plot = new vantel::CWatchPlot(frame);
    const wxSize size(1000, 400);
    plot->SetClientSize(size);
    plot->SetSeries(shown);
    plot->SetSpanMs(static_cast<std::int64_t>(kSamples));  // every sample in view
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        for (auto _ : state) plot->Render(dc, size);
    }
    // Something in the first series' colour, or the drawing measured was not the plot's.
    const wxImage image = bitmap.ConvertToImage();
    const wxColour colour = vantel::CWatchPlot::SeriesColour(0);
    long inColour = 0;
    for (int y = 0; y < size.y; ++y) {
        for (int x = size.x / 4; x < size.x; ++x) {
            inColour += image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
                        image.GetBlue(x, y) == colour.Blue();
        }
    }
    if (inColour < size.x / 2) state.SkipWithError("the plot drew no line of the first series");
    state.counters["samples"] = static_cast<double>(6 * kSamples);
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("Series/AppendAndDecimate", AppendAndDecimate)->Unit(benchmark::kMillisecond);
    wxApp::SetInstance(new wxApp());
    const bool display = wxEntryStart(argc, argv);
    if (display) {
        benchmark::RegisterBenchmark("WatchPlot/Render6x1M", Render6x1M)->UseRealTime()->Unit(benchmark::kMillisecond);
    } else {
        std::fprintf(stderr, "no display: the plot's benchmark is left out (use xvfb-run)\n");
    }
    benchmark::RunSpecifiedBenchmarks();
    if (display) wxEntryCleanup();
    benchmark::Shutdown();
    return 0;
}
