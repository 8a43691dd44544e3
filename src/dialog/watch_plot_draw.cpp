// The drawing of the watch plot: legend, axes, lines, bands, marks, and the hover label.
#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <iterator>
#include <optional>
#include <vector>

#include <wx/dc.h>
#include <wx/rawbmp.h>

#include "platform/translate.h"
#include "dialog/watch_plot.h"

namespace vantel {
namespace {

// Told apart also with the common colour-vision deficiencies; yellow is left out, it
// vanishes on white.
constexpr unsigned char kPalette[][3] = {
    {0x00, 0x72, 0xB2}, {0xD5, 0x5E, 0x00}, {0x00, 0x9E, 0x73}, {0xCC, 0x79, 0xA7},
    {0xE6, 0x9F, 0x00}, {0x56, 0xB4, 0xE9}, {0x00, 0x00, 0x00},
};

wxColour Grey(unsigned char v) { return wxColour(v, v, v); }
// Grey levels for text, grid, axis frame, empty band lanes and mark strokes; a higher value is
// lighter.
constexpr unsigned char kText = 0x30, kGrid = 0xE6, kAxis = 0x99, kLane = 0xF5, kMark = 0x44;

// Time steps of the axis, each a whole part of the next larger unit.
constexpr std::int64_t kTimeSteps[] = {
    1,      2,      5,      10,     20,      50,      100,     200,      500,      1000,     2000,     5000,    10000,
    15000,  30000,  60000,  120000, 300000,  600000,  900000,  1800000,  3600000,  7200000,  10800000, 21600000,
    43200000, 86400000, 172800000, 604800000,
};

// Division that rounds toward negative infinity, so times before the epoch still land on the lower
// whole second: FloorDiv(-1500, 1000) is -2, where plain division gives -1. A remainder of zero
// needs no correction.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The local calendar time of a millisecond timestamp, cut down to whole seconds with FloorDiv;
// localtime_r fills the caller's own struct.
std::tm Local(std::int64_t ms) {
    const auto secs = static_cast<std::time_t>(FloorDiv(ms, 1000));
    std::tm local{};
    localtime_r(&secs, &local);
    return local;
}

wxString ClockText(std::int64_t ms, bool millis) {
    const std::tm t = Local(ms);
    wxString text = wxString::Format("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    // The millisecond part is taken after floor division, so it stays in 0..999 even for negative
    // times.
    if (millis) text += wxString::Format(".%03d", static_cast<int>(ms - FloorDiv(ms, 1000) * 1000));
    return text;
}

// 1, 2 or 5 times a power of ten, so that about count steps span range.
double NiceStep(double range, int count) {
    // Worked example: range 37 over count 4 gives raw 9.25, magnitude 1 and n 9.25, so the step
    // rounds up to 10. Range 0.37 gives raw 0.0925, magnitude 0.01 and step 0.1. The step is never
    // below raw, so range spans at most about count steps.
    const double raw = range / std::max(count, 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double n = raw / magnitude;
    return (n <= 1 ? 1 : n <= 2 ? 2 : n <= 5 ? 5 : 10) * magnitude;
}

wxString ValueText(double v, double step) {
    if (std::abs(v) < step * 1e-6) v = 0;  // no "-0" from rounding
    // Very large values and very fine steps fall back to the short %g form instead of a fixed
    // number of decimals.
    if (std::abs(v) >= 1e7 || step < 1e-6) return wxString::Format("%g", v);
    // Enough decimals for the step: 0.05 gives ceil(1.301) = 2, and 0.1 gives 1. The small
    // subtraction keeps an exact power such as 0.1, whose logarithm may come out a hair above 1,
    // from getting an extra decimal.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return wxString::Format("%.*f", decimals, v);
}

// Blends a colour toward white: share 1 keeps it and share 0 gives white. With 0.45, a channel of
// 0 becomes 255 - 255 * 0.45, about 140.
wxColour Tint(const wxColour& c, double share) {
    const auto mix = [share](unsigned char v) { return static_cast<unsigned char>(255 - (255 - v) * share); };
    return wxColour(mix(c.Red()), mix(c.Green()), mix(c.Blue()));
}

// The number lines, set pixel by pixel: only level and upright strokes, and stroking them as
// paths cost the toolkit several times the rest of the drawing. Pixels of later strokes win.
class Strokes {
public:
    // Keeps one packed pixel per point of the area, all starting at 0, which DrawOn leaves fully
    // transparent; a width below 1 is raised to 1.
    Strokes(const wxRect& area, int width) : m_area(area), m_width(std::max(width, 1)),
          m_pixels(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height)) {}

    // From x0 to x1 at y, and from y0 to y1 at x, both ends included; rgb as wxColour::GetRGB.
    void Level(int x0, int x1, int y, std::uint32_t rgb) { Fill(std::min(x0, x1), std::max(x0, x1), y, y, rgb); }
    // Both strokes go through Fill, so either end order works, and a zero-length stroke still
    // paints a width-sized square dot.
    void Upright(int x, int y0, int y1, std::uint32_t rgb) { Fill(x, x, std::min(y0, y1), std::max(y0, y1), rgb); }

    // Copies the buffer into a 32-bit bitmap with alpha and draws it masked at the area's corner,
    // so untouched pixels let the grid and labels beneath show through. If the pixel data cannot
    // be obtained, nothing is drawn.
    void DrawOn(wxDC& dc) const {
        wxBitmap bitmap(m_area.width, m_area.height, 32);
        wxAlphaPixelData data(bitmap);
        if (!data) return;
        wxAlphaPixelData::Iterator row(data);
        const std::uint32_t* p = m_pixels.data();
        for (int y = 0; y < m_area.height; ++y, row.OffsetY(data, 1)) {
            wxAlphaPixelData::Iterator it = row;
            for (int x = 0; x < m_area.width; ++x, ++it, ++p) {
                // The packed value holds red in the lowest byte, then green, blue and alpha: the
                // layout of wxColour::GetRGB plus the alpha that Fill sets.
                it.Red() = static_cast<unsigned char>(*p);
                it.Green() = static_cast<unsigned char>(*p >> 8);
                it.Blue() = static_cast<unsigned char>(*p >> 16);
                it.Alpha() = static_cast<unsigned char>(*p >> 24);
            }
        }
        dc.DrawBitmap(bitmap, m_area.GetTopLeft(), true);
    }

private:
    // The pen's width is centred on the line as the toolkit's pens are: x - w/2 .. x - w/2 + w - 1.
    void Fill(int x0, int x1, int y0, int y1, std::uint32_t rgb) {
        // Worked example for width 2: back is 1, so a stroke at x = 10 covers columns 9 and 10.
        // Every bound is shifted into area coordinates and clipped to the area's edges.
        const int back = m_width / 2;
        x0 = std::max(x0 - back - m_area.x, 0);
        x1 = std::min(x1 - back + m_width - 1 - m_area.x, m_area.width - 1);
        y0 = std::max(y0 - back - m_area.y, 0);
        y1 = std::min(y1 - back + m_width - 1 - m_area.y, m_area.height - 1);
        // Full alpha marks the pixel as drawn; a later stroke simply overwrites it.
        const std::uint32_t opaque = rgb | 0xFF000000u;
        for (int y = y0; y <= y1; ++y) {
            std::uint32_t* line = m_pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_area.width);
            std::fill(line + x0, line + x1 + 1, opaque);
        }
    }

    wxRect m_area;
    int m_width;
    std::vector<std::uint32_t> m_pixels;  // 0: nothing drawn; else alpha << 24 | rgb
};

}  // namespace

// Colours repeat once the palette runs out, so a series' colour depends only on its place in the
// list.
wxColour CWatchPlot::SeriesColour(std::size_t index) {
    const unsigned char* c = kPalette[index % std::size(kPalette)];
    return wxColour(c[0], c[1], c[2]);
}

int CWatchPlot::Frame::X(std::int64_t timeMs) const {
    // Maps a time linearly onto the plot's width and floors it. The clamp keeps times far outside
    // the view within one plot width of either edge, so the int cannot overflow. With from 0, to
    // 1000 and width 500, time 999 gives column 499, and time 1000 gives plot.x + 500, one past
    // the right edge.
    const double share = static_cast<double>(timeMs - fromMs) / static_cast<double>(toMs - fromMs);
    return plot.x + static_cast<int>(std::floor(std::clamp(share, -1.0, 2.0) * plot.width));
}

int CWatchPlot::Frame::Y(double value) const {
    // lo maps to the bottom row of the numbers area and hi to its top row, rounded to the nearest
    // pixel; an empty range puts every value at mid-height.
    const double share = hi > lo ? (value - lo) / (hi - lo) : 0.5;
    return numbers.GetBottom() - static_cast<int>(std::lround(share * (numbers.height - 1)));
}

// Paints everything onto dc from scratch and records the layout in f for the mouse code. When the
// window is too small it returns early, leaving only the time range and plot rectangle updated.
void CWatchPlot::Draw(wxDC& dc, const wxSize& size, Frame& f) const {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(Grey(kText));
    // th is the text line height; pad and the other sizes go through FromDIP, so they scale with
    // the screen's resolution.
    const int th = dc.GetCharHeight(), pad = FromDIP(4);

    // The legend: a swatch and the name of each series, in rows.
    int lx = pad, ly = pad;
    for (std::size_t i = 0; i < m_series.size(); ++i) {
        const int swatch = FromDIP(14), w = swatch + pad + dc.GetTextExtent(m_series[i]->Name()).x + 3 * pad;
        // An entry that would run past the right edge starts a new row. The first entry of a row
        // is the exception: it is drawn even if too wide.
        if (lx > pad && lx + w > size.x) lx = pad, ly += th + pad;
        dc.SetBrush(wxBrush(SeriesColour(i)));
        dc.DrawRectangle(lx, ly + th / 2 - FromDIP(2), swatch, FromDIP(4));
        dc.DrawText(m_series[i]->Name(), lx + swatch + pad, ly);
        lx += w;
    }
    // The data area begins below the legend's last row, or near the top when no series is chosen.
    const int top = (m_series.empty() ? 0 : ly + th) + 2 * pad;

    TimeRange(f.fromMs, f.toMs);
    const std::int64_t span = f.toMs - f.fromMs, newest = Newest();
    bool anyData = false, anyNumbers = false;
    int laneCount = 0;
    for (const Series* s : m_series) {
        // anyData counts samples of any kind, and anyNumbers counts only series that have a
        // smallest number; each series with states gets one lane.
        anyData = anyData || s->Size() > 0;
        anyNumbers = anyNumbers || s->Min().has_value();
        laneCount += s->StateCount() > 0 ? 1 : 0;
    }

    // The value labels' width depends on the range, the range on the columns, the columns on
    // that width: measured once more only when the labels turn out wider than the guess.
    std::vector<std::vector<Column>> columns(m_series.size());
    // First guess for the value-label column is the width of a short sample label; without
    // numbers, only pad is left.
    int left = anyNumbers ? dc.GetTextExtent("-0000.0").x + 2 * pad : pad;
    const int right = FromDIP(10), bottom = size.y - th - 2 * pad;
    double step = 1;
    for (int pass = 0; pass < 2; ++pass) {
        f.plot = wxRect(left, top, size.x - left - right, bottom - top);
        // Too small to show anything: stop before columns are computed for a zero or negative
        // width.
        if (f.plot.width < 4 || f.plot.height < 4) return;
        for (std::size_t i = 0; i < m_series.size(); ++i) {
            // One column per pixel of plot width, so columns[i][c] belongs to pixel column plot.x
            // + c.
            columns[i] = m_series[i]->Decimate(f.fromMs, f.toMs, static_cast<std::size_t>(f.plot.width));
        }
        std::optional<double> lo, hi;
        const auto take = [&](double a, double b) {
            lo = std::min(lo.value_or(a), a);
            hi = std::max(hi.value_or(b), b);
        };
        for (std::size_t i = 0; i < m_series.size(); ++i) {
            for (const Column& c : columns[i]) {
                if (c.numbers) take(c.min, c.max);
            }
            // A number that held from before the view also counts toward the range, since the line
            // starts at its value.
            if (const auto held = m_series[i]->Before(f.fromMs); held && !held->state) take(held->value, held->value);
        }
        f.lo = lo.value_or(0);
        f.hi = hi.value_or(1);
        // Pads the range by 5% on each side. A flat range gets at least 1 or 5% of its size, so
        // 20..20 becomes 19..21 and 0..0 becomes -1..1, which keeps hi above lo for NiceStep and
        // Y.
        const double margin = f.hi > f.lo ? (f.hi - f.lo) * 0.05 : std::max(1.0, std::abs(f.lo) * 0.05);
        f.lo -= margin;
        f.hi += margin;
        const int laneHeight = th + FromDIP(6);
        // Lanes take their fixed height from the bottom, and the numbers area keeps at least one
        // text line. With no numbers, that area has no height and the lanes start at the plot's
        // top.
        const int numbersHeight = anyNumbers ? std::max(f.plot.height - laneCount * laneHeight, th) : 0;
        f.numbers = wxRect(f.plot.x, f.plot.y, f.plot.width, numbersHeight);
        f.lanes.assign(m_series.size(), wxRect());
        int laneY = f.plot.y + numbersHeight;
        for (std::size_t i = 0; i < m_series.size(); ++i) {
            if (m_series[i]->StateCount() == 0) continue;
            f.lanes[i] = wxRect(f.plot.x, laneY, f.plot.width, laneHeight);
            laneY += laneHeight;
        }
        if (!anyNumbers) break;
        // Aims at one gridline per three text lines, but at least two steps.
        step = NiceStep(f.hi - f.lo, std::max(2, numbersHeight / (3 * th)));
        int needed = 0;
        for (double v = std::ceil(f.lo / step) * step; v <= f.hi; v += step) {
            needed = std::max(needed, dc.GetTextExtent(ValueText(v, step)).x + 2 * pad);
        }
        // A second pass runs only when some label is wider than the guessed column; that pass uses
        // the measured width and does not measure again.
        if (needed <= left) break;
        left = needed;
    }

    // Grid and labels.
    dc.SetPen(wxPen(Grey(kGrid)));
    // Gridlines start at the first multiple of step at or above lo, so 0 gets a line whenever it
    // is in range.
    if (anyNumbers && anyData) {
        for (double v = std::ceil(f.lo / step) * step; v <= f.hi; v += step) {
            const int y = f.Y(v);
            dc.DrawLine(f.plot.x, y, f.plot.GetRight(), y);
            const wxString label = ValueText(v, step);
            dc.DrawText(label, f.plot.x - pad - dc.GetTextExtent(label).x, y - th / 2);
        }
    }
    // Picks the smallest step whose labels fit across the plot, each with 20 DIP of room: a 60 s
    // span on 600 px with 100 px labels needs at least 10 s between ticks. If none fits, the
    // largest step stays.
    std::int64_t timeStep = kTimeSteps[std::size(kTimeSteps) - 1];
    for (const std::int64_t s : kTimeSteps) {
        const int labelWidth = dc.GetTextExtent(s < 1000 ? "00:00:00.000" : "00:00:00").x + FromDIP(20);
        if (static_cast<double>(span) / static_cast<double>(s) * labelWidth <= f.plot.width) {
            timeStep = s;
            break;
        }
    }
    if (anyData) {
        // tm_gmtoff is the local offset from UTC at the right edge; shifting by it before rounding
        // puts ticks on whole local minutes, hours or days.
        const std::int64_t offset = Local(f.toMs).tm_gmtoff * 1000LL;  // ticks on whole local times
        // Starts at the smallest aligned time not before fromMs: with step 60000 and offset 0,
        // fromMs 90000 gives (floor(89999 / 60000) + 1) * 60000 = 120000.
        for (std::int64_t t = (FloorDiv(f.fromMs + offset - 1, timeStep) + 1) * timeStep - offset; t < f.toMs;
             t += timeStep) {
            const int x = f.X(t);
            dc.DrawLine(x, f.plot.y, x, f.plot.GetBottom());
            const wxString label = ClockText(t, timeStep < 1000);
            const int w = dc.GetTextExtent(label).x;
            // A label that would stick out of the window is skipped, but its gridline is kept.
            if (x - w / 2 >= 0 && x + w / 2 <= size.x) dc.DrawText(label, x - w / 2, f.plot.GetBottom() + pad);
        }
    }

    // Numbers: a line through each column's extremes, from the end nearer to where the last
    // column left off; between columns it holds its value, as a sampled value does. The value
    // that held before the view starts it; the last one holds until the newest sample of any
    // series.
    const int holdEnd = std::min(f.X(newest), f.plot.GetRight());
    if (anyNumbers && !f.numbers.IsEmpty()) {
        // Lines are 2 DIP wide and clipped to the numbers area; later series paint over earlier
        // ones.
        Strokes strokes(f.numbers, FromDIP(2));
        for (std::size_t i = 0; i < m_series.size(); ++i) {
            const Series& s = *m_series[i];
            const std::uint32_t colour = SeriesColour(i).GetRGB();
            std::optional<wxPoint> pen;
            // Each step draws level from the pen to x at the old row, then upright to the new row,
            // giving the staircase of a held value; the first point is a single dot.
            const auto lineTo = [&](int x, int y) {
                if (pen) {
                    strokes.Level(pen->x, x, pen->y, colour);
                    strokes.Upright(x, pen->y, y, colour);
                } else {
                    strokes.Upright(x, y, y, colour);
                }
                pen = wxPoint(x, y);
            };
            // The held value starts at plot.x - 1, whose pixels fall just outside the area, so
            // only its level run into the view shows.
            if (const auto held = s.Before(f.fromMs); held && !held->state) lineTo(f.plot.x - 1, f.Y(held->value));
            for (std::size_t c = 0; c < columns[i].size(); ++c) {
                const Column& col = columns[i][c];
                if (!col.numbers) continue;
                const int x = f.plot.x + static_cast<int>(c), a = f.Y(col.max), b = f.Y(col.min);
                // Starts at whichever extreme is nearer the pen, so the column's upright stroke
                // does not double back; for a single-sample column, min and max give the same row.
                const bool downFirst = pen && std::abs(pen->y - b) < std::abs(pen->y - a);
                lineTo(x, downFirst ? b : a);
                lineTo(x, downFirst ? a : b);
            }
            // The latest number before the right edge is held up to holdEnd. x never lies left of
            // the pen. After the second lineTo, the pen row is already the last value's, so the
            // final stroke runs level at that value.
            if (const auto last = s.Before(f.toMs); last && !last->state && pen) {
                const int x = std::max(f.X(last->timeMs), pen->x);
                lineTo(x, pen->y);
                lineTo(x, f.Y(last->value));
                lineTo(std::max(x, holdEnd), pen->y);
            }
        }
        strokes.DrawOn(dc);
    }

    // States: a band per run of one state, shades alternating, the text where it fits.
    for (std::size_t i = 0; i < m_series.size(); ++i) {
        // A series without states has an empty lane and gets no bands.
        const wxRect lane = f.lanes[i];
        if (lane.IsEmpty()) continue;
        const Series& s = *m_series[i];
        const wxColour colour = SeriesColour(i);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(Grey(kLane)));
        dc.DrawRectangle(lane);
        // Bands and their text are clipped to the lane, so runs that begin before the view stay
        // inside it.
        wxDCClipper clip(dc, lane);
        std::optional<std::uint32_t> state;
        int start = 0, runs = 0;
        // Ends the current run at column end; a run without a state, or with no width, draws
        // nothing. runs alternates the tint so that neighbouring runs stay apart even when they
        // share a state.
        const auto close = [&](int end) {
            if (!state || end <= start) return;
            const wxRect band(lane.x + start, lane.y + 1, end - start, lane.height - 2);
            dc.SetPen(wxPen(colour));
            dc.SetBrush(wxBrush(Tint(colour, runs++ % 2 == 0 ? 0.45 : 0.25)));
            dc.DrawRectangle(band);
            const wxString& text = s.StateText(*state);
            const wxSize ext = dc.GetTextExtent(text);
            if (ext.x + 2 * pad <= band.width) dc.DrawText(text, band.x + pad, band.y + (band.height - ext.y) / 2);
        };
        if (const auto held = s.Before(f.fromMs); held && held->state) state = static_cast<std::uint32_t>(held->value);
        for (std::size_t c = 0; c < columns[i].size(); ++c) {
            const Column& col = columns[i][c];
            const int x = static_cast<int>(c);
            // A new run starts where a column's first state differs from the running one, or where
            // the column holds several states; in that case the run goes on with its last state.
            // Columns with only numbers end the run, and empty columns extend it.
            if (col.states && (!state || *state != col.firstState || col.firstState != col.lastState)) {
                close(x);
                state = col.lastState;
                start = x;
            } else if (col.numbers && !col.states) {
                close(x);
                state.reset();
            }
        }
        // The last run is held up to the newest sample's column, converted to lane-relative
        // columns.
        close(holdEnd - lane.x + 1);
    }

