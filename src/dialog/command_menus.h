// The main window's menu bar, made from the catalogue. The toolkit takes menu ids below
// 0x7FFF only, so each item has one of its own, mapped to its command id.
#pragma once
#include <map>
#include <string>

class wxMenu;
class wxMenuBar;

namespace vantel {

class CommandMenus {
public:
    // A new bar in the language in use; the ids of the last one no longer count. Unless
    // filled, its menus stay empty until Fill, while the ids already lead to their commands.
    wxMenuBar* Build(bool filled = true);
    // The items of the last bar built, if it has none yet.
    void Fill();
    // The command of a menu item; 0 for an id that is no command's item.
    int CommandOf(int menuId) const;
    // The item of a command; wxID_NONE for a command that is in no menu.
    int MenuIdOf(int commandId) const;

private:
    std::map<int, int> m_commands;  // toolkit menu id -> command id
    std::map<std::wstring, wxMenu*> m_menus;  // the last bar's menus by path, while it is empty
};

}  // namespace vantel
