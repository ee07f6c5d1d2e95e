/*
 * Tests sending a route to a device against a raw loopback server that records each request byte
 * for byte. The blocking call first asks for a push for the route and, when that does not succeed,
 * pins the route as a collection item; a table fixes which statuses give "sent", "pinned" or
 * "failed" and the exact bytes of each request. Further tests cover the full id range, tokens that
 * could break a header, an absent server, and concurrent calls answered on the UI thread.
 */
#include "send_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "raw_http_server.h"
#include "recording_host.h"

namespace tavio {
namespace {

using testing::RawHttpServer;
using testing::RecordingHost;

std::string request_bytes(const std::string& base, const std::string& path,
                          const std::string& token, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\n" + "Host: " + base.substr(7) + "\r\n" +
         "User-Agent: Tavio/0.115.0\r\n" + "Accept-Encoding: gzip\r\n" + "Authorization: Bearer " +
         token + "\r\n" + "Accept: application/json\r\n" +
         "Content-Type: application/x-www-form-urlencoded\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool is_push(const std::string& request) {
  return request.find("/send_push_notification.json") != std::string::npos;
}

TEST(SendToDevice, PushThenPinTable) {
  constexpr int kNoAnswer = -1;
  struct Case {
    int push;
    int pin;  // 0: the pin must not be asked for
    const char* answer;
  };
  // Only a 2xx push gives "sent" without a pin, and a 422 push is the one other case that counts
  // as pinned without asking; any other push status or a closed connection leads to the pin
  // request, whose 2xx gives "pinned". Redirects count as failures in either step, e.g. 500 then
  // 302 is "failed".
  const Case cases[] = {
      {200, 0, "sent"},
      {201, 0, "sent"},
      {299, 0, "sent"},
      {422, 0, "pinned"},
      {500, 201, "pinned"},
      {401, 200, "pinned"},
      {302, 200, "pinned"},
      {404, 404, "failed"},
      {401, 401, "failed"},
      {500, 302, "failed"},
      {300, 199, "failed"},
      {kNoAnswer, 200, "pinned"},
      {kNoAnswer, kNoAnswer, "failed"},
      {421, 300, "failed"},
  };
  const std::string token = "rwgps-token_123.ABC";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.push) + " then " + std::to_string(c.pin));
    // A fresh server per case keeps each case's request log separate; the lambda picks the status
    // by whether the request targets the push path.
    RawHttpServer rwgps([&](const std::string& req) { return is_push(req) ? c.push : c.pin; });
    EXPECT_EQ(send_to_device_blocking(rwgps.base(), token, 4711), c.answer);

    std::vector<std::string> want = {
        request_bytes(rwgps.base(), "/routes/4711/send_push_notification.json", token, "")};
    if (c.pin != 0) {
      want.push_back(request_bytes(rwgps.base(), "/collection_items.json", token,
                                   "collection_kind=pinned&item_type=Route&item_id=4711"));
    }
    EXPECT_EQ(rwgps.requests(), want);  // redirects are never followed
  }
}

TEST(SendToDevice, IdRangeInThePaths) {
  // The 503 push forces each call on to the pin step, so ids 0 and UINT64_MAX are seen written in
  // full decimal in both the path and the form body.
  RawHttpServer rwgps([](const std::string& req) { return is_push(req) ? 503 : 200; });
  EXPECT_EQ(send_to_device_blocking(rwgps.base(), "t", 0), "pinned");
  EXPECT_EQ(send_to_device_blocking(rwgps.base(), "t", UINT64_MAX), "pinned");
  const auto reqs = rwgps.requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0], request_bytes(rwgps.base(), "/routes/0/send_push_notification.json", "t", ""));
  EXPECT_EQ(reqs[1], request_bytes(rwgps.base(), "/collection_items.json", "t",
                                   "collection_kind=pinned&item_type=Route&item_id=0"));
  EXPECT_EQ(reqs[2],
            request_bytes(rwgps.base(), "/routes/18446744073709551615/send_push_notification.json",
                          "t", ""));
  EXPECT_EQ(reqs[3],
            request_bytes(rwgps.base(), "/collection_items.json", "t",
                          "collection_kind=pinned&item_type=Route&item_id=18446744073709551615"));
}

TEST(SendToDevice, NoServerAndUnsafeTokensFail) {
  RawHttpServer rwgps([](const std::string&) { return 200; });
  // Carriage return, line feed, NUL and DEL in the token make the call fail before any byte is
  // sent, so the server log stays empty.
  const std::vector<std::string> unsafe = {"a\r\nX-Injected: 1", "a\nb", std::string("a\0b", 3),
                                           "a\x7F"};
  for (const auto& token : unsafe) {
    EXPECT_EQ(send_to_device_blocking(rwgps.base(), token, 1), "failed");
  }
  EXPECT_TRUE(rwgps.requests().empty());
  // Tabs and bytes beyond ASCII may stand in a header value.
  EXPECT_EQ(send_to_device_blocking(rwgps.base(), "a\tb\xC3\xA9", 1), "sent");

  std::string gone;
  {
    // The server is destroyed at the end of this block, so nothing listens on its port any more
    // and the call must report "failed".
    RawHttpServer closed([](const std::string&) { return 200; });
    gone = closed.base();
  }
  EXPECT_EQ(send_to_device_blocking(gone, "t", 1), "failed");
}

TEST(SendToDevice, CallsInFlightEachGetTheirOwnAnswerOnTheUiThread) {
  // Route 1 answers last; 2 is a 422; 3 is pinned after a failed push.
  RawHttpServer rwgps([](const std::string& req) {
    if (req.find("/routes/1/") != std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      return 200;
    }
    if (req.find("/routes/2/") != std::string::npos) return 422;
    if (req.find("/routes/3/") != std::string::npos) return 500;
    return 201;
  });
  RecordingHost host;
  std::map<std::uint64_t, std::string> answers;
  std::vector<std::uint64_t> order;
  // start_send_to_device returns at once; run_until then plays the UI thread and runs each answer
  // as it is posted, so the callback sees is_main_thread true and answers arrive in finishing
  // order rather than starting order.
  for (std::uint64_t id : {1, 2, 3}) {
    start_send_to_device(host, rwgps.base(), "t", id, [&, id](std::string answer) {
      EXPECT_TRUE(host.is_main_thread());
      answers[id] = answer;
      order.push_back(id);
    });
  }
  EXPECT_TRUE(answers.empty());  // nothing waits on the UI thread
  ASSERT_TRUE(host.run_until([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers,
            (std::map<std::uint64_t, std::string>{{1, "sent"}, {2, "pinned"}, {3, "pinned"}}));
  EXPECT_EQ(order.back(), 1u);
}

}  // namespace
}  // namespace tavio
