/*
 * Parses absolute addresses into scheme, host, query and fragment, and looks up form-encoded
 * values in the query. parse_url drops controls and spaces, reads and lower-cases the scheme, and
 * cuts the fragment and then the query off the tail. It passes the authority text to
 * read_authority, which splits off userinfo and port and checks the host with the character tests
 * above it. query_param walks the query's '&'-separated pairs and decodes each key and value with
 * form_decode, which expands '+' and %XX escapes and repairs the bytes with utf8_lossy.
 */
#include "url_query.h"

#include <algorithm>

#include "text_utf8.h"

namespace tavio {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Called only on characters that passed is_hex; any other character falls through to the
// upper-case branch and gives a meaningless value.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// An exact, case-sensitive match, so callers must pass an already lower-cased scheme, as parse_url
// does.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

bool forbidden_host_char(char c) {
  // The explicit length of 17 keeps the leading NUL byte inside the view; built from the literal
  // alone, the view would stop at that NUL and be empty.
  static constexpr std::string_view kForbidden("\0\t\n\r #/:<>?@[\\]^|", 17);
  return kForbidden.find(c) != std::string_view::npos;
}

// The stricter set for special schemes: the host set plus every C0 control, DEL and '%'.
bool forbidden_domain_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return forbidden_host_char(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

// Accepts digits only, and an empty port passes because all_of over nothing is true. Leading zeros
// are skipped before the length test, so "0000080" reads as 80 and passes, and a run of six
// significant digits is refused before stoul sees it.
bool valid_port(std::string_view port) {
  if (!std::all_of(port.begin(), port.end(), is_digit)) return false;
  size_t i = port.find_first_not_of('0');
  if (i == std::string_view::npos) return true;
  return port.size() - i <= 5 && std::stoul(std::string(port.substr(i))) <= 65535;
}

bool plausible_ipv6(std::string_view inside) {
  if (inside.empty()) return false;
  return std::all_of(inside.begin(), inside.end(),
                     [](char c) { return is_hex(c) || c == ':' || c == '.'; }) &&
         inside.find(':') != std::string_view::npos;
}

// Splits "userinfo@host:port" and checks it; the host as written, or nullopt
// on failure.
std::optional<std::string> read_authority(std::string_view auth, bool special) {
  // The last '@' ends the userinfo, so "a@b@h" leaves host "h". Userinfo is neither checked nor
  // kept.
  size_t at = auth.rfind('@');
  std::string_view hostport = at == std::string_view::npos ? auth : auth.substr(at + 1);
  // An '@' with nothing after it is refused.
  if (at != std::string_view::npos && hostport.empty()) return std::nullopt;

  std::string_view host, port;
  bool has_port = false;
  // A bracketed host keeps its brackets in the result. After ']' there may be nothing or a ':'
  // port, so "[::1]x" fails.
  if (!hostport.empty() && hostport.front() == '[') {
    size_t close = hostport.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    if (!plausible_ipv6(hostport.substr(1, close - 1))) return std::nullopt;
    host = hostport.substr(0, close + 1);
    std::string_view rest = hostport.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      has_port = true;
      port = rest.substr(1);
    }
  } else {
    // Without brackets, the first ':' starts the port, so "h:1:2" gives port "1:2", which
    // valid_port refuses.
    size_t colon = hostport.find(':');
    host = hostport.substr(0, colon);
    if (colon != std::string_view::npos) {
      has_port = true;
      port = hostport.substr(colon + 1);
    }
    if (special) {
      if (std::any_of(host.begin(), host.end(), forbidden_domain_char)) return std::nullopt;
    } else if (std::any_of(host.begin(), host.end(), forbidden_host_char)) {
      return std::nullopt;
    }
  }
  // A port needs a host, so ":80" fails. An empty authority with no port returns an empty host,
  // and parse_url decides per scheme whether that is allowed.
  if (has_port && host.empty()) return std::nullopt;
  if (has_port && !valid_port(port)) return std::nullopt;
  return std::string(host);
}

}  // namespace

