/*
 * Turns page requests into stored files. A request path is percent-decoded, repaired to valid
 * UTF-8 and reduced to a key, then resolve_asset tries that key and three fallbacks against the
 * sorted store. embedded_bytes finds an entry by binary search and decompresses it into a fresh
 * string on every call. content_type labels the result by its leading bytes before it falls back
 * to the key's extension. The anonymous-namespace helpers serve request_key only.
 */
#include "assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace tavio {

namespace {

// Returns -1 for any character that is not a hex digit, which tells percent_decode to keep the %
// literally.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Two characters must follow the %, so a trailing "%4" is copied unchanged, and so is "%zz".
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%41" gives 4*16+1 = 65, one byte.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Each invalid sequence becomes U+FFFD.
std::string utf8_repair(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  auto cont = [&](size_t j) { return j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80; };
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    // len stays 0 for bytes that can never start a sequence: stray continuation bytes, C0, C1 and
    // F5 and above.
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3;
    else if (c >= 0xF0 && c <= 0xF4) len = 4;
    size_t good = len == 0 ? 0 : 1;
    if (len > 1) {
      unsigned char c1 = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
      bool first_ok = cont(i + 1);
      // These checks narrow the second byte to reject overlong forms, surrogates and values above
      // U+10FFFF, as UTF-8 requires.
      if (c == 0xE0 && c1 < 0xA0) first_ok = false;
      if (c == 0xED && c1 > 0x9F) first_ok = false;
      if (c == 0xF0 && c1 < 0x90) first_ok = false;
      if (c == 0xF4 && c1 > 0x8F) first_ok = false;
      if (first_ok) {
        good = 2;
        while (good < len && cont(i + good)) ++good;
      }
    }
    if (len != 0 && good == len) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // A broken sequence consumes only the bytes that were valid so far, and at least one, so the
      // next byte is read afresh. For example, "\xE2\x82A" becomes U+FFFD followed by "A".
      i += std::max<size_t>(good, 1);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> embedded_bytes(std::span<const EmbeddedFile> store, std::string_view key) {
  // The binary search relies on the store being sorted by key.
  auto it = std::lower_bound(store.begin(), store.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
  if (it == store.end() || it->key != key) return std::nullopt;
  std::string out(it->raw_size, '\0');
  size_t size = out.size();
  if (it->raw_size == 0) return out;
  // Success alone is not enough: the output must fill exactly raw_size bytes, so a stream that
  // decodes to fewer bytes is refused.
  if (BrotliDecoderDecompress(it->size, reinterpret_cast<const uint8_t*>(it->data), &size,
                              reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != it->raw_size) {
    return std::nullopt;
  }
  return out;
}

std::string request_key(std::string_view path) {
  // Only one trailing slash is dropped, and this happens before decoding, so "/docs/" and "/docs"
  // give the same key.
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string key = utf8_repair(percent_decode(path));
  if (!key.empty() && key.front() == '/') key.erase(0, 1);
  // "/" becomes "" after the steps above and so maps to index.html.
  if (key.empty()) key = "index.html";
  return key;
}

std::string content_type(std::string_view key, std::string_view bytes) {
  struct Magic {
    std::string_view prefix;
    const char* type;
  };
  static constexpr std::array<Magic, 8> kMagic = {{
      {"\x89PNG\r\n\x1A\n", "image/png"},
      {"wOF2", "font/woff2"},
      {"wOFF", "font/woff"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {std::string_view("\0asm", 4), "application/wasm"},
      {"%PDF-", "application/pdf"},
  }};
  for (const auto& m : kMagic) {
    if (bytes.starts_with(m.prefix)) return m.type;
  }
  // WebP is recognised by two separate offsets, so it cannot sit in the prefix table.
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return "image/webp";

  struct Ext {
    std::string_view ext;
    const char* type;
  };
  static constexpr std::array<Ext, 14> kExt = {{
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".txt", "text/plain"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ico", "image/vnd.microsoft.icon"},
      {".wasm", "application/wasm"},
      {".map", "application/json"},
      {".wav", "audio/wav"},
  }};
  for (const auto& e : kExt) {
    // Matching is case-sensitive, so "LOGO.PNG" falls to application/octet-stream unless its
    // leading bytes were recognised above.
    if (key.ends_with(e.ext)) return e.type;
  }
  return "application/octet-stream";
}

std::optional<AssetResponse> resolve_asset(std::span<const EmbeddedFile> store, std::string_view path) {
  const std::string key = request_key(path);
  // For "/about" the order is "about", "about.html", "about/index.html", then "index.html". Any
  // unknown path therefore ends on the start page whenever index.html is stored.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("index.html")}) {
    // Store keys keep their leading "/" but candidate does not, which is why the slash is added
    // here and the extension is matched on candidate.
    if (auto bytes = embedded_bytes(store, "/" + candidate)) {
      std::string type = content_type(candidate, *bytes);
      return AssetResponse{candidate, std::move(*bytes), std::move(type)};
    }
  }
  return std::nullopt;
}

}  // namespace tavio
