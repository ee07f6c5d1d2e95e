// The native menu bar as data: the platform layer builds its widgets from it.
#pragma once

#include <string>
#include <vector>

#include "settings.h"

namespace tavio {

struct MenuEntry {
  enum class Kind { Item, Check, Separator, Submenu, Quit };
  Kind kind = Kind::Item;
  std::string id;           // sent to handle_menu_event; empty for menus and separators
  std::string label;
  std::string accelerator;  // "CmdOrCtrl+Shift+R" form; empty for none
  bool checked = false;
  std::vector<MenuEntry> children;  // Submenu only
};

// "Tavio", "View" and "Help", each a Submenu, from the loaded settings.
std::vector<MenuEntry> build_menu_model(const Settings& s);

// One line per entry, indented by depth (for tests and diagnostics).
std::string dump_menu(const std::vector<MenuEntry>& menus);

}  // namespace tavio
