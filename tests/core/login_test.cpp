/*
 * Checks how an OAuth deep link becomes a call to the page's oauthResult with code, error and
 * state, each a JSON string or null, followed by raising the window. The payload is a JSON array
 * of address strings, and one malformed element rejects the whole payload. A second instance's
 * command line takes the same path only when it is exactly the program plus one matching address;
 * it raises the window in every case.
 */
#include "login.h"

#include <gtest/gtest.h>

#include "recording_host.h"

namespace tavio {
namespace {

using nlohmann::json;
using testing::RecordingHost;

// Error text sent when the address carries neither a code nor an error.
const char* kNoLogin = "RWGPS didn't send Tavio back a login";

std::string payload_of(const std::vector<std::string>& urls) { return json(urls).dump(); }

TEST(OauthDeepLink, AddressToPageCall) {
  struct Case {
    const char* address;
    std::string script;  // empty: the address is skipped
  };
  const std::string p = "window.coursemill?.oauthResult(";
  // A present code wins and any error is ignored. access_denied becomes "canceled"; otherwise the
  // description is used, else the error name. Values are percent-decoded with + as space, invalid
  // UTF-8 becomes the replacement character, and a bad escape stays literal. The first repeated
  // key wins. Keys and the oauth host are case-sensitive, the scheme is not, and a fragment is
  // never read.
  const Case cases[] = {
      {"tavio://oauth?code=abc&state=s1&extra=1", p + "\"abc\", null, \"s1\")"},
      {"tavio://oauth?code=abc", p + "\"abc\", null, null)"},
      {"tavio://oauth?state=s%2F1&code=a+b", p + "\"a b\", null, \"s/1\")"},
      {"tavio://oauth?code=ok&error=access_denied", p + "\"ok\", null, null)"},
      {"tavio://oauth?error=access_denied&error_description=The+user+denied&state=s",
       p + "null, \"canceled\", \"s\")"},
      {"tavio://oauth?error=server_error&error_description=Try+again+later",
       p + "null, \"Try again later\", null)"},
      {"tavio://oauth?error=invalid_scope&state=z", p + "null, \"invalid_scope\", \"z\")"},
      {"tavio://oauth?error=ACCESS_DENIED", p + "null, \"ACCESS_DENIED\", null)"},
      {"tavio://oauth?error_description=%22quoted%22%5C%0A",
       p + "null, \"\\\"quoted\\\"\\\\\\n\", null)"},
      {"tavio://oauth", p + "null, \"" + kNoLogin + "\", null)"},
      {"tavio://oauth?state=s1", p + "null, \"" + kNoLogin + "\", \"s1\")"},
      {"tavio://oauth?code=", p + "\"\", null, null)"},
      {"tavio://oauth?code=1&code=2", p + "\"1\", null, null)"},
      {"tavio://oauth?Code=1", p + "null, \"" + kNoLogin + "\", null)"},
      {"tavio://oauth?code=%C3%A9", p + "\"\xC3\xA9\", null, null)"},
      {"tavio://oauth?code=%FF", p + "\"\xEF\xBF\xBD\", null, null)"},
      {"tavio://oauth?code=%zz", p + "\"%zz\", null, null)"},
      {"tavio://oauth#code=abc", p + "null, \"" + kNoLogin + "\", null)"},
      {"TAVIO://oauth?code=abc", p + "\"abc\", null, null)"},
      {"tavio://oauth/anything?code=abc", p + "\"abc\", null, null)"},
      {"tavio://OAUTH?code=abc", ""},
      {"tavio:oauth?code=abc", ""},
      {"tavio:///oauth?code=abc", ""},
      {"tavio://login?code=abc", ""},
      {"https://oauth?code=abc", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    RecordingHost host;
    on_oauth_deep_link(host, payload_of({c.address}));
    host.drain();
    // An empty expected script means the address is skipped entirely, without even raising the
    // window.
    if (c.script.empty()) {
      EXPECT_TRUE(host.log.empty());
    } else {
      EXPECT_EQ(host.log, (std::vector<std::string>{"eval " + c.script, "raise"}));
    }
  }
}

TEST(OauthDeepLink, PayloadChecks) {
  struct Case {
    std::string payload;
    int calls;
  };
  // The first case shows that an address skipped for its host does not stop the others. The rest
  // show that a non-array payload, or any element that is not a string address, rejects
  // everything.
  const Case cases[] = {
      {payload_of({"tavio://oauth?code=1", "tavio://OAUTH?code=x", "tavio://oauth?code=2"}), 2},
      {"[]", 0},
      {"not json", 0},
      {"\"tavio://oauth?code=1\"", 0},
      {"{\"url\":\"tavio://oauth?code=1\"}", 0},
      {"[\"tavio://oauth?code=1\", 5]", 0},
      {"[\"tavio://oauth?code=1\", \"no url\"]", 0},
      {"[\"tavio://oauth?code=1\", null]", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    RecordingHost host;
    on_oauth_deep_link(host, c.payload);
    EXPECT_EQ(host.scripts().size(), static_cast<size_t>(c.calls));
    EXPECT_EQ(host.count("raise"), c.calls);
  }
  RecordingHost host;
  on_oauth_deep_link(host, payload_of({"tavio://oauth?code=1", "tavio://oauth?code=2"}));
  EXPECT_EQ(host.log, (std::vector<std::string>{
                          "eval window.coursemill?.oauthResult(\"1\", null, null)", "raise",
                          "eval window.coursemill?.oauthResult(\"2\", null, null)", "raise"}));
}

TEST(SecondInstance, OnlyProgramAndOneTavioAddressRaisesTheEvent) {
  struct Case {
    std::vector<std::string> argv;
    std::vector<std::string> log;
  };
  const std::string call = "eval window.coursemill?.oauthResult(\"abc\", null, \"s1\")";
  // A matching address gives the page call and two raises; anything else, including an empty argv,
  // gives one raise.
  const Case cases[] = {
      {{"/usr/bin/Tavio", "tavio://oauth?code=abc&state=s1"}, {call, "raise", "raise"}},
      {{"/usr/bin/Tavio", "TAVIO://oauth?code=abc&state=s1"}, {call, "raise", "raise"}},
      {{"/usr/bin/Tavio"}, {"raise"}},
      {{}, {"raise"}},
      {{"/usr/bin/Tavio", "tavio://oauth?code=abc&state=s1", "more"}, {"raise"}},
      {{"/usr/bin/Tavio", "https://ridewithgps.com/?code=abc"}, {"raise"}},
      {{"/usr/bin/Tavio", "--flag"}, {"raise"}},
      {{"/usr/bin/Tavio", "tavio://OAUTH?code=abc"}, {"raise"}},
      {{"/usr/bin/Tavio", "tavio:oauth?code=abc"}, {"raise"}},
      {{"/usr/bin/Tavio", "tavio://oauth?code=\xFF"},
       {"eval window.coursemill?.oauthResult(\"\xEF\xBF\xBD\", null, null)", "raise", "raise"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(no argument)");
    RecordingHost host;
    on_second_instance(host, c.argv, "/home/rider");
    EXPECT_EQ(host.log, c.log);
  }
}

}  // namespace
}  // namespace tavio
