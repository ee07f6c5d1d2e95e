/*
 * Reads and writes the settings file. parse_settings accepts either an object with optional sound,
 * funToasts and units members, ignoring other keys, or an array of up to three values in that
 * order. It rejects the whole text on a wrong type, a repeated member or a leading byte-order
 * mark. write_settings always emits the object form, and an empty path means there is no file to
 * load or save.
 */
#include "settings.h"

#include <nlohmann/json.hpp>

#include "file_util.h"

namespace tavio {

namespace {

using nlohmann::json;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// index is a member's position as given by member_index; any index outside 0 to 2 fails.
bool read_member(const json& v, int index, Settings& s) {
  switch (index) {
    case 0:
      if (!v.is_boolean()) return false;
      s.sound = v.get<bool>();
      return true;
    case 1:
      if (!v.is_boolean()) return false;
      s.funToasts = v.get<bool>();
      return true;
    case 2:
      if (!v.is_string()) return false;
      s.units = v.get<std::string>();
      return true;
  }
  return false;
}

int member_index(std::string_view key) {
  if (key == "sound") return 0;
  if (key == "funToasts") return 1;
  if (key == "units") return 2;
  return -1;
}

}  // namespace

std::optional<Settings> parse_settings(std::string_view text) {
  // The JSON reader skips a byte-order mark by itself; the file format has none.
  if (text.starts_with(kBom)) return std::nullopt;

  // The reader keeps the last of repeated keys, so count ours as they go by.
  int seen[3] = {0, 0, 0};
  bool top_is_object = false;
  // The callback sees each key at depth 1 before the reader merges duplicates. top_is_object
  // limits counting to a top-level object, so an array's keys are never counted. Example:
  // {"sound":true,"sound":false} leaves seen[0] at 2 and is refused.
  json::parser_callback_t count_keys = [&](int depth, json::parse_event_t event, json& parsed) {
    if (depth == 0 && event == json::parse_event_t::object_start) top_is_object = true;
    if (top_is_object && depth == 1 && event == json::parse_event_t::key) {
      int i = member_index(parsed.get_ref<const std::string&>());
      if (i >= 0) ++seen[i];
    }
    return true;
  };
  json doc = json::parse(text.begin(), text.end(), count_keys, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::nullopt;

  Settings s;
  if (doc.is_object()) {
    for (int i = 0; i < 3; ++i) {
      if (seen[i] > 1) return std::nullopt;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      int i = member_index(it.key());
      if (i >= 0 && !read_member(it.value(), i, s)) return std::nullopt;
    }
    return s;
  }
  if (doc.is_array()) {
    // In the array form, positions map to members by index, so [false] sets only sound and the
    // other two keep their defaults.
    if (doc.size() > 3) return std::nullopt;
    for (size_t i = 0; i < doc.size(); ++i) {
      if (!read_member(doc[i], static_cast<int>(i), s)) return std::nullopt;
    }
    return s;
  }
  return std::nullopt;
}

std::string write_settings(const Settings& s) {
  std::string out = "{\n  \"sound\": ";
  out += s.sound ? "true" : "false";
  out += ",\n  \"funToasts\": ";
  out += s.funToasts ? "true" : "false";
  out += ",\n  \"units\": ";
  // The units string goes through the JSON writer for quoting and escaping, and invalid UTF-8
  // becomes replacement characters instead of an exception.
  out += json(s.units).dump(-1, ' ', false, json::error_handler_t::replace);
  out += "\n}";
  return out;
}

Settings load_settings(const std::filesystem::path& file) {
  if (file.empty()) return {};
  auto text = read_file(file);
  if (!text) return {};
  return parse_settings(*text).value_or(Settings{});
}

bool save_settings(const std::filesystem::path& file, const Settings& s) {
  if (file.empty()) return false;
  return write_file_atomic(file, write_settings(s));
}

}  // namespace tavio
