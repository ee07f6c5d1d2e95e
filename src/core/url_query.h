// A small absolute-URL reader for deep links, and form-encoded query lookup.
//
// General URL libraries lower-case every host or keep "+" in values; deep
// links need the host exactly as written and form decoding of the query.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavio {

struct ParsedUrl {
  std::string scheme;                   // lower-cased
  std::optional<std::string> host;      // as written; absent without "//"
  std::optional<std::string> query;     // after the first "?", before "#"
  std::optional<std::string> fragment;  // after the first "#"
};

// Reads an absolute address the way browsers do for scheme, host and query;
// nullopt when it is not one.
std::optional<ParsedUrl> parse_url(std::string_view input);

// Form decoding: "+" to space, then %XX escapes, then invalid UTF-8 to U+FFFD.
std::string form_decode(std::string_view text);

// Decoded value of the first query pair whose decoded key equals key exactly.
std::optional<std::string> query_param(const ParsedUrl& url, std::string_view key);

}  // namespace tavio
