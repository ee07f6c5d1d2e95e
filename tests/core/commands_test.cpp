/*
 * Drives each command handler through invoke_handler and checks the exact ordered host log: opens,
 * page scripts and the single reply. The call helper builds a fresh App, marks any reply made off
 * the UI thread, drains the host and checks that exactly one reply arrived. Tables cover which
 * links and login addresses may open, which argument shapes and command names are refused
 * outright, route id parsing, and the update command, whose base address comes from
 * TAVIO_UPDATE_URL.
 */
#include "commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "args.h"
#include "loopback_server.h"
#include "recording_host.h"
#include "saved_env.h"
#include "update_check.h"

namespace tavio {
namespace {

using nlohmann::json;
using testing::RecordingHost;

// A login that cannot open is reported through oauthResult with a null code, whether the address
// was refused or the host's open failed.
const std::string kBrowserFailed =
    "eval window.coursemill?.oauthResult(null, \"Couldn't open the browser to log in\")";
const std::string kUpdateFailed =
    "eval window.coursemill?.updateFailed(\"Get the new Tavio from the page that just opened\")";

// Calls a command and records its answer in the host's log; returns the log.
std::vector<std::string> call(RecordingHost& host, const std::string& name, const json& args) {
  App app;
  int replies = 0;
  invoke_handler(host, app, name, args, [&](CommandResult r) {
    ++replies;
    // Marking replies made off the main thread lets an expected "reply null" fail when a handler
    // answers from a worker thread.
    std::string where = host.is_main_thread() ? "" : "OFF-UI-THREAD ";
    if (auto* v = std::get_if<json>(&r))
      host.log.push_back(where + "reply " + v->dump());
    else
      host.log.push_back(where + "refused");
  });
  // Replies are counted only after the drain, so an answer delivered through queued host work
  // still counts toward the single reply expected.
  host.drain();
  EXPECT_EQ(replies, 1) << name << " " << args.dump();
  return host.log;
}

TEST(OpenLink, OpensOnlyWebAddresses) {
  const std::pair<std::string, bool> cases[] = {
      {"https://ridewithgps.com/routes/1", true},
      {"http://example.com", true},
      {"http://", true},
      {"https://x\" onclick=alert(1) $(rm -rf ~)", true},
      {"http:/", false},
      {"https:/example.com", false},
      {"HTTPS://example.com", false},
      {"Http://example.com", false},
      {" https://example.com", false},
      {"ftp://example.com/file", false},
      {"mailto:rider@example.com", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"tavio://oauth?code=1", false},
      {"", false},
  };
  for (const auto& [url, opens] : cases) {
    SCOPED_TRACE(url);
    for (bool ok : {true, false}) {
      RecordingHost host;
      host.open_ok = ok;
      auto log = call(host, "open_link", {{"url", url}});
      if (opens)
        EXPECT_EQ(log, (std::vector<std::string>{"open " + url, "reply null"}));
      else
        EXPECT_EQ(log, (std::vector<std::string>{"reply null"}));
    }
  }
}

TEST(RwgpsLogin, OpensOnlyTheAuthorizePage) {
  const std::string authorize =
      "https://ridewithgps.com/oauth/authorize?client_id=7&redirect_uri=tavio%3A%2F%2Foauth"
      "&response_type=code&state=Zq3";
  // Only https on the exact host with the path exactly /oauth/authorize opens, optionally followed
  // by a query or fragment. A longer path, dot segments, a port, userinfo, or the right text
  // inside another address's query are all refused.
  const std::pair<std::string, bool> cases[] = {
      {authorize, true},
      {"https://ridewithgps.com/oauth/authorize", true},
      {"https://ridewithgps.com/oauth/authorize#x", true},
      {"https://ridewithgps.com/oauth/authorizeX", false},
      {"https://ridewithgps.com/oauth/authorize/../../logout", false},
      {"https://ridewithgps.com/oauth", false},
      {"https://ridewithgps.com/", false},
      {"http://ridewithgps.com/oauth/authorize", false},
      {"https://ridewithgps.com.example.net/oauth/authorize", false},
      {"https://ridewithgps.com@example.net/oauth/authorize", false},
      {"https://ridewithgps.com:8443/oauth/authorize", false},
      {"https://example.net/oauth/authorize?x=https://ridewithgps.com/oauth/authorize", false},
      {"file:///home/rider/.ssh/id_rsa", false},
      {"ftp://ridewithgps.com/oauth/authorize", false},
      {"", false},
  };
  for (const auto& [url, opens] : cases) {
    SCOPED_TRACE(url);
    {
      RecordingHost host;
      auto log = call(host, "rwgps_login", {{"url", url}});
      if (opens)
        EXPECT_EQ(log, (std::vector<std::string>{"open " + url, "reply null"}));
      else
        EXPECT_EQ(log, (std::vector<std::string>{kBrowserFailed, "reply null"}));
    }
    // For allowed addresses a failed open is also reported: the open is logged, then the failure
    // script, then the reply.
    if (opens) {
      RecordingHost host;
      host.open_ok = false;
      auto log = call(host, "rwgps_login", {{"url", url}});
      EXPECT_EQ(log, (std::vector<std::string>{"open " + url, kBrowserFailed, "reply null"}));
    }
  }
}

TEST(InvokeHandler, BadArgumentsAndNamesAreRefusedWithNoWork) {
  // Each case must be refused with no host action. The cases are wrong or missing argument types,
  // non-object args, route ids that are not plain non-negative integers within 64 bits, and
  // command names that differ in case, spacing or naming form.
  const std::pair<std::string, std::string> cases[] = {
      {"open_link", "{}"},
      {"open_link", "{\"url\":5}"},
      {"open_link", "{\"url\":null}"},
      {"open_link", "{\"URL\":\"https://example.com\"}"},
      {"open_link", "[\"https://example.com\"]"},
      {"open_link", "\"https://example.com\""},
      {"rwgps_login", "{\"url\":true}"},
      {"rwgps_login", "{}"},
      {"tavio_update", "{}"},
      {"tavio_update", "{\"action\":1}"},
      {"tavio_update", "null"},
      {"send_to_device", "{\"routeId\":12.5,\"token\":\"t\"}"},
      {"send_to_device", "{\"routeId\":1.0,\"token\":\"t\"}"},
      {"send_to_device", "{\"routeId\":-1,\"token\":\"t\"}"},
      {"send_to_device", "{\"routeId\":1e3,\"token\":\"t\"}"},
      {"send_to_device", "{\"routeId\":18446744073709551616,\"token\":\"t\"}"},
      {"send_to_device", "{\"routeId\":\"5\",\"token\":\"t\"}"},
      {"send_to_device", "{\"routeId\":null,\"token\":\"t\"}"},
      {"send_to_device", "{\"token\":\"t\"}"},
      {"send_to_device", "{\"routeId\":5}"},
      {"send_to_device", "{\"routeId\":5,\"token\":7}"},
      {"send_to_device", "{\"routeId\":5,\"token\":null}"},
      {"Open_link", "{\"url\":\"https://example.com\"}"},
      {"OPEN_LINK", "{\"url\":\"https://example.com\"}"},
      {"open_link ", "{\"url\":\"https://example.com\"}"},
      {"Send_To_Device", "{\"routeId\":5,\"token\":\"t\"}"},
      {"plugin:opener|open_url", "{\"url\":\"https://example.com\"}"},
  };
  for (const auto& [name, args] : cases) {
    SCOPED_TRACE(name + " " + args);
    RecordingHost host;
    EXPECT_EQ(call(host, name, json::parse(args)), (std::vector<std::string>{"refused"}));
  }
}

TEST(Args, RouteIdRange) {
  // Fractions, "12.0", "-0" and exponent forms are rejected even when their value is whole. 2^64
  // fails as one past UINT64_MAX.
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"-0", std::nullopt},
      {"42", 42},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"12.5", std::nullopt},
      {"12.0", std::nullopt},
      {"1e2", std::nullopt},
      {"\"7\"", std::nullopt},
      {"true", std::nullopt},
      {"[7]", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(u64_arg(json::parse("{\"routeId\":" + text + "}"), "routeId"), want);
  }
}

