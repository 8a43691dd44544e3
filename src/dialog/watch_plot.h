// The watch window's plot: the chosen series over one shared time axis, numbers as a line
// through each pixel column's smallest and largest value, states as bands, marks (commands,
// messages) on the time axis. It follows the newest sample until the user drags or zooms.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "jobs/series.h"
#include "platform/outcome.h"

class wxDC;

namespace vantel {

class CWatchPlot : public wxWindow {
public:
    explicit CWatchPlot(wxWindow* parent, wxWindowID id = wxID_ANY);

    // Drawn in this order; each series keeps the colour of its place. They must outlive
    // the plot or be replaced first.
    void SetSeries(std::vector<const Series*> series);
    // May be null. Kept in time order by their owner.
    void SetMarks(const std::deque<Mark>* marks);
    // New samples arrived: repaints kRepaintMs later, once for all that come in meanwhile.
    void DataChanged();

    // The right edge shows the newest sample again.
    void Follow();
    bool Following() const { return m_follow; }
    // How much time the axis shows; the right edge stays where it is.
    void SetSpanMs(std::int64_t spanMs);
    std::int64_t SpanMs() const { return m_spanMs; }

    // The current view, at the window's size.
    Outcome SavePng(const std::string& path) const;
    // The whole plot, without the hover label.
    void Render(wxDC& dc, const wxSize& size) const;

    static wxColour SeriesColour(std::size_t index);

    static constexpr int kRepaintMs = 30;
    static constexpr std::int64_t kDefaultSpanMs = 60'000;
    static constexpr std::int64_t kMinSpanMs = 20;
    static constexpr std::int64_t kMaxSpanMs = 31LL * 24 * 3600 * 1000;

private:
    // Where the last drawing put things, for the mouse.
    struct Frame {
        wxRect plot;     // the data area, time axis along its bottom
        wxRect numbers;  // its part with the value axis
        std::vector<wxRect> lanes;  // a band lane per series (empty rect: the series has none)
        std::int64_t fromMs = 0, toMs = 1;
        double lo = 0, hi = 1;
        // The pixel column of a time (floor, as Series::Decimate counts), the row of a value.
        int X(std::int64_t timeMs) const;
        int Y(double value) const;
    };

    void Draw(wxDC& dc, const wxSize& size, Frame& frame) const;
    void DrawHover(wxDC& dc) const;
    void TimeRange(std::int64_t& fromMs, std::int64_t& toMs) const;
    std::int64_t Newest() const;
    std::int64_t TimeAt(int x) const;
    void Invalidate();
    void ShowFrom(std::int64_t toMs);

    void OnPaint(wxPaintEvent& e);
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnWheel(wxMouseEvent& e);
    void OnLeave(wxMouseEvent& e);

    std::vector<const Series*> m_series;
    const std::deque<Mark>* m_marks = nullptr;
    bool m_follow = true;
    std::int64_t m_spanMs = kDefaultSpanMs;
    std::int64_t m_toMs = 0;  // the right edge (exclusive) while not following

    bool m_dragging = false;
    int m_dragX = 0;
    std::int64_t m_dragToMs = 0;
    bool m_hovering = false;
    wxPoint m_hover;

    wxTimer m_repaintTimer;
    wxBitmap m_cache;  // the plot as last drawn; the hover label goes over it
    bool m_cacheValid = false;
    Frame m_frame;
};

}  // namespace vantel
