// What assistive technology reads of a window: its name, its description and its role. wx's
// own accessibility is Windows-only; on GTK these go to the widget's ATK object, on the part
// that takes the focus (the entry of a combo box). Each call is a no-op, returning false,
// where the toolkit's accessibility is not loaded.
#pragma once
#include <string_view>

class wxListCtrl;
class wxWindow;

namespace vantel::a11y {

// The roles the console gives; the rest keep the toolkit's own.
enum class Role { StatusBar, Table };

bool SetName(wxWindow& window, std::wstring_view name);
bool SetDescription(wxWindow& window, std::wstring_view description);
bool SetRole(wxWindow& window, Role role);

// A list wx draws itself: the list and the part of it that takes the focus are named as a
// table; what its rows say stays out of reach.
bool NameTable(wxListCtrl& list, std::wstring_view name);

}  // namespace vantel::a11y
