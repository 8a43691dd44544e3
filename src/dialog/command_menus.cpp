#include "dialog/command_menus.h"

#include <algorithm>
#include <string>

#include <wx/menu.h>

#include "commands/catalogue.h"
#include "commands/hints.h"
#include "platform/translate.h"

namespace vantel {
namespace {

constexpr int kMenuIdBase = 20000;

}  // namespace

wxMenuBar* CommandMenus::Build() {
    auto* bar = new wxMenuBar();
    m_commands.clear();
    std::map<std::wstring, wxMenu*> menus;
    for (std::wstring_view top : TopLevelMenus()) {
        auto* menu = new wxMenu();
        menus[std::wstring(top)] = menu;
        bar->Append(menu, Tr(top));
    }
    // The menu named by path, its submenus created in the order they first appear.
    const auto menuAt = [&](std::wstring_view path) -> wxMenu* {
        std::wstring key;
        wxMenu* menu = nullptr;
        std::size_t start = 0;
        while (start <= path.size()) {
            const std::size_t end = std::min(path.find(L'/', start), path.size());
            const std::wstring_view part = path.substr(start, end - start);
            key += (key.empty() ? L"" : L"/") + std::wstring(part);
            auto it = menus.find(key);
            if (it == menus.end()) {
                auto* sub = new wxMenu();
                if (menu != nullptr) menu->AppendSubMenu(sub, Tr(part));
                it = menus.emplace(key, sub).first;
            }
            menu = it->second;
            start = end + 1;
        }
        return menu;
    };
    for (const CommandRow& row : Catalogue()) {
        switch (row.kind) {
            case RowKind::Item: {
                const std::size_t cut = row.path.rfind(L'/');
                wxMenu* menu = menuAt(row.path.substr(0, cut));
                const std::wstring_view text = row.path.substr(cut + 1);
                const int menuId = kMenuIdBase + static_cast<int>(m_commands.size());
                m_commands[menuId] = row.id;
                menu->Append(menuId, Tr(text), hint::Short(row, hint::WindowLang()));
                break;
            }
            case RowKind::Separator: menuAt(row.path)->AppendSeparator(); break;
            case RowKind::Submenu: menuAt(row.path); break;
            case RowKind::Button:
            case RowKind::Hidden: break;
        }
    }
    return bar;
}

int CommandMenus::CommandOf(int menuId) const {
    const auto it = m_commands.find(menuId);
    return it != m_commands.end() ? it->second : 0;
}

int CommandMenus::MenuIdOf(int commandId) const {
    for (const auto& [menuId, command] : m_commands) {
        if (command == commandId) return menuId;
    }
    return wxID_NONE;
}

}  // namespace vantel
