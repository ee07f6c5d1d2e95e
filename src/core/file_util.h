// Small file helpers shared by the shell's writers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavio {

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& file);

// Creates missing folders, writes a temporary file beside `file`, flushes it
// to disk and renames it over `file`. On any failure the old file is left as
// it was and false is returned; nothing throws.
bool write_file_atomic(const std::filesystem::path& file, std::string_view bytes);

}  // namespace tavio
