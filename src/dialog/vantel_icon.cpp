#include "dialog/vantel_icon.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

namespace vantel {

wxIcon VantelIcon(int size) {
    // A rounded dark-teal square with a white "V" over a small orange joint: a robot arm's
    // two links meeting at the console's initial.
    wxBitmap bmp(size, size, 32);
    bmp.UseAlpha();
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxTRANSPARENT_BRUSH);
        dc.Clear();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(0x1F, 0x5F, 0x6B)));
        dc.DrawRoundedRectangle(0, 0, size, size, size / 6.0);
        const int w = std::max(2, size / 7);
        dc.SetPen(wxPen(*wxWHITE, w));
        dc.DrawLine(size / 5, size / 5, size / 2, size * 4 / 5);
        dc.DrawLine(size / 2, size * 4 / 5, size * 4 / 5, size / 5);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(0xF2, 0x8C, 0x28)));
        dc.DrawCircle(size / 2, size * 4 / 5 - w / 2, std::max(2, size / 8));
    }
    wxIcon icon;
    icon.CopyFromBitmap(bmp);
    return icon;
}

namespace {

// The icon theme's icon NAME in every fixed size installed. GTK is loaded with the toolkit,
// but its headers are not part of the build: the calls are looked up by name. (wx's own
// lookup asks for the scalable size too, which GTK refuses with a warning.)
wxIconBundle ThemedIcons(const char* name) {
    wxIconBundle icons;
#ifdef __WXGTK__
    using Theme = void* (*)();
    using Sizes = int* (*)(void*, const char*);
    using Load = GdkPixbuf* (*)(void*, const char*, int, int, void**);
    using Free = void (*)(void*);
    static const auto theme = reinterpret_cast<Theme>(dlsym(RTLD_DEFAULT, "gtk_icon_theme_get_default"));
    static const auto sizes = reinterpret_cast<Sizes>(dlsym(RTLD_DEFAULT, "gtk_icon_theme_get_icon_sizes"));
    static const auto load = reinterpret_cast<Load>(dlsym(RTLD_DEFAULT, "gtk_icon_theme_load_icon"));
    static const auto gFree = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "g_free"));
    void* installed = theme != nullptr && sizes != nullptr && load != nullptr && gFree != nullptr ? theme() : nullptr;
    if (installed == nullptr) return icons;
    int* list = sizes(installed, name);
    for (const int* size = list; size != nullptr && *size != 0; ++size) {
        if (*size < 0) continue;  // the scalable one; its renderings are installed beside it
        GdkPixbuf* pixbuf = load(installed, name, *size, 0, nullptr);
        if (pixbuf == nullptr) continue;
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(pixbuf));  // which takes the pixbuf's reference
        if (icon.IsOk()) icons.AddIcon(icon);
    }
    gFree(list);
#else
    (void)name;
#endif
    return icons;
}

}  // namespace

wxIconBundle VantelIcons() {
    // The installed icon, as the desktop entry shows it.
    wxIconBundle themed = ThemedIcons(kIconName);
    if (!themed.IsEmpty()) return themed;
    wxIconBundle drawn;
    drawn.AddIcon(VantelIcon(32));
    drawn.AddIcon(VantelIcon(16));
    return drawn;
}

}  // namespace vantel
