/*
 * Tests the menu model in three ways: a golden text dump of the menus built from default settings,
 * a table showing that the units radio group marks exactly one item whatever units word is stored,
 * and a table of accelerator strings with the parsed value or rejection each must give.
 */
#include "menu_model.h"

#include <gtest/gtest.h>

TEST(MenuModel, DefaultsGolden) {
  EXPECT_EQ(tavio::dump_menu(tavio::build_menu_model({})),
            "[Tavio]\n"
            "  restart Restart Tavio {CmdOrCtrl+Shift+R}\n"
            "  ---\n"
            "  (x) sound Sound\n"
            "  (x) funToasts Fun Toasts\n"
            "  [Units]\n"
            "    (x) imperial Imperial (mi, ft)\n"
            "    ( ) metric Metric (km, m)\n"
            "  ---\n"
            "  <quit> Quit\n"
            "[View]\n"
            "  toolbarTop Toolbar on Top\n"
            "  toolbarLeft Toolbar on Left\n"
            "[Help]\n"
            "  tour Show Me Around\n");
}

TEST(MenuModel, ExactlyOneUnitMarked) {
  // Only the exact lowercase "metric" selects metric; any other word, including another case, an
  // unknown word or an empty string, falls back to imperial, so exactly one of the two radio items
  // is checked.
  const std::pair<const char*, bool> cases[] = {
      {"metric", true}, {"Metric", false}, {"imperial", false}, {"kilometres", false}, {"", false}};
  for (auto [units, metric] : cases) {
    // Sound is off and fun toasts on here, so items 2 and 3 check that those two flags reach their
    // own check marks whatever the units word is.
    auto menus = tavio::build_menu_model({false, true, units});
    const auto& first = menus.at(0).children;
    EXPECT_FALSE(first.at(2).checked);
    EXPECT_TRUE(first.at(3).checked);
    const auto& unit_items = first.at(4).children;
    EXPECT_EQ(unit_items.at(0).id, "imperial");
    EXPECT_EQ(unit_items.at(0).checked, !metric) << units;
    EXPECT_EQ(unit_items.at(1).checked, metric) << units;
  }
}

TEST(MenuModel, AcceleratorTexts) {
  using A = tavio::Accelerator;
  // Modifier names match in any case and any order, and a single-letter key is lowercased while a
  // named key such as F4 keeps its case; an empty text, a trailing plus, an unknown or repeated
  // modifier, or a key containing a space all give nullopt.
  const std::pair<const char*, std::optional<A>> cases[] = {
      {"CmdOrCtrl+Shift+R", A{true, true, false, false, "r"}},
      {"Ctrl+q", A{true, false, false, false, "q"}},
      {"Alt+F4", A{false, false, true, false, "F4"}},
      {"shift+CommandOrControl+,", A{true, true, false, false, ","}},
      {"R", A{false, false, false, false, "r"}},
      {"", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"Hyper+R", std::nullopt},
      {"Ctrl+Ctrl+R", std::nullopt},
      {"Ctrl+Shift+R+", std::nullopt},
      {"Ctrl+Page Up", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(tavio::parse_accelerator(text), want) << text;
}
