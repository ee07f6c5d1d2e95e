/*
 * Checks the page-to-app message channel at three points: parsing a JSON text into a command name
 * and object arguments, matching the sender's address against the app's own origin, and dispatch.
 * Dispatch must answer each bad message with exactly one refusal before the host opens or
 * evaluates anything. The local host records what it is asked to do and runs posted work inline,
 * so every effect is visible when dispatch returns.
 */
#include "channel.h"

#include <gtest/gtest.h>

namespace {

class RecordingHost : public tavio::Host {
 public:
  void post_main(std::function<void()> fn) override { fn(); }
  void eval_in_page(const std::string& s) override { evals.push_back(s); }
  void open_url(const std::string& url, std::function<void(bool)> done) override {
    opened.push_back(url);
    if (done) done(true);
  }
  void raise_main_window() override {}
  void set_menu_checked(const std::string&, bool) override {}
  void quit() override {}
  void restart() override {}
  std::vector<std::string> evals, opened;
};

}  // namespace

TEST(Channel, MessageForm) {
  auto ok = tavio::parse_channel_message(R"({"cmd":"open_link","args":{"url":"https://x/"}})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->cmd, "open_link");
  EXPECT_EQ(ok->args, nlohmann::json({{"url", "https://x/"}}));

  // Each text must fail: an empty text, a non-object, a missing or non-string cmd, non-object
  // args, text after the object, and a lone surrogate escape that cannot become valid UTF-8.
  for (const char* bad : {"", "null", "[]", R"({"cmd":"open_link"})", R"({"cmd":1,"args":{}})",
                          R"({"cmd":"open_link","args":[]})", R"({"args":{}})", R"({"cmd":"a","args":{}} x)",
                          R"({"cmd":"a","args":{"u":"\ud800"}})"}) {
    EXPECT_FALSE(tavio::parse_channel_message(bad)) << bad;
  }
}

TEST(Channel, OwnOrigin) {
  for (const char* own : {"tavio-app://main", "tavio-app://main/", "tavio-app://main/index.html?x#y"}) {
    EXPECT_TRUE(tavio::is_own_origin(own)) << own;
  }
  // The match is exact and case-sensitive on scheme and host, so a longer host, a dotted suffix,
  // another host, an uppercase scheme or a near scheme all fail.
  for (const char* other : {"", "about:blank", "https://ridewithgps.com/", "tavio-app://mainx/",
                            "tavio-app://main.evil/", "tavio-app://other/index.html", "file:///index.html",
                            "TAVIO-APP://main/", "tavio://main/"}) {
    EXPECT_FALSE(tavio::is_own_origin(other)) << other;
  }
}

TEST(Channel, RefusedBeforeAnyWork) {
  RecordingHost host;
  tavio::App app;
  const std::string msg = R"({"cmd":"open_link","args":{"url":"https://example.com/"}})";
  struct Case {
    const char* uri;
    std::string text;
  };
  // The first two cases fail on origin even though the message is valid. The last two come from
  // the own origin but fail parsing; one of them only because args is a string.
  const Case cases[] = {
      {"https://evil.example/", msg},
      {"about:blank", msg},
      {"tavio-app://main/index.html", "not json"},
      {"tavio-app://main/index.html", R"({"cmd":"open_link","args":"https://example.com/"})"},
  };
  for (const auto& c : cases) {
    int replies = 0;
    tavio::dispatch_channel_message(host, app, c.uri, c.text, [&](tavio::CommandResult r) {
      ++replies;
      EXPECT_TRUE(std::holds_alternative<tavio::Refusal>(r));
    });
    EXPECT_EQ(replies, 1) << c.uri;
  }
  EXPECT_TRUE(host.opened.empty());
  EXPECT_TRUE(host.evals.empty());
}
