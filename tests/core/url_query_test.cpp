/*
 * Tests URL parsing, query-parameter lookup and lossy UTF-8 repair with table-driven cases, each
 * run under SCOPED_TRACE so a failure names its input. parse_url returns an optional result
 * holding a scheme, an optional host and an optional query. query_param reads from that parsed
 * result, so its cases must parse first.
 */
#include "url_query.h"

#include <gtest/gtest.h>

#include "text_utf8.h"

namespace tavio {
namespace {

// One expected outcome; when parses is false the remaining fields are never compared.
struct ParseCase {
  const char* input;
  bool parses;
  const char* scheme;
  const char* host;   // nullptr: no host
  const char* query;  // nullptr: no query
};

TEST(ParseUrl, SchemeHostAndQuery) {
  // Accepted rows show that the scheme is lowercased while host case is kept, that surrounding
  // whitespace, control characters and an embedded newline are dropped, that userinfo and port are
  // removed from the host, that '#' ends the query even when a '?' follows it, and that an empty
  // authority gives an empty host rather than none. Rejected rows cover a port that is too large
  // or not numeric, a port or userinfo with no host, a space or '^' in the host, and a scheme that
  // is missing, empty or starts with a digit.
  const ParseCase cases[] = {
      {"tavio://oauth?code=abc&state=s1", true, "tavio", "oauth", "code=abc&state=s1"},
      {"TAVIO://oauth?code=1", true, "tavio", "oauth", "code=1"},
      {"TaViO://OAUTH", true, "tavio", "OAUTH", nullptr},
      {"tavio:oauth?code=1", true, "tavio", nullptr, "code=1"},
      {"tavio:/oauth", true, "tavio", nullptr, nullptr},
      {"tavio://oauth#code=abc", true, "tavio", "oauth", nullptr},
      {"tavio://oauth/some/path?x=1#frag?y", true, "tavio", "oauth", "x=1"},
      {"tavio://user:pw@oauth:8080?x", true, "tavio", "oauth", "x"},
      {"tavio://?code=1", true, "tavio", "", "code=1"},
      {"  \ttavio://oa\nuth?code=1 \x01", true, "tavio", "oauth", "code=1"},
      {"tavio://[::1]:80", true, "tavio", "[::1]", nullptr},
      {"https://RideWithGPS.com/x?y", true, "https", "RideWithGPS.com", "y"},
      {"file:///tmp/x", true, "file", "", nullptr},
      {"tavio://oauth:99999", false, "", nullptr, nullptr},
      {"tavio://oauth:8a", false, "", nullptr, nullptr},
      {"tavio://:80", false, "", nullptr, nullptr},
      {"tavio://user@", false, "", nullptr, nullptr},
      {"tavio://oa uth", false, "", nullptr, nullptr},
      {"tavio://oa^uth", false, "", nullptr, nullptr},
      {"https://", false, "", nullptr, nullptr},
      {"http://a b/", false, "", nullptr, nullptr},
      {"oauth", false, "", nullptr, nullptr},
      {"1tavio://oauth", false, "", nullptr, nullptr},
      {"://oauth", false, "", nullptr, nullptr},
      {"", false, "", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse_url(c.input);
    // ASSERT leaves the whole test on mismatch, which keeps the dereferences below from touching
    // an empty optional.
    ASSERT_EQ(url.has_value(), c.parses);
    if (!url) continue;
    EXPECT_EQ(url->scheme, c.scheme);
    ASSERT_EQ(url->host.has_value(), c.host != nullptr);
    if (c.host) EXPECT_EQ(*url->host, c.host);
    ASSERT_EQ(url->query.has_value(), c.query != nullptr);
    if (c.query) EXPECT_EQ(*url->query, c.query);
  }
}

TEST(QueryParam, FormDecodingAndFirstMatch) {
  struct Case {
    const char* address;
    const char* key;
    const char* value;  // nullptr: no match
  };
  // Keys match case-sensitively after decoding, and the first match wins. Empty segments are
  // skipped, the value splits at the first '=', and a literal '+' becomes a space. Percent escapes
  // decode in keys and values, malformed escapes stay literal, and decoded bytes that are not
  // valid UTF-8 are replaced. Text after '#' is never searched.
  const Case cases[] = {
      {"tavio://oauth?code=abc&state=s1", "code", "abc"},
      {"tavio://oauth?code=abc&state=s1", "state", "s1"},
      {"tavio://oauth?code=&state=s1", "code", ""},
      {"tavio://oauth?code", "code", ""},
      {"tavio://oauth?code=1&code=2", "code", "1"},
      {"tavio://oauth?Code=1", "code", nullptr},
      {"tavio://oauth?&&code=x&&", "code", "x"},
      {"tavio://oauth?a=b=c", "a", "b=c"},
      {"tavio://oauth?d=two+words%20here", "d", "two words here"},
      {"tavio://oauth?d=%2B", "d", "+"},
      {"tavio://oauth?d=%C3%A9", "d", "\xC3\xA9"},
      {"tavio://oauth?d=%FF", "d", "\xEF\xBF\xBD"},
      {"tavio://oauth?d=%zz%4", "d", "%zz%4"},
      {"tavio://oauth?d=%e2%82", "d", "\xEF\xBF\xBD"},
      {"tavio://oauth?c%6Fde=k", "code", "k"},
      {"tavio://oauth?x+y=1", "x y", "1"},
      {"tavio://oauth#code=abc", "code", nullptr},
      {"tavio://oauth?state=a#code=abc", "code", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " / " + c.key);
    auto url = parse_url(c.address);
    // Every address in this table must parse.
    ASSERT_TRUE(url);
    auto v = query_param(*url, c.key);
    ASSERT_EQ(v.has_value(), c.value != nullptr);
    if (c.value) EXPECT_EQ(*v, c.value);
  }
}

TEST(Utf8Lossy, ReplacesEachBrokenSequence) {
  // Valid multi-byte text passes through unchanged. A truncated sequence becomes a single
  // replacement, and the byte after it survives. The last three rows are rejected byte by byte, so
  // each input byte yields its own replacement.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\xB2", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\xB2"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},
      {"\xE2\x82"
       "A",
       "\xEF\xBF\xBD"
       "A"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a lone surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out);
}

}  // namespace
}  // namespace tavio
