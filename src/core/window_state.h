// Saved state of the program's windows, kept in a file of the configuration
// folder and written at a normal end only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavio {

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

struct WindowState {
  int width = 0;  // inner size (logical pixels) while neither maximized nor fullscreen
  int height = 0;
  std::optional<int> x, y;  // position while neither maximized nor fullscreen
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

using WindowStates = std::map<std::string, WindowState>;  // by window label

// Entries that are not well formed are left out; a broken file gives none.
WindowStates parse_window_states(std::string_view text);
std::string write_window_states(const WindowStates& states);

}  // namespace tavio
