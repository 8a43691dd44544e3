// The main window's menu bar, made from the catalogue. The toolkit takes menu ids below
// 0x7FFF only, so each item has one of its own, mapped to its command id.
#pragma once
#include <map>

class wxMenuBar;

namespace vantel {

class CommandMenus {
public:
    // A new bar in the language in use; the ids of the last one no longer count.
    wxMenuBar* Build();
    // The command of a menu item; 0 for an id that is no command's item.
    int CommandOf(int menuId) const;
    // The item of a command; wxID_NONE for a command that is in no menu.
    int MenuIdOf(int commandId) const;

private:
    std::map<int, int> m_commands;  // toolkit menu id -> command id
};

}  // namespace vantel