// The returned ParsedUrl holds no path. The fragment is cut before the query, so in "a:x#p?q" the
// '?' stays in fragment "p?q" and there is no query.
std::optional<ParsedUrl> parse_url(std::string_view raw) {
  // Browsers drop surrounding controls and spaces, and tabs and line breaks anywhere.
  size_t b = 0, e = raw.size();
  while (b < e && static_cast<unsigned char>(raw[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(raw[e - 1]) <= 0x20) --e;
  std::string in;
  in.reserve(e - b);
  for (size_t i = b; i < e; ++i) {
    if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') in.push_back(raw[i]);
  }

  // The scheme must start with a letter. It then runs over letters, digits, '+', '-' and '.' up to
  // a required ':', so "1a:" and "mailto" both give nullopt.
  if (in.empty() || !is_alpha(in[0])) return std::nullopt;
  size_t colon = 1;
  while (colon < in.size() && (is_alpha(in[colon]) || is_digit(in[colon]) || in[colon] == '+' ||
                               in[colon] == '-' || in[colon] == '.')) {
    ++colon;
  }
  if (colon >= in.size() || in[colon] != ':') return std::nullopt;

  ParsedUrl url;
  url.scheme = in.substr(0, colon);
  // Lower-cases ASCII letters only; other bytes are left as they are.
  std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
  const bool special = is_special(url.scheme);

  std::string_view rest = std::string_view(in).substr(colon + 1);
  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  size_t q = rest.find('?');
  if (q != std::string_view::npos) {
    url.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  // Under a special scheme, a backslash counts as a slash, both when skipping into the authority
  // and when finding its end.
  auto slash = [&](char c) { return c == '/' || (special && c == '\\'); };
  if (special && url.scheme != "file") {
    // Any run of slashes introduces the authority of a special address.
    size_t i = 0;
    while (i < rest.size() && slash(rest[i])) ++i;
    std::string_view after = rest.substr(i);
    size_t end = 0;
    while (end < after.size() && !slash(after[end])) ++end;
    auto host = read_authority(after.substr(0, end), true);
    if (!host || host->empty()) return std::nullopt;
    url.host = std::move(host);
  } else if (rest.size() >= 2 && slash(rest[0]) && slash(rest[1])) {
    std::string_view after = rest.substr(2);
    size_t end = 0;
    while (end < after.size() && !slash(after[end])) ++end;
    auto host = read_authority(after.substr(0, end), special);
    if (!host) return std::nullopt;
    url.host = std::move(host);
  }
  return url;
}

// '+' is replaced before escapes are expanded, so "%2B" yields a literal '+' while "+" yields a
// space. A '%' without two hex digits after it is kept as it is: "100%zz" stays unchanged.
std::string form_decode(std::string_view text) {
  std::string plus(text);
  std::replace(plus.begin(), plus.end(), '+', ' ');
  std::string bytes;
  bytes.reserve(plus.size());
  for (size_t i = 0; i < plus.size(); ++i) {
    if (plus[i] == '%' && i + 2 < plus.size() && is_hex(plus[i + 1]) && is_hex(plus[i + 2])) {
      // The decoded bytes may be any value, including NUL or broken UTF-8, so the buffer goes
      // through utf8_lossy instead of being returned raw.
      bytes.push_back(static_cast<char>(hex_value(plus[i + 1]) * 16 + hex_value(plus[i + 2])));
      i += 2;
    } else {
      bytes.push_back(plus[i]);
    }
  }
  return utf8_lossy(bytes);
}

// Keys are compared after decoding, so "a%20b=1" matches key "a b". The first match wins: for
// "a=1&a=2", key "a" gives "1".
std::optional<std::string> query_param(const ParsedUrl& url, std::string_view key) {
  if (!url.query) return std::nullopt;
  std::string_view q = *url.query;
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view piece = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    // Empty pieces from "&&" or a trailing '&' are skipped.
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    std::string_view k = piece.substr(0, eq);
    // A piece without '=' is a key with an empty value, so with "?flag" the key "flag" returns "".
    std::string_view v = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    if (form_decode(k) == key) return form_decode(v);
  }
  return std::nullopt;
}

}  // namespace tavio
