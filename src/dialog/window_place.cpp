#include "dialog/window_place.h"

#include <string>

#include <wx/display.h>
#include <wx/toplevel.h>

#include "platform/registry.h"

namespace vantel {
namespace {

constexpr const wchar_t* kNames[] = {L"X", L"Y", L"W", L"H"};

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
            const wxRect seen = wxDisplay(d).GetClientArea().Intersect(title);
            if (!seen.IsEmpty() && seen.width >= window.FromDIP(48)) {
                window.SetSize(numbers[0], numbers[1], numbers[2], numbers[3]);
                return;
            }
        }
    }
    window.SetSize(size);
    window.CentreOnScreen();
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