class TavioUpdateInstall : public ::testing::Test {
 protected:
  testing::SavedEnv update_url_{"TAVIO_UPDATE_URL"};
};

TEST_F(TavioUpdateInstall, OpensTheBaseAndAlwaysTellsThePage) {
  setenv("TAVIO_UPDATE_URL", "http://127.0.0.1:9/updates", 1);
  // Install opens the configured base and then always sends the failure text pointing at the
  // opened page, whether or not the open succeeded.
  for (bool ok : {true, false}) {
    RecordingHost host;
    host.open_ok = ok;
    EXPECT_EQ(
        call(host, "tavio_update", {{"action", "install"}}),
        (std::vector<std::string>{"open http://127.0.0.1:9/updates", kUpdateFailed, "reply null"}));
  }

  // An empty value opens nothing but still sends the page the same message.
  setenv("TAVIO_UPDATE_URL", "", 1);
  RecordingHost empty;
  EXPECT_EQ(call(empty, "tavio_update", {{"action", "install"}}),
            (std::vector<std::string>{kUpdateFailed, "reply null"}));

  // Unset, or not valid UTF-8: the build's default base.
  for (const char* value : {static_cast<const char*>(nullptr), "http://h/\xFF/"}) {
    // The null entry unsets the variable instead of setting it.
    if (value) setenv("TAVIO_UPDATE_URL", value, 1);
    else unsetenv("TAVIO_UPDATE_URL");
    RecordingHost fallback;
    EXPECT_EQ(call(fallback, "tavio_update", {{"action", "install"}}),
              (std::vector<std::string>{"open " TAVIO_UPDATE_BASE_URL, kUpdateFailed, "reply null"}));
  }
}

TEST_F(TavioUpdateInstall, AnyOtherActionAnswersAtOnce) {
  // dead_port binds a loopback socket only to learn a free port and then closes it, so a
  // connection there is refused.
  const std::string dead = "http://127.0.0.1:" + std::to_string(testing::dead_port()) + "/";
  setenv("TAVIO_UPDATE_URL", dead.c_str(), 1);  // nothing listens: the check ends quietly
  // Only the exact lowercase "install" opens anything. Every other action, including case and
  // spacing variants, replies null at once, and the test then waits for the check it started.
  for (const char* action : {"check", "Install", "INSTALL", "", "install "}) {
    SCOPED_TRACE(action);
    RecordingHost host;
    App app;
    std::vector<std::string> answers;
    invoke_handler(host, app, "tavio_update", {{"action", action}},
                   [&](CommandResult r) { answers.push_back(std::get<json>(r).dump()); });
    EXPECT_EQ(answers, (std::vector<std::string>{"null"}));
    // The check has nothing to tell the page; it must end before its host goes.
    EXPECT_TRUE(wait_for_update_checks(std::chrono::seconds(20)));
    EXPECT_TRUE(host.log.empty());
  }
}

}  // namespace
}  // namespace tavio
