/*
 * Tests the update check: splitting a version string into numbers, comparing a remote version with
 * the built-in current one, and a full check against a loopback site that serves many manifest
 * variants. A check fetches version.json under a base URL, prints a line whenever it reads a
 * string version from a single JSON object, and asks the page to show a banner only when that
 * version is newer. Any fetch or parse problem prints and shows nothing. Further tests cover
 * request headers and proxies, the update command's background run, and surviving a closed
 * standard output.
 */
#include "update_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>

#include "commands.h"
#include "loopback_server.h"
#include "recording_host.h"
#include "saved_env.h"

namespace tavio {
namespace {

using testing::LoopbackServer;
using testing::RecordingHost;

TEST(VersionParts, Pieces) {
  using V = std::vector<std::uint64_t>;
  // Each dot-separated piece becomes a number only if it is an optional plus followed by digits,
  // leading zeros allowed; an empty piece, any other character or a value past UINT64_MAX gives 0.
  // E.g. "-1.2" gives {0, 2} because the minus spoils the first piece.
  const std::pair<const char*, V> cases[] = {
      {"0.115.0", {0, 115, 0}},
      {"", {0}},
      {"1..2.", {1, 0, 2, 0}},
      {"+7.+", {7, 0}},
      {"-1.2", {0, 2}},
      {"1 .2", {0, 2}},
      {"18446744073709551615", {UINT64_MAX}},
      {"18446744073709551616", {0}},
      {"00000000000000000000042", {42}},
      {"3-rc1.v4", {0, 0}},
  };
  for (const auto& [text, parts] : cases) EXPECT_EQ(version_parts(text), parts) << text;
}

TEST(VersionCompare, AgainstTheCurrentVersion) {
  ASSERT_EQ(kCurrentVersion, "0.115.0");
  const std::pair<const char*, bool> cases[] = {
      {"0.116.0", true},
      {"0.115.1", true},
      {"1", true},
      {"0.115.0.1", true},
      {"+0.+116", true},
      {"0.116.0-rc1", true},
      {"18446744073709551615", true},
      {"0.115.0", false},
      {"0.115", false},
      {"0.115.0.0", false},
      {"0.115.0.", false},
      {"0.114.99", false},
      {"0.115.1-beta", false},
      {"v1.0.0", false},
      {"99999999999999999999.0.0", false},
      {"0.-116", false},
      {"0..116", false},
      {"", false},
      {" 1.0.0", false},
  };
  for (const auto& [remote, newer] : cases)
    EXPECT_EQ(is_newer(remote, kCurrentVersion), newer) << remote;
}

class UpdateSite : public ::testing::Test {
 protected:
  // The site is built once per suite and kept in a static pointer, so every test shares one
  // server; most routes answer a fixed body and status.
  static void SetUpTestSuite() {
    site_ = new LoopbackServer;
    auto& s = site_->server;
    auto json_at = [&s](const std::string& path, std::string body, int status = 200) {
      s.Get(path, [body, status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "application/json");
      });
    };
    json_at("/newer/version.json", R"({"name":"Tavio","version":"0.116.0"})");
    json_at("/equal/version.json", R"({"version":"0.115.0"})");
    json_at("/short/version.json", R"(  {"version":"0.115"}  )");
    json_at("/glued/newerversion.json", R"({"version":"1.0.0"})");
    json_at("/missing/version.json", R"({"Version":"9.0.0"})");
    json_at("/numeric/version.json", R"({"version":116})");
    json_at("/array/version.json", R"(["9.0.0"])");
    json_at("/notjson/version.json", "version: 9.0.0");
    json_at("/two/version.json", R"({"version":"9.0.0"} {"version":"9.0.0"})");
    json_at("/bom/version.json", "\xEF\xBB\xBF{\"version\":\"9.0.0\"}");
    json_at("/badbytes/version.json", "{\"version\":\"9.0.0\xFF\"}");
    json_at("/404/version.json", R"({"version":"9.0.0"})", 404);
    json_at("/500/version.json", R"({"version":"9.0.0"})", 500);
    json_at("/deep/version.json",
            R"({"version":"9.0.0","x":)" + std::string(200, '[') + std::string(200, ']') + "}");
    const std::string head = R"({"version":"9.0.0","pad":")";
    // The padding makes head, padding, closing quote and brace exactly kVersionBodyCap bytes for
    // /cap/, and one byte more for /overcap/.
    json_at("/cap/version.json",
            head + std::string(kVersionBodyCap - head.size() - 2, 'x') + "\"}");
    json_at("/overcap/version.json",
            head + std::string(kVersionBodyCap - head.size() - 1, 'x') + "\"}");
    // /hopN/ redirects N times before the manifest.
    s.Get(R"(/hop(\d+)/version.json)", [](const httplib::Request& req, httplib::Response& res) {
      // The number taken from the path counts the redirects still to make, so /hop5/ reaches the
      // manifest after five redirects and /hop6/ after six; the table expects five to be followed
      // and six not.
      int left = std::stoi(req.matches[1]);
      if (left == 0) return res.set_content(R"({"version":"2.0.0"})", "application/json");
      res.set_redirect("/hop" + std::to_string(left - 1) + "/version.json", 302);
    });
    s.Get("/headers/version.json", [](const httplib::Request& req, httplib::Response& res) {
      // Cleared and refilled on every request, so it holds the headers of the latest one only.
      seen_headers_ = "";
      for (const auto& [k, v] : req.headers) seen_headers_ += k + ": " + v + "\n";
      res.set_content(R"({"version":"0.115.0"})", "application/json");
    });
    site_->start();
  }
  static void TearDownTestSuite() { delete site_; }

