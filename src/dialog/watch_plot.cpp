/*
 * Plots watched series against time, drawing the view into a cached bitmap and, between changes,
 * painting only the hover label over it. In follow mode the right edge tracks the newest sample; a
 * drag or a wheel turn calls ShowFrom, which leaves follow mode with a fixed end m_toMs, and a
 * double click follows again. Invalidate marks the cache stale, and DataChanged gathers bursts of
 * samples into one repaint. Draw records the last view's geometry in m_frame, from which TimeAt
 * and the mouse handlers turn pixels into times.
 */
#include "dialog/watch_plot.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/log.h>

namespace vantel {

CWatchPlot::CWatchPlot(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE),
      m_repaintTimer(this) {
    // Every pixel is painted each time, from the cached drawing: no background erase to flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(FromDIP(wxSize(240, 140)));
    Bind(wxEVT_PAINT, &CWatchPlot::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Invalidate();
        e.Skip();
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Invalidate(); }, m_repaintTimer.GetId());
    Bind(wxEVT_LEFT_DOWN, &CWatchPlot::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CWatchPlot::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { Follow(); });
    Bind(wxEVT_MOTION, &CWatchPlot::OnMotion, this);
    Bind(wxEVT_MOUSEWHEEL, &CWatchPlot::OnWheel, this);
    Bind(wxEVT_LEAVE_WINDOW, &CWatchPlot::OnLeave, this);
    // A lost capture ends the drag, so later motion does not pan.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_dragging = false; });
}

void CWatchPlot::SetSeries(std::vector<const Series*> series) {
    // Only pointers are held: every series must stay alive while the plot can draw or read it.
    m_series = std::move(series);
    Invalidate();
}

void CWatchPlot::SetMarks(const std::deque<Mark>* marks) {
    m_marks = marks;
    Invalidate();
}

// A flood of samples redraws once per interval, not once per sample.
void CWatchPlot::DataChanged() {
    // While the timer runs no restart happens, so the repaint comes kRepaintMs after the first
    // change of a burst.
    if (!m_repaintTimer.IsRunning()) m_repaintTimer.StartOnce(kRepaintMs);
}

void CWatchPlot::Follow() {
    m_follow = true;
    Invalidate();
}

void CWatchPlot::SetSpanMs(std::int64_t spanMs) {
    m_spanMs = std::clamp(spanMs, kMinSpanMs, kMaxSpanMs);
    Invalidate();
}

void CWatchPlot::Invalidate() {
    m_cacheValid = false;
    Refresh(false);
}

std::int64_t CWatchPlot::Newest() const {
    std::optional<std::int64_t> newest;
    for (const Series* s : m_series) {
        // The latest of the series' last samples; empty series are skipped.
        if (s->Size() > 0) newest = std::max(newest.value_or(s->At(s->Size() - 1).timeMs), s->At(s->Size() - 1).timeMs);
    }
    if (!newest && m_marks != nullptr && !m_marks->empty()) newest = m_marks->back().timeMs;
    if (newest) return *newest;
    using namespace std::chrono;
    // With no samples and no marks, the view ends at the wall clock's now.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void CWatchPlot::TimeRange(std::int64_t& fromMs, std::int64_t& toMs) const {
    // One past the newest sample, so that sample falls inside the range.
    toMs = m_follow ? Newest() + 1 : m_toMs;
    fromMs = toMs - m_spanMs;
    if (!m_follow) return;
    // A watch younger than the span fills the width as it grows, instead of a sliver at the right.
    std::optional<std::int64_t> oldest;
    for (const Series* s : m_series) {
        if (s->Size() > 0) oldest = std::min(oldest.value_or(s->At(0).timeMs), s->At(0).timeMs);
    }
    if (oldest && *oldest > fromMs) {
        constexpr std::int64_t kLeastSpanMs = 5000;
        const std::int64_t age = toMs - *oldest;
        // For toMs 100000, span 60000 and oldest 90000: age 10000, so fromMs is 89500, a 5% margin
        // left of the oldest sample. For oldest 99000 the bound toMs - 5000 wins: fromMs is 95000,
        // never less than 5 s wide.
        fromMs = std::max(fromMs, std::min(toMs - kLeastSpanMs, *oldest - age / 20));
    }
}

std::int64_t CWatchPlot::TimeAt(int x) const {
    const Frame& f = m_frame;
    // The + 0.5 takes the pixel's centre; the width of at least 1 keeps an empty plot from
    // dividing by zero.
    const double at = (x - f.plot.x + 0.5) / std::max(f.plot.width, 1);
    return f.fromMs + std::llround(at * static_cast<double>(f.toMs - f.fromMs));
}

