// The console's icon: drawn in code, or the icon theme's where it is installed.
#pragma once
#include <wx/icon.h>
#include <wx/iconbndl.h>

namespace vantel {

// The icon of the console (large 32 x 32, small 16 x 16), drawn in code.
wxIcon VantelIcon(int size);
// The console's window icons: the icon theme's (the desktop entry's icon name) where it is
// installed, else the drawn one, as in a build tree.
inline constexpr const char* kIconName = "io.github.vantel.Vantel";
wxIconBundle VantelIcons();

}  // namespace vantel
