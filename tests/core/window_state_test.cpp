/*
 * Checks that window states survive a write-then-parse round trip, and that malformed text parses
 * to an empty map rather than to partial garbage.
 */
#include "window_state.h"

#include <gtest/gtest.h>

using tavio::WindowState;

TEST(WindowState, RoundTrip) {
  tavio::WindowStates states;
  states["main"] = WindowState{1000, 700, 40, -20, true, true, false, false};
  // This entry has no position, so an absent x and y must round-trip as absent.
  states["other"] = WindowState{800, 600, std::nullopt, std::nullopt, false, false, true, true};
  EXPECT_EQ(tavio::parse_window_states(tavio::write_window_states(states)), states);
}

TEST(WindowState, BrokenInputGivesNothingUsable) {
  // Invalid cases include a non-object, a zero width, a missing height, an exponent width, an
  // oversized width and truncated JSON.
  for (const char* bad : {"", "[]", "{\"main\":1}", "{\"main\":{\"width\":0,\"height\":5}}",
                          "{\"main\":{\"width\":10}}", "{\"main\":{\"width\":1e3,\"height\":5}}",
                          "{\"main\":{\"width\":99999999,\"height\":5}}", "{\"main\":"}) {
    EXPECT_TRUE(tavio::parse_window_states(bad).empty()) << bad;
  }
  // An x without a y is dropped, and a mistyped flag does not reject the whole entry.
  auto partial = tavio::parse_window_states(R"({"main":{"width":900,"height":600,"x":5,"maximized":"no"}})");
  ASSERT_EQ(partial.count("main"), 1u);
  EXPECT_EQ(partial["main"], (WindowState{900, 600, std::nullopt, std::nullopt, false, true, true, false}));
}
