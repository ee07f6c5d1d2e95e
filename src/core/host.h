// What the platform-free core needs from the platform layer.
//
// Threading: the platform runs one UI thread (the event loop). Every member
// here is called on that thread unless it says otherwise; work from other
// threads reaches the UI thread only through post_main().
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavio {

class Host {
 public:
  virtual ~Host() = default;

  // Runs fn on the UI thread, after everything posted before it.
  // Safe from any thread; after shutdown has begun, posted work is dropped.
  virtual void post_main(std::function<void()> fn) = 0;

  // True on the UI thread. The default answers false, so callers post.
  virtual bool is_main_thread() const { return false; }

  // Evaluates a ready-made script in window "main" and ignores its result.
  // UI thread only (call_page() in page_call.h posts from other threads).
  virtual void eval_in_page(const std::string& script) = 0;

  // Opens an address with the system's default handler without blocking.
  // done(ok) runs later on the UI thread; it may be empty.
  virtual void open_url(const std::string& url, std::function<void(bool ok)> done) = 0;

  // Un-minimizes window "main" and brings it forward.
  virtual void raise_main_window() = 0;

  // Sets a check item of the native menu without re-entering the menu handler.
  virtual void set_menu_checked(const std::string& id, bool checked) = 0;

  // Ends the event loop normally (window state is saved), or restarts.
  virtual void quit() = 0;
  virtual void restart() = 0;
};

}  // namespace tavio
