/*
 * Describes the native menu bar as a tree of MenuEntry values built from Settings. It also parses
 * accelerator text into modifier flags plus a key, and renders a tree as indented text. The small
 * builders fill MenuEntry's fields in declaration order, so a new field means updating each of
 * them and the Quit entry in build_menu_model. The ids given here are the ones handle_menu_event
 * matches.
 */
#include "menu_model.h"

#include <cctype>

#include "config.h"

namespace tavio {

namespace {

MenuEntry item(std::string id, std::string label, std::string accel = {}) {
  return {MenuEntry::Kind::Item, std::move(id), std::move(label), std::move(accel), false, {}};
}
MenuEntry check(std::string id, std::string label, bool on) {
  return {MenuEntry::Kind::Check, std::move(id), std::move(label), {}, on, {}};
}
MenuEntry separator() { return {MenuEntry::Kind::Separator, {}, {}, {}, false, {}}; }
MenuEntry submenu(std::string label, std::vector<MenuEntry> children) {
  return {MenuEntry::Kind::Submenu, {}, std::move(label), {}, false, std::move(children)};
}

// Depth first: each entry's line is followed by its children, two spaces further in. For example
// "[View]" is followed by "  toolbarTop Toolbar on Top".
void dump(const std::vector<MenuEntry>& entries, int depth, std::string& out) {
  for (const auto& e : entries) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    switch (e.kind) {
      case MenuEntry::Kind::Separator: out += "---"; break;
      case MenuEntry::Kind::Submenu: out += "[" + e.label + "]"; break;
      case MenuEntry::Kind::Quit: out += "<quit> " + e.label; break;
      case MenuEntry::Kind::Check: out += std::string(e.checked ? "(x) " : "( ) ") + e.id + " " + e.label; break;
      case MenuEntry::Kind::Item: out += e.id + " " + e.label; break;
    }
    if (!e.accelerator.empty()) out += " {" + e.accelerator + "}";
    out += "\n";
    dump(e.children, depth + 1, out);
  }
}

}  // namespace

std::vector<MenuEntry> build_menu_model(const Settings& s) {
  const std::string product(config::kProductName);
  // Any units value other than "metric" checks Imperial, so exactly one of the two unit items is
  // marked.
  const bool metric = s.units == "metric";
  return {
      submenu(product,
              {
                  item("restart", "Restart " + product, "CmdOrCtrl+Shift+R"),
                  separator(),
                  check("sound", "Sound", s.sound),
                  check("funToasts", "Fun Toasts", s.funToasts),
                  submenu("Units", {check("imperial", "Imperial (mi, ft)", !metric),
                                    check("metric", "Metric (km, m)", metric)}),
                  separator(),
                  {MenuEntry::Kind::Quit, {}, "Quit", {}, false, {}},
              }),
      submenu("View", {item("toolbarTop", "Toolbar on Top"), item("toolbarLeft", "Toolbar on Left")}),
      submenu("Help", {item("tour", "Show Me Around")}),
  };
}

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('+', start);
    // Empty pieces are kept. "Ctrl++" splits into "Ctrl", "" and "", and then fails because an
    // empty modifier matches no name, so "+" can never be the key.
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  Accelerator a;
  // Every piece but the last is a modifier name, compared without regard to case.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string p;
    for (char c : parts[i]) p += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool* flag = nullptr;
    if (p == "cmdorctrl" || p == "commandorcontrol" || p == "ctrl" || p == "control") flag = &a.ctrl;
    else if (p == "shift") flag = &a.shift;
    else if (p == "alt" || p == "option") flag = &a.alt;
    else if (p == "super" || p == "cmd" || p == "command" || p == "meta") flag = &a.super;
    // An unknown name rejects the whole text, and so does the same modifier twice, including
    // through synonyms as in "Ctrl+CmdOrCtrl".
    if (!flag || *flag) return std::nullopt;
    *flag = true;
  }
  const std::string& key = parts.back();
  if (key.empty()) return std::nullopt;
  for (char c : key) {
    // A key longer than one character must be all letters and digits; only a lone key may be
    // punctuation. So "," passes but "F-5" fails.
    if (!std::isalnum(static_cast<unsigned char>(c)) && !(key.size() == 1 && std::ispunct(static_cast<unsigned char>(c)))) {
      return std::nullopt;
    }
  }
  // A single character is lower-cased, so "R" becomes "r". Longer names keep their case, so "F5"
  // stays "F5".
  a.key = key.size() == 1 ? std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])))) : key;
  return a;
}

std::string dump_menu(const std::vector<MenuEntry>& menus) {
  std::string out;
  dump(menus, 0, out);
  return out;
}

}  // namespace tavio