  // Restores the update URL variable after each test, since some tests set it.
  testing::SavedEnv update_url_{"TAVIO_UPDATE_URL"};

  // One check, on this thread: what it printed and the page calls it made.
  std::pair<std::string, std::vector<std::string>> check(const std::string& base) {
    // Standard output is captured around the check, and posted page calls are drained afterwards
    // so the banner script reaches the log.
    RecordingHost host;
    ::testing::internal::CaptureStdout();
    update_check_thread(host, base);
    std::string out = ::testing::internal::GetCapturedStdout();
    host.drain();
    return {out, host.scripts()};
  }

  std::string base(const std::string& folder) { return site_->base() + folder; }

  static inline LoopbackServer* site_ = nullptr;
  static inline std::string seen_headers_;
};

TEST_F(UpdateSite, OneCheckTable) {
  struct Case {
    const char* folder;
    const char* line;  // nullptr: nothing printed, nothing shown
    const char* show;  // nullptr: no banner
  };
  // /glued/newer shows the base is joined to version.json with no slash added; /badbytes/ shows
  // invalid bytes replaced in both the printed line and the banner, and /deep/ is refused for its
  // 200 nested arrays.
  const Case cases[] = {
      {"/newer/", "0.116.0", "0.116.0"},
      {"/equal/", "0.115.0", nullptr},
      {"/short/", "0.115", nullptr},
      {"/glued/newer", "1.0.0", "1.0.0"},
      {"/badbytes/", "9.0.0\xEF\xBF\xBD", "9.0.0\xEF\xBF\xBD"},
      {"/cap/", "9.0.0", "9.0.0"},
      {"/hop5/", "2.0.0", "2.0.0"},
      {"/hop6/", nullptr, nullptr},
      {"/overcap/", nullptr, nullptr},
      {"/missing/", nullptr, nullptr},
      {"/numeric/", nullptr, nullptr},
      {"/array/", nullptr, nullptr},
      {"/notjson/", nullptr, nullptr},
      {"/two/", nullptr, nullptr},
      {"/bom/", nullptr, nullptr},
      {"/deep/", nullptr, nullptr},
      {"/404/", nullptr, nullptr},
      {"/500/", nullptr, nullptr},
      {"/nothing-here/", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    auto [out, scripts] = check(base(c.folder));
    EXPECT_EQ(out, c.line
                       ? "Tavio update check: " + std::string(c.line) + " is out, this is 0.115.0\n"
                       : "");
    if (c.show) {
      EXPECT_EQ(scripts, (std::vector<std::string>{"window.coursemill?.showUpdate(\"" +
                                                   std::string(c.show) + "\")"}));
    } else {
      EXPECT_TRUE(scripts.empty());
    }
  }
}

TEST_F(UpdateSite, NoHeadersOfOurOwnAndNoProxy) {
  const std::string dead = "http://127.0.0.1:" + std::to_string(testing::dead_port());
  const char* vars[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                        "HTTPS_PROXY", "ALL_PROXY",  "all_proxy"};
  // Every proxy variable points at a dead port, so the check can only succeed by connecting
  // directly.
  for (const char* v : vars) setenv(v, dead.c_str(), 1);
  unsetenv("NO_PROXY");
  unsetenv("no_proxy");
  auto [out, scripts] = check(base("/newer/"));
  for (const char* v : vars) unsetenv(v);
  EXPECT_EQ(out, "Tavio update check: 0.116.0 is out, this is 0.115.0\n");
  EXPECT_EQ(scripts.size(), 1u);

  check(base("/headers/"));
  // The request must carry the compression and user-agent headers and no Authorization header.
  EXPECT_NE(seen_headers_.find("Accept-Encoding: gzip"), std::string::npos) << seen_headers_;
  EXPECT_NE(seen_headers_.find("User-Agent: Tavio/0.115.0"), std::string::npos) << seen_headers_;
  EXPECT_EQ(seen_headers_.find("Authorization"), std::string::npos);
}

TEST_F(UpdateSite, CheckCommandRunsOffTheUiThreadAndEachCheckCounts) {
  setenv("TAVIO_UPDATE_URL", base("/newer/").c_str(), 1);
  RecordingHost host;
  App app;
  int answers = 0;
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 2; ++i) {
    // Each command answers null at once, before its check runs; the two checks run away from the
    // UI thread and each posts its own banner.
    invoke_handler(host, app, "tavio_update", {{"action", "check"}}, [&](CommandResult r) {
      EXPECT_TRUE(std::get<nlohmann::json>(r).is_null());
      ++answers;
    });
    EXPECT_EQ(answers, i + 1);  // answered before the check has run
  }
  EXPECT_TRUE(host.run_until([&] { return host.scripts().size() == 2; }));
  std::string out = ::testing::internal::GetCapturedStdout();
  const std::string line = "Tavio update check: 0.116.0 is out, this is 0.115.0\n";
  EXPECT_EQ(out, line + line);
  // The log holding only these two plain entries shows the evals ran on the UI thread, since an
  // off-thread call would carry a prefix.
  EXPECT_EQ(host.log,
            (std::vector<std::string>(2, "eval window.coursemill?.showUpdate(\"0.116.0\")")));
}

TEST_F(UpdateSite, StandardOutputThatWentAwayDoesNotEndTheProgram) {
  setenv("TAVIO_UPDATE_URL", base("/newer/").c_str(), 1);
  auto old_action = std::signal(SIGPIPE, SIG_DFL);  // the test server ignores it process-wide
  std::fflush(stdout);
  // The old descriptor is kept so standard output can be put back once the check is done.
  const int saved = ::dup(1);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);  // nobody reads: a write gives EPIPE, or SIGPIPE if not blocked
  ::dup2(fds[1], 1);
  ::close(fds[1]);

  RecordingHost host;
  App app;
  invoke_handler(host, app, "tavio_update", {{"action", "check"}}, [](CommandResult) {});
  // The banner still arriving shows the failed print stopped neither the check nor the process.
  const bool shown = host.run_until([&] { return host.scripts().size() == 1; });

  ::dup2(saved, 1);
  ::close(saved);
  // Clears the error flag the failed write left on stdout so later output works.
  std::clearerr(stdout);
  std::signal(SIGPIPE, old_action);
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace tavio