void CWatchPlot::ShowFrom(std::int64_t toMs) {
    m_follow = false;
    m_toMs = toMs;
    Invalidate();
}

void CWatchPlot::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0) return;
    // Hovering only moves the label: the plot under it is drawn once per change of view or data.
    if (!m_cacheValid || !m_cache.IsOk() || m_cache.GetSize() != size) {
        if (!m_cache.IsOk() || m_cache.GetSize() != size) m_cache.Create(size);
        wxMemoryDC mem(m_cache);
        // Draw also fills m_frame, which TimeAt, dragging and the wheel read.
        Draw(mem, size, m_frame);
        m_cacheValid = true;
    }
    dc.DrawBitmap(m_cache, 0, 0);
    DrawHover(dc);
}

void CWatchPlot::Render(wxDC& dc, const wxSize& size) const {
    // A local Frame, so an export leaves the on-screen geometry in m_frame untouched.
    Frame frame;
    Draw(dc, size, frame);
}

Outcome CWatchPlot::SavePng(const std::string& path) const {
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0) return Outcome::Failed("die Grafik hat keine Größe");
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        Render(dc, size);
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    wxLogNull quiet;  // the caller says what went wrong, not a log box
    // Cleared so only an error from this save is named.
    errno = 0;
    if (!bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) {
        return Outcome::Failed(path + ": " + (errno != 0 ? std::strerror(errno) : "das Bild konnte nicht geschrieben werden"));
    }
    return {};
}

void CWatchPlot::OnLeftDown(wxMouseEvent& e) {
    std::int64_t from = 0;
    // The drag is anchored at the range's end at the moment of the press.
    TimeRange(from, m_dragToMs);
    m_dragX = e.GetX();
    m_dragging = true;
    if (!HasCapture()) CaptureMouse();
}

void CWatchPlot::OnLeftUp(wxMouseEvent&) {
    if (HasCapture()) ReleaseMouse();
    m_dragging = false;
    Refresh(false);
}

void CWatchPlot::OnMotion(wxMouseEvent& e) {
    m_hover = e.GetPosition();
    m_hovering = true;
    if (m_dragging && e.LeftIsDown()) {
        // A click that does not move leaves following alone.
        const int dx = e.GetX() - m_dragX;
        if (dx == 0 && m_follow) return;
        // For a span of 60000 ms over 600 pixels, 100 ms per pixel: dragging 30 pixels right moves
        // the end 3000 ms earlier.
        const double msPerPixel = static_cast<double>(m_spanMs) / std::max(m_frame.plot.width, 1);
        ShowFrom(m_dragToMs - std::llround(dx * msPerPixel));
        return;
    }
    // Motion with the button up ends any drag whose release was missed.
    m_dragging = false;
    Refresh(false);
}

void CWatchPlot::OnWheel(wxMouseEvent& e) {
    // Notches can be fractional on fine-grained wheels; zero rotation does nothing.
    const double notches = static_cast<double>(e.GetWheelRotation()) / std::max(e.GetWheelDelta(), 1);
    if (notches == 0) return;
    std::int64_t from = 0, to = 0;
    TimeRange(from, to);
    if (e.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL) {
        // Horizontally one notch shifts the end by a tenth of the span.
        ShowFrom(to + std::llround(notches * static_cast<double>(m_spanMs) / 10));
        return;
    }
    // The time under the pointer stays under it.
    const wxRect plot = m_frame.plot.IsEmpty() ? wxRect(GetClientSize()) : m_frame.plot;
    const double at = std::clamp((e.GetX() - plot.x + 0.5) / std::max(plot.width, 1), 0.0, 1.0);
    const double pointer = static_cast<double>(from) + at * static_cast<double>(m_spanMs);
    // Each notch scales the span by 0.8: one up turns 60000 into 48000, one down into 75000,
    // within the span limits.
    const auto span = std::clamp<std::int64_t>(std::llround(static_cast<double>(m_spanMs) * std::pow(0.8, notches)),
                                               kMinSpanMs, kMaxSpanMs);
    m_spanMs = span;
    // The new end puts the pointer's time at the same fraction across the plot as before.
    ShowFrom(std::llround(pointer + (1 - at) * static_cast<double>(span)));
}

void CWatchPlot::OnLeave(wxMouseEvent&) {
    // During a drag the pointer may leave the window while captured; the hover stays.
    if (m_dragging) return;
    m_hovering = false;
    Refresh(false);
}

}  // namespace vantel
