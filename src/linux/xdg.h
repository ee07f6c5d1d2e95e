// Per-user folders (XDG Base Directory rules).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavio::linux_shell {

// $XDG_CONFIG_HOME (when absolute) or ~/.config, and so on.
std::optional<std::filesystem::path> config_home();
std::optional<std::filesystem::path> data_home();
std::optional<std::filesystem::path> cache_home();

// The program's folder below config_home(): settings.json, window state.
std::optional<std::filesystem::path> app_config_dir();

// A private (0700, ours) folder for the lock and socket: the program's
// folder in $XDG_RUNTIME_DIR, or one below /tmp when that is unset.
std::optional<std::filesystem::path> app_runtime_dir(std::string& error);

// The running executable's full path.
std::string executable_path();

}  // namespace tavio::linux_shell
