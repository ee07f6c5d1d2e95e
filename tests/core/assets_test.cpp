/*
 * Tests the embedded asset store. FakeStore compresses files with Brotli into EmbeddedFile
 * entries. The tests check how resolve_asset maps request paths to keys and content types, how
 * request_key decodes paths, and that content_type looks at the bytes before the extension. The
 * last test checks that the built store holds exactly the page folder.
 */
#include "assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace {

// A store built the way the build builds the real one.
class FakeStore {
 public:
  // Brotli quality 9 with the default window. The buffer starts at the encoder's worst-case bound
  // plus slack and is cut to the size the encoder reports. Keys get the leading "/" that lookups
  // expect.
  explicit FakeStore(std::map<std::string, std::string> files) {
    for (auto& [key, raw] : files) {
      size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
      std::string packed(size, '\0');
      BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                            reinterpret_cast<const uint8_t*>(raw.data()), &size,
                            reinterpret_cast<uint8_t*>(packed.data()));
      packed.resize(size);
      keys_.push_back("/" + key);
      packed_.push_back(std::move(packed));
      raw_sizes_.push_back(raw.size());
    }
    // Entries are built in a second pass, after the vectors stop growing, because they point into
    // packed_'s strings, whose data can move while packed_ grows.
    for (size_t i = 0; i < keys_.size(); ++i) {
      entries_.push_back({keys_[i], packed_[i].data(), packed_[i].size(), raw_sizes_[i]});
    }
  }
  std::span<const tavio::EmbeddedFile> span() const { return entries_; }

 private:
  std::vector<std::string> keys_, packed_;
  std::vector<size_t> raw_sizes_;
  std::vector<tavio::EmbeddedFile> entries_;
};

// Both constants open with signature bytes that content sniffing is checked against in
// ContentSniffedBeforeExtension.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + std::string("\0\0\0\rIHDR", 8);
const std::string kWoff2 = "wOF2\x00\x01\x00\x00rest";

}  // namespace

// Each case resolves a path and checks the key, the type and that the bytes equal the stored file.
// The table shows the rules: an empty path, "/" and a trailing slash reach index.html, and "/x"
// tries x.html while "/d" reaches d/index.html. Matching ignores case, percent escapes are
// decoded, even %2F, "../" cannot leave the store, and unknown or undecodable paths fall back to
// index.html.
TEST(Assets, RequestPathsTable) {
  FakeStore store({
      {"index.html", "<!doctype html>"},
      {"x.html", "x page"},
      {"d/index.html", "d page"},
      {"a b.png", kPng},
      {"\xC3\xA9.txt", "accent"},
      {"style.css", "body{}"},
      {"app.js", "export {}"},
      {"vendor/maplibre-gl-worker.mjs", "self.onmessage=null"},
      {"fonts/f.woff2", kWoff2},
      {"poi/cafe.png", kPng},
      {"data.json", "{}"},
      {"icons/s.svg", "<svg/>"},
      {"fonts/README.txt", "licence"},
      {"blob.bin", "\x01\x02"},
  });
  struct Case {
    const char* path;
    const char* key;
    const char* type;
  };
  const Case cases[] = {
      {"", "index.html", "text/html"},
      {"/", "index.html", "text/html"},
      {"/index.html", "index.html", "text/html"},
      {"/index.html/", "index.html", "text/html"},
      {"/x", "x.html", "text/html"},
      {"/x.html", "x.html", "text/html"},
      {"/d", "d/index.html", "text/html"},
      {"/d/", "d/index.html", "text/html"},
      {"/missing.js", "index.html", "text/html"},
      {"/INDEX.HTML", "index.html", "text/html"},
      {"/a%20b.png", "a b.png", "image/png"},
      {"/%C3%A9.txt", "\xC3\xA9.txt", "text/plain"},
      {"/%FF", "index.html", "text/html"},
      {"/style.css", "style.css", "text/css"},
      {"/app.js", "app.js", "text/javascript"},
      {"/vendor/maplibre-gl-worker.mjs", "vendor/maplibre-gl-worker.mjs", "text/javascript"},
      {"/vendor%2Fmaplibre-gl-worker.mjs", "vendor/maplibre-gl-worker.mjs", "text/javascript"},
      {"/fonts/f.woff2", "fonts/f.woff2", "font/woff2"},
      {"/poi/cafe.png", "poi/cafe.png", "image/png"},
      {"/data.json", "data.json", "application/json"},
      {"/icons/s.svg", "icons/s.svg", "image/svg+xml"},
      {"/fonts/README.txt", "fonts/README.txt", "text/plain"},
      {"/blob.bin", "blob.bin", "application/octet-stream"},
      {"/../index.html", "index.html", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = tavio::resolve_asset(store.span(), c.path);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->key, c.key);
    EXPECT_EQ(got->content_type, c.type);
    EXPECT_EQ(got->bytes, *tavio::embedded_bytes(store.span(), std::string("/") + c.key));
  }
}