    dc.SetPen(wxPen(Grey(kAxis)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // The frame goes over the lines and bands, so their edges do not cover it.
    dc.DrawRectangle(f.plot);

    // Marks: a short stroke up from the time axis, one per pixel column at most.
    if (m_marks != nullptr) {
        dc.SetPen(wxPen(Grey(kMark), FromDIP(1)));
        // Marks are in time order, so a binary search finds the first one inside the view.
        auto it = std::partition_point(m_marks->begin(), m_marks->end(),
                                       [&](const Mark& m) { return m.timeMs < f.fromMs; });
        for (int lastX = INT_MIN; it != m_marks->end() && it->timeMs < f.toMs; ++it) {
            const int x = f.X(it->timeMs);
            // Several marks in one pixel column make a single stroke.
            if (x == lastX) continue;
            dc.DrawLine(x, f.plot.GetBottom() - FromDIP(8), x, f.plot.GetBottom() + FromDIP(3));
            lastX = x;
        }
    }

    // When no chosen series has any sample, the plot says so in its centre.
    if (!anyData) {
        const wxString text = Tr(L"keine Daten");
        const wxSize ext = dc.GetTextExtent(text);
        dc.SetTextForeground(Grey(kAxis));
        dc.DrawText(text, f.plot.x + (f.plot.width - ext.x) / 2, f.plot.y + (f.plot.height - ext.y) / 2);
    }
}

// Draws the label for the pointer over the cached plot, using the layout the last Draw stored in
// m_frame. Nothing shows while dragging or outside the plot, except that a strip just below the
// time axis still counts, so marks can be reached.
void CWatchPlot::DrawHover(wxDC& dc) const {
    const Frame& f = m_frame;
    if (!m_hovering || m_dragging || f.plot.IsEmpty()) return;
    const int pad = FromDIP(4), reach = FromDIP(4);
    if (m_hover.x < f.plot.x || m_hover.x > f.plot.GetRight() || m_hover.y < f.plot.y ||
        m_hover.y > f.plot.GetBottom() + reach) {
        return;
    }
    const std::int64_t t = TimeAt(m_hover.x);
    wxString title, detail;
    std::optional<wxPoint> dot;
    wxColour dotColour;

    // A mark near the pointer on the time axis names itself.
    if (m_marks != nullptr && !m_marks->empty() && m_hover.y >= f.plot.GetBottom() - FromDIP(10)) {
        // The mark nearest in time is the first at or after t, or the one before it when that one
        // is closer or t lies past all marks; it counts only within reach pixels of the pointer.
        auto near = std::partition_point(m_marks->begin(), m_marks->end(), [t](const Mark& m) { return m.timeMs < t; });
        if (near == m_marks->end() || (near != m_marks->begin() && t - std::prev(near)->timeMs < near->timeMs - t)) {
            --near;
        }
        if (std::abs(f.X(near->timeMs) - m_hover.x) <= reach) {
            title = near->text;
            detail = ClockText(near->timeMs, true);
        }
    }
    if (title.empty()) {
        // Otherwise, the sample nearest the pointer by squared pixel distance wins across all
        // series; on a tie, the earlier series is kept.
        long best = LONG_MAX;
        for (std::size_t i = 0; i < m_series.size(); ++i) {
            const std::optional<Sample> s = m_series[i]->Nearest(t);
            // Samples outside the view, or whose lane or numbers area is not shown, are left out,
            // so the dot always lands on drawn data.
            if (!s || s->timeMs < f.fromMs || s->timeMs >= f.toMs) continue;
            const wxRect& lane = f.lanes[i];
            if (s->state ? lane.IsEmpty() : f.numbers.IsEmpty()) continue;
            // States sit at the middle of their lane, and numbers at their value's row.
            const wxPoint p(f.X(s->timeMs), s->state ? lane.y + lane.height / 2 : f.Y(s->value));
            const long dx = p.x - m_hover.x, dy = p.y - m_hover.y, d = dx * dx + dy * dy;
            if (d >= best) continue;
            best = d;
            title = m_series[i]->Name();
            detail = ClockText(s->timeMs, true) + L"   " + m_series[i]->Text(*s);
            dot = p;
            dotColour = SeriesColour(i);
        }
    }
    if (title.empty()) return;

    if (dot) {
        dc.SetPen(wxPen(dotColour, FromDIP(2)));
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawCircle(*dot, FromDIP(3));
    }
    dc.SetFont(GetFont());
    const wxSize a = dc.GetTextExtent(title), b = dc.GetTextExtent(detail);
    wxRect box(m_hover.x + FromDIP(12), m_hover.y + FromDIP(12), std::max(a.x, b.x) + 2 * pad, a.y + b.y + 2 * pad);
    const wxSize size = GetClientSize();
    // The box sits below and to the right of the pointer, and flips to the other side on each axis
    // where it would leave the window.
    if (box.GetRight() >= size.x) box.x = m_hover.x - FromDIP(12) - box.width;
    if (box.GetBottom() >= size.y) box.y = m_hover.y - FromDIP(12) - box.height;
    dc.SetPen(wxPen(Grey(kAxis)));
    dc.SetBrush(wxBrush(wxColour(0xFF, 0xFF, 0xE8)));
    dc.DrawRectangle(box);
    dc.SetTextForeground(Grey(kText));
    dc.DrawText(title, box.x + pad, box.y + pad);
    dc.DrawText(detail, box.x + pad, box.y + pad + a.y);
}

}  // namespace vantel
