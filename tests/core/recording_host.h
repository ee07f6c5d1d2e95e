// A Host that records what the core asks of the platform. The test's own
// thread plays the UI thread: posted work runs in drain() / run_until().
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host.h"

namespace tavio::testing {

class RecordingHost : public Host {
 public:
  // What open_url reports back.
  bool open_ok = true;

  // Everything the core did, in order: "eval <script>", "open <url>",
  // "raise", "check <id> <0|1>", "quit", "restart"; tests add "reply ...".
  std::vector<std::string> log;
  std::map<std::string, bool> marks;

  void post_main(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
    }
    cv_.notify_all();
  }
  bool is_main_thread() const override { return std::this_thread::get_id() == ui_; }
  void eval_in_page(const std::string& script) override { on_ui("eval " + script); }
  void open_url(const std::string& url, std::function<void(bool)> done) override {
    on_ui("open " + url);
    bool ok = open_ok;
    post_main([done = std::move(done), ok] {
      if (done) done(ok);
    });
  }
  void raise_main_window() override { on_ui("raise"); }
  void set_menu_checked(const std::string& id, bool checked) override {
    on_ui("check " + id + (checked ? " 1" : " 0"));
    marks[id] = checked;
  }
  void quit() override { on_ui("quit"); }
  void restart() override { on_ui("restart"); }

  // Runs posted work until none is left.
  void drain() {
    while (auto fn = take(std::chrono::milliseconds(0))) fn();
  }

  // Runs posted work as it arrives until done() holds or the time is up.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (auto fn = take(left)) fn();
    }
    return true;
  }

  std::vector<std::string> scripts() const {
    std::vector<std::string> out;
    for (const auto& l : log)
      if (l.rfind("eval ", 0) == 0) out.push_back(l.substr(5));
    return out;
  }

  int count(const std::string& entry) const {
    int n = 0;
    for (const auto& l : log) n += l == entry;
    return n;
  }

 private:
  void on_ui(std::string entry) {
    if (!is_main_thread()) entry = "OFF-UI-THREAD " + entry;
    log.push_back(std::move(entry));
  }

  std::function<void()> take(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, wait, [&] { return !queue_.empty(); });
    if (queue_.empty()) return nullptr;
    auto fn = std::move(queue_.front());
    queue_.pop_front();
    return fn;
  }

  std::thread::id ui_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace tavio::testing