// Without index.html there is nothing to fall back to, so the root and unknown paths fail.
// embedded_bytes does exact lookups that need the leading slash and do no case folding.
TEST(Assets, NoFallbackLeftIsAnError) {
  FakeStore store(std::map<std::string, std::string>{{"app.js", "x"}});
  EXPECT_FALSE(tavio::resolve_asset(store.span(), "/"));
  EXPECT_FALSE(tavio::resolve_asset(store.span(), "/missing"));
  EXPECT_FALSE(tavio::embedded_bytes(store.span(), "app.js"));  // keys carry the leading "/"
  EXPECT_FALSE(tavio::embedded_bytes(store.span(), "/App.js"));
}

// Leading and trailing slashes are stripped and an empty result becomes index.html. Valid escapes
// decode, %2F included, while malformed ones such as %zz or %4 stay as written. Escapes that would
// give invalid UTF-8 come out as the replacement bytes listed.
TEST(Assets, RequestKeys) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "index.html"},         {"/", "index.html"},        {"//", "index.html"},
      {"/a/b/", "a/b"},           {"/a%2Fb", "a/b"},          {"/%zz", "%zz"},
      {"/%4", "%4"},              {"/%41", "A"},              {"/%FF", "\xEF\xBF\xBD"},
      {"/%C3", "\xEF\xBF\xBD"},   {"/%E2%80%A8", "\xE2\x80\xA8"}, {"/config.json", "config.json"},
  };
  for (auto [path, key] : cases) EXPECT_EQ(tavio::request_key(path), key) << path;
}

// The sniffed type wins over the file name; the extension decides only when the bytes match
// nothing known, as in the .mjs case.
TEST(Assets, ContentSniffedBeforeExtension) {
  EXPECT_EQ(tavio::content_type("odd.txt", kPng), "image/png");
  EXPECT_EQ(tavio::content_type("font.bin", kWoff2), "font/woff2");
  EXPECT_EQ(tavio::content_type("a.mjs", "export{}"), "text/javascript");
}

// Every file of the page folder comes back byte for byte, and nothing else is there.
TEST(Assets, EveryPageFileRoundTrips) {
  // TAVIO_WEB_DIR is the page folder from the build. Every regular file except config.json and
  // dot-files must match its store entry byte for byte, the counts must agree, and every store key
  // must map back to a file, so the store holds no more and no fewer files.
  const fs::path root = TAVIO_WEB_DIR;
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string key = "/" + entry.path().lexically_relative(root).generic_string();
    // Only the file's own name is checked for a leading dot, so a file inside a dot-folder is
    // still expected in the store.
    if (key == "/config.json" || entry.path().filename().string().starts_with(".")) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto got = tavio::embedded_bytes(tavio::web_files(), key);
    ASSERT_TRUE(got) << key << " is not in the store (rebuild after adding files)";
    EXPECT_TRUE(*got == want) << key;
  }
  EXPECT_EQ(tavio::web_files().size(), files);
  for (const auto& f : tavio::web_files()) {
    EXPECT_TRUE(fs::is_regular_file(root / f.key.substr(1))) << f.key;
  }
  // The vendor module must be present and config.json must stay out, whatever the folder walk
  // above found.
  EXPECT_TRUE(tavio::embedded_bytes(tavio::web_files(), "/vendor/maplibre-gl.mjs"));
  EXPECT_FALSE(tavio::embedded_bytes(tavio::web_files(), "/config.json"));
}
