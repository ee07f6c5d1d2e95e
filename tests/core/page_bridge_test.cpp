/*
 * Tests the script text that calls into the page and how such calls reach it. page_call_script
 * turns a function name and JSON arguments into an optional-chained call on a window object.
 * call_page runs that script at once on the UI thread and posts it from any other thread.
 * init_script puts the three settings in front of the bridge shim as globals.
 */
#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "bridge.h"
#include "page_call.h"

using nlohmann::json;

TEST(PageCall, ScriptGoldens) {
  struct Case {
    const char* fn;
    std::vector<json> args;
    const char* want;
  };
  const Case cases[] = {
      {"tour", {}, "window.coursemill?.tour()"},
      {"setSound", {false}, "window.coursemill?.setSound(false)"},
      {"setUnits", {"metric"}, R"(window.coursemill?.setUnits("metric"))"},
      {"oauthResult", {nullptr, "a\"b\\c\nd", nullptr},
       R"(window.coursemill?.oauthResult(null, "a\"b\\c\nd", null))"},
      {"oauthResult", {"abc", nullptr, "s1"}, R"(window.coursemill?.oauthResult("abc", null, "s1"))"},
      {"showUpdate", {"0.116.0 \xC3\xA9 \xE2\x80\xA8 \t\x01"},
       "window.coursemill?.showUpdate(\"0.116.0 \xC3\xA9 \xE2\x80\xA8 \\t\\u0001\")"},
      {"x", {json::object({{"b", 1}, {"a", json::array({1, "</script>"})}})},
       R"(window.coursemill?.x({"a":[1,"</script>"],"b":1}))"},
      // Invalid UTF-8 from outside is replaced, never thrown on.
      {"showUpdate", {std::string("v\xFF")}, "window.coursemill?.showUpdate(\"v\xEF\xBF\xBD\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(tavio::page_call_script(c.fn, c.args), c.want);
}

namespace {

// A Host whose UI thread is the thread that built it: post_main only queues, and eval_in_page
// records each script and fails the test if it runs on any other thread.
class QueueHost : public tavio::Host {
 public:
  void post_main(std::function<void()> fn) override {
    std::lock_guard lock(mu);
    queue.push_back(std::move(fn));
  }
  bool is_main_thread() const override { return std::this_thread::get_id() == main; }
  void eval_in_page(const std::string& script) override {
    EXPECT_TRUE(is_main_thread());
    scripts.push_back(script);
  }
  void open_url(const std::string&, std::function<void(bool)>) override {}
  void raise_main_window() override {}
  void set_menu_checked(const std::string&, bool) override {}
  void quit() override {}
  void restart() override {}

  // Takes one job at a time under the lock and runs it unlocked, so a job that posts more work
  // adds to the same queue instead of deadlocking on the non-recursive mutex.
  void drain() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mu);
        if (queue.empty()) return;
        fn = std::move(queue.front());
        queue.pop_front();
      }
      fn();
    }
  }

  // Set at construction, so the test thread that creates the host counts as the UI thread.
  std::thread::id main = std::this_thread::get_id();
  std::mutex mu;
  std::deque<std::function<void()>> queue;
  std::vector<std::string> scripts;
};

}  // namespace

TEST(PageCall, FromOtherThreadsRunsOnTheUiThreadInOrder) {
  QueueHost host;
  tavio::call_page(host, "tour", {});
  EXPECT_EQ(host.scripts.size(), 1u);  // on the UI thread: at once

  // All fifty calls from the worker must be queued rather than run; after the join the count is
  // still one, and draining shows them in posting order.
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) tavio::call_page(host, "n", {i});
  });
  worker.join();
  EXPECT_EQ(host.scripts.size(), 1u);
  host.drain();
  ASSERT_EQ(host.scripts.size(), 51u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(host.scripts[1 + i], "window.coursemill?.n(" + std::to_string(i) + ")");
}

TEST(InitScript, Goldens) {
  const std::string shim(tavio::bridge_shim());
  // The three globals share one line, with the units string escaped as JSON, followed by a newline
  // and the shim unchanged.
  EXPECT_EQ(tavio::init_script({true, false, "metric"}),
            "window.tavioSound = true; window.tavioFunToasts = false; window.tavioUnits = \"metric\";\n" + shim);
  EXPECT_EQ(tavio::init_script({false, true, "x\"y\\z\n\xE2\x80\xA8\xC3\xA9"}),
            "window.tavioSound = false; window.tavioFunToasts = true; window.tavioUnits = "
            "\"x\\\"y\\\\z\\n\xE2\x80\xA8\xC3\xA9\";\n" +
                shim);
}

TEST(InitScript, ShimNamesTheFourCommandsOnly) {
  const std::string shim(tavio::bridge_shim());
  // Each quoted command name, each page-side handler name and the selector for links with a blank
  // target must appear somewhere in the shim.
  for (const char* name : {"'rwgps_login'", "'tavio_update'", "'send_to_device'", "'open_link'",
                           "rwgpsLogin:", "tavioUpdate:", "tavioSendToDevice:", "a[target=\"_blank\"]"}) {
    EXPECT_NE(shim.find(name), std::string::npos) << name;
  }
}
