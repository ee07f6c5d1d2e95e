/*
 * Recognises a deep link on the first start's command line. url_scheme reads and lower-cases an
 * address's scheme, and deep_link_from_args accepts argv[1] only when that scheme is one of the
 * configured ones.
 */
#include "deep_link.h"

#include <cctype>

#include "config.h"

namespace tavio {

std::optional<std::string> url_scheme(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    // Digits, +, - and . are allowed only after the first character, so "1ab:x" yields nullopt.
    bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

std::optional<std::string> deep_link_from_args(const std::vector<std::string>& argv) {
  if (argv.size() != 2) return std::nullopt;
  auto scheme = url_scheme(argv[1]);
  if (!scheme) return std::nullopt;
  for (auto configured : config::kDeepLinkSchemes) {
    if (*scheme == configured) return argv[1];
  }
  return std::nullopt;
}

}  // namespace tavio
