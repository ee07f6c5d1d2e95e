/*
 * Reads and writes the saved window states as one JSON object keyed by window label.
 * parse_window_states parses without exceptions and skips entries whose width or height is
 * missing, not an integer or out of range. It keeps x and y only as a pair and fills missing flags
 * with the same defaults WindowState uses. write_window_states writes the same members, with x and
 * y only as a pair.
 */
#include "window_state.h"

#include <nlohmann/json.hpp>

namespace tavio {

namespace {

using nlohmann::json;

// Sizes must lie in 1 to this value and positions in minus this to this value.
constexpr int kMaxExtent = 32767;

std::optional<int> int_member(const json& o, const char* key, int lo, int hi) {
  auto it = o.find(key);
  // Only JSON integers count, so 800.0 or "800" are treated as missing. Reading as long long lets
  // the range check run before the narrowing cast.
  if (it == o.end() || !it->is_number_integer()) return std::nullopt;
  auto v = it->get<long long>();
  if (v < lo || v > hi) return std::nullopt;
  return static_cast<int>(v);
}

bool bool_member(const json& o, const char* key, bool fallback) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace

WindowStates parse_window_states(std::string_view text) {
  WindowStates out;
  auto doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return out;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const json& o = it.value();
    if (!o.is_object()) continue;
    auto w = int_member(o, "width", 1, kMaxExtent);
    auto h = int_member(o, "height", 1, kMaxExtent);
    if (!w || !h) continue;
    WindowState s;
    s.width = *w;
    s.height = *h;
    s.x = int_member(o, "x", -kMaxExtent, kMaxExtent);
    s.y = int_member(o, "y", -kMaxExtent, kMaxExtent);
    // A position is kept only as a pair: x without a valid y loses both.
    if (!s.x || !s.y) s.x = s.y = std::nullopt;
    s.maximized = bool_member(o, "maximized", false);
    s.visible = bool_member(o, "visible", true);
    s.decorated = bool_member(o, "decorated", true);
    s.fullscreen = bool_member(o, "fullscreen", false);
    out[it.key()] = s;
  }
  return out;
}

std::string write_window_states(const WindowStates& states) {
  json doc = json::object();
  for (const auto& [label, s] : states) {
    nlohmann::ordered_json o;
    o["width"] = s.width;
    o["height"] = s.height;
    if (s.x && s.y) {
      o["x"] = *s.x;
      o["y"] = *s.y;
    }
    o["maximized"] = s.maximized;
    o["visible"] = s.visible;
    o["decorated"] = s.decorated;
    o["fullscreen"] = s.fullscreen;
    doc[label] = json::parse(o.dump());
  }
  // Indented by two spaces, and invalid UTF-8 in labels is replaced instead of making dump throw.
  return doc.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace tavio
