// Files carried inside the executable, Brotli-compressed at build time.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tavio {

struct EmbeddedFile {
  std::string_view key;  // "/index.html", "/vendor/maplibre-gl.mjs", ...
  const char* data;      // Brotli stream
  std::size_t size;      // compressed size
  std::size_t raw_size;  // the file's own size
};

namespace generated {
// Sorted by key.
extern const EmbeddedFile kWebFiles[];
extern const std::size_t kWebFilesCount;
extern const EmbeddedFile kIconFiles[];
extern const std::size_t kIconFilesCount;
}  // namespace generated

inline std::span<const EmbeddedFile> web_files() {
  return {generated::kWebFiles, generated::kWebFilesCount};
}
inline std::span<const EmbeddedFile> icon_files() {
  return {generated::kIconFiles, generated::kIconFilesCount};
}

}  // namespace tavio
