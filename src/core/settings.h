// The rider's menu preferences, kept in settings.json.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavio {

struct Settings {
  bool sound = true;
  bool funToasts = true;
  std::string units = "imperial";  // "imperial" or "metric"

  bool operator==(const Settings&) const = default;
};

// All or nothing: any fault in the text gives nullopt (the caller uses defaults).
std::optional<Settings> parse_settings(std::string_view text);

// Pretty-printed, two-space indent, keys in order, no final line feed.
std::string write_settings(const Settings& s);

// Reads the file; defaults on any failure. Never writes.
Settings load_settings(const std::filesystem::path& file);

// Atomic replace (temporary file, flush, rename). False on any failure,
// leaving the old file as it was.
bool save_settings(const std::filesystem::path& file, const Settings& s);

}  // namespace tavio
