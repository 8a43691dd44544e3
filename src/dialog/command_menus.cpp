/*
 * Builds the menu bar from the catalogue in two passes that must meet the rows in the same order.
 * Build numbers every Item row from kMenuIdBase, and Fill appends the items under those same ids,
 * along with separators and submenus. CommandOf and MenuIdOf translate between those ids and
 * command ids.
 */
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

wxMenuBar* CommandMenus::Build(bool filled) {
    auto* bar = new wxMenuBar();
    m_commands.clear();
    m_menus.clear();
    for (std::wstring_view top : TopLevelMenus()) {
        auto* menu = new wxMenu();
        m_menus[std::wstring(top)] = menu;
        bar->Append(menu, Tr(top));
    }
    // The ids in the order Fill gives them to the items.
    for (const CommandRow& row : Catalogue()) {
        if (row.kind == RowKind::Item) m_commands[kMenuIdBase + static_cast<int>(m_commands.size())] = row.id;
    }
    if (filled) Fill();
    return bar;
}

void CommandMenus::Fill() {
    if (m_menus.empty()) return;
    // Taking the map and clearing it leaves m_menus empty, so a second Fill returns at once
    // instead of appending every item again.
    std::map<std::wstring, wxMenu*> menus = std::move(m_menus);
    m_menus.clear();
    // The menu named by path, its submenus created in the order they first appear.
    const auto menuAt = [&](std::wstring_view path) -> wxMenu* {
        std::wstring key;
        wxMenu* menu = nullptr;
        std::size_t start = 0;
        // Each pass takes one '/'-separated part and lengthens the key, so "A/B" looks up "A",
        // then "A/B". A missing part becomes a new menu, appended to its parent under its
        // translated name.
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
    int menuId = kMenuIdBase;
    for (const CommandRow& row : Catalogue()) {
        switch (row.kind) {
            case RowKind::Item: {
                const std::size_t cut = row.path.rfind(L'/');
                wxMenu* menu = menuAt(row.path.substr(0, cut));
                menu->Append(menuId++, Tr(row.path.substr(cut + 1)), hint::Short(row, hint::WindowLang()));
                break;
            }
            case RowKind::Separator: menuAt(row.path)->AppendSeparator(); break;
            // Only creates the submenu, which fixes its place before any item of it is appended.
            case RowKind::Submenu: menuAt(row.path); break;
            case RowKind::Button:
            case RowKind::Hidden: break;
        }
    }
}

int CommandMenus::CommandOf(int menuId) const {
    const auto it = m_commands.find(menuId);
    return it != m_commands.end() ? it->second : 0;
}

int CommandMenus::MenuIdOf(int commandId) const {
    // A linear scan; a command with two items gives the lower menu id, since the map is ordered by
    // it.
    for (const auto& [menuId, command] : m_commands) {
        if (command == commandId) return menuId;
    }
    return wxID_NONE;
}

}  // namespace vantel
