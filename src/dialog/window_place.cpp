#include "dialog/window_place.h"

#include <algorithm>
#include <string>

#include <wx/display.h>
#include <wx/toplevel.h>

#include "platform/registry.h"

namespace vantel {
namespace {

constexpr const wchar_t* kNames[] = {L"X", L"Y", L"W", L"H"};

// place moved and, where it must be, shrunk (not below minSize) so that all of it lies in
// area: a window saved on a larger screen keeps its buttons in reach.
wxRect FitInto(wxRect place, const wxRect& area, const wxSize& minSize) {
    place.width = std::max(std::min(place.width, area.width), minSize.x);
    place.height = std::max(std::min(place.height, area.height), minSize.y);
    place.x = std::max(area.x, std::min(place.x, area.GetRight() + 1 - place.width));
    place.y = std::max(area.y, std::min(place.y, area.GetBottom() + 1 - place.height));
    return place;
}

}  // namespace

void RestoreWindowPlace(wxTopLevelWindow& window, CRegPair& pair, const wxSize& size) {
    long numbers[4] = {};
    bool saved = true;
    for (int i = 0; i < 4 && saved; ++i) {
        std::wstring value;
        saved = pair.GetValue(kNames[i], value) && wxString(value).ToLong(&numbers[i]);
    }
    const wxSize minSize = window.GetMinSize();
    if (saved && numbers[2] >= minSize.x && numbers[3] >= minSize.y) {
        // Usable only if a strip of its title bar lies on a screen, so it can be grabbed.
        const wxRect title(numbers[0], numbers[1], numbers[2], window.FromDIP(24));
        for (unsigned d = 0; d < wxDisplay::GetCount(); ++d) {
            const wxRect area = wxDisplay(d).GetClientArea();
            const wxRect seen = area.Intersect(title);
            if (!seen.IsEmpty() && seen.width >= window.FromDIP(48)) {
                window.SetSize(FitInto(wxRect(numbers[0], numbers[1], numbers[2], numbers[3]), area, minSize));
                return;
            }
        }
    }
    window.SetSize(size);
    window.CentreOnScreen();
    // A smaller screen than the default size was made for: all of the window still on it.
    const int display = wxDisplay::GetFromWindow(&window);
    window.SetSize(FitInto(window.GetRect(), wxDisplay(display == wxNOT_FOUND ? 0 : display).GetClientArea(), minSize));
}

bool SaveWindowPlace(const wxTopLevelWindow& window, CRegPair& pair) {
    if (window.IsIconized() || window.IsMaximized()) return true;
    const wxRect r = window.GetRect();
    const long numbers[] = {r.x, r.y, r.width, r.height};
    bool ok = true;
    for (int i = 0; i < 4; ++i) ok = pair.SetValue(kNames[i], std::to_wstring(numbers[i])) && ok;
    return ok;
}

}  // namespace vantel
