// The page's files carried in the executable, and how requests map to them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "embedded.h"

namespace tavio {

// The file's exact bytes, decompressed anew on every call; nullopt when the
// key (for instance "/index.html") is not in the store.
std::optional<std::string> embedded_bytes(std::span<const EmbeddedFile> store, std::string_view key);

// Request path to store key: one trailing "/" dropped, percent-decoded
// (invalid UTF-8 replaced), leading "/" dropped; empty becomes "index.html".
std::string request_key(std::string_view path);

// PNG, WOFF2 and other self-describing files by their first bytes, the rest
// by extension.
std::string content_type(std::string_view key, std::string_view bytes);

struct AssetResponse {
  std::string key;  // the key that answered, without the leading "/"
  std::string bytes;
  std::string content_type;
};

// The store's answer for a request path of the page's own origin: the key,
// then key + ".html", key + "/index.html", then "index.html". nullopt when
// none of them is in the store.
std::optional<AssetResponse> resolve_asset(std::span<const EmbeddedFile> store, std::string_view path);

// The one path answered from an installation file instead of the store.
inline constexpr std::string_view kConfigJsonKey = "config.json";

}  // namespace tavio
