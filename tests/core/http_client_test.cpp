/*
 * Checks the limits http_send puts on one request against a local server: total timeout,
 * redirects, body size cap and accepted address forms. Each failure is reported as status 0.
 */
#include "http_client.h"

#include <gtest/gtest.h>

#include "loopback_server.h"

namespace tavio {
namespace {

using testing::LoopbackServer;

TEST(HttpClient, LimitsOfOneRequest) {
  LoopbackServer site;
  site.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    res.set_content("late", "text/plain");
  });
  site.server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/hostname", 302);
  });
  site.server.Get("/ten", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("0123456789", "text/plain");
  });
  site.start();

  HttpRequest slow;
  slow.url = site.base() + "/slow";
  slow.total_timeout = std::chrono::seconds(1);
  EXPECT_EQ(http_send(slow).status, 0);

  HttpRequest to_file;
  to_file.url = site.base() + "/to-file";
  to_file.max_redirects = 5;
  // When redirects are followed, a redirect to a file address fails; when none are allowed, the
  // 302 itself comes back.
  EXPECT_EQ(http_send(to_file).status, 0);
  to_file.max_redirects = 0;
  EXPECT_EQ(http_send(to_file).status, 302);

  HttpRequest ten;
  ten.url = site.base() + "/ten";
  ten.body_cap = 10;
  auto res = http_send(ten);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, "0123456789");
  // The cap is inclusive: the ten-byte body passes with cap 10 and fails with cap 9.
  ten.body_cap = 9;
  EXPECT_EQ(http_send(ten).status, 0);

  // Only complete http or https addresses with a host are sent.
  const std::vector<std::string> not_web = {"file:///etc/hostname",
                                            "version.json",
                                            "127.0.0.1:" + std::to_string(site.port()) + "/ten",
                                            "ftp://127.0.0.1/",
                                            "",
                                            "http://"};
  for (const auto& url : not_web) {
    HttpRequest bad;
    bad.url = url;
    EXPECT_EQ(http_send(bad).status, 0) << url;
  }
}

}  // namespace
}  // namespace tavio
