#include "dialog/accessible.h"

#include <cstdio>
#include <string>

#include <wx/listctrl.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

namespace vantel::a11y {

bool NameTable(wxListCtrl& list, std::wstring_view name) {
    bool named = SetName(list, name) && SetRole(list, Role::Table);
    // Its rows are a child window; its header is another, which takes no focus.
    for (wxWindow* inner : list.GetChildren()) {
        if (inner->AcceptsFocus()) named = SetName(*inner, name) && SetRole(*inner, Role::Table) && named;
    }
    return named;
}

#ifdef __WXGTK__
namespace {

// ATK is loaded with GTK, but neither's headers are part of the build: the calls are looked
// up by name, once.
struct Atk {
    using GetAccessible = void* (*)(void*);
    using BinChild = void* (*)(void*);
    using IsA = int (*)(void*, unsigned long);
    using CanFocus = int (*)(void*);
    using TypeGetter = unsigned long (*)();
    using SetText = void (*)(void*, const char*);
    using SetRoleFn = void (*)(void*, int);

    GetAccessible getAccessible = Find<GetAccessible>("gtk_widget_get_accessible");
    BinChild binChild = Find<BinChild>("gtk_bin_get_child");
    IsA isA = Find<IsA>("g_type_check_instance_is_a");
    TypeGetter binType = Find<TypeGetter>("gtk_bin_get_type");
    CanFocus canFocus = Find<CanFocus>("gtk_widget_get_can_focus");
    SetText setName = Find<SetText>("atk_object_set_name");
    SetText setDescription = Find<SetText>("atk_object_set_description");
    SetRoleFn setRole = Find<SetRoleFn>("atk_object_set_role");

    template <typename F>
    static F Find(const char* name) {
        return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
    }
    bool Usable() const {
        return getAccessible && binChild && isA && binType && canFocus && setName && setDescription &&
               setRole;
    }
};

// Missing calls leave the console usable, without names; that is said once.
const Atk& Calls() {
    static const Atk atk = [] {
        Atk found;
        if (!found.Usable()) std::fprintf(stderr, "vantel: GTK's accessibility calls are missing; screen readers get no names\n");
        return found;
    }();
    return atk;
}

// The accessible of the widget that takes the focus: a combo box's entry, a text's view
// inside its scrolled window; a button's label is not focused, so the button itself.
void* AccessibleOf(wxWindow& window) {
    const Atk& atk = Calls();
    void* widget = window.GetHandle();
    if (!atk.Usable() || widget == nullptr) return nullptr;
    if (atk.isA(widget, atk.binType()) != 0) {
        void* child = atk.binChild(widget);
        if (child != nullptr && atk.canFocus(child) != 0) widget = child;
    }
    return atk.getAccessible(widget);
}

std::string Utf8(std::wstring_view text) { return wxString(text.data(), text.size()).utf8_string(); }

// AtkRole's values: ATK only ever appends to that list, so they hold across its versions.
int AtkRoleOf(Role role) {
    switch (role) {
        case Role::StatusBar: return 53;
        case Role::Table: return 54;
    }
    return 0;
}

}  // namespace

bool SetName(wxWindow& window, std::wstring_view name) {
    void* accessible = AccessibleOf(window);
    if (accessible == nullptr) return false;
    Calls().setName(accessible, Utf8(name).c_str());
    return true;
}

bool SetDescription(wxWindow& window, std::wstring_view description) {
    void* accessible = AccessibleOf(window);
    if (accessible == nullptr) return false;
    Calls().setDescription(accessible, Utf8(description).c_str());
    return true;
}

bool SetRole(wxWindow& window, Role role) {
    void* accessible = AccessibleOf(window);
    const int atkRole = AtkRoleOf(role);
    if (accessible == nullptr || atkRole == 0) return false;
    Calls().setRole(accessible, atkRole);
    return true;
}

#else

bool SetName(wxWindow&, std::wstring_view) { return false; }
bool SetDescription(wxWindow&, std::wstring_view) { return false; }
bool SetRole(wxWindow&, Role) { return false; }

#endif

}  // namespace vantel::a11y
