// The native menu bar as data: the platform layer builds its widgets from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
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

struct Accelerator {
  bool ctrl = false, shift = false, alt = false, super = false;
  std::string key;  // one character, lower-cased, or a key name ("F5", "Delete")

  bool operator==(const Accelerator&) const = default;
};

// "CmdOrCtrl+Shift+R" and the like; nullopt for a text that does not parse
// (the item then has no accelerator).
std::optional<Accelerator> parse_accelerator(std::string_view text);

// One line per entry, indented by depth (for tests and diagnostics).
std::string dump_menu(const std::vector<MenuEntry>& menus);

}  // namespace tavio
