// The GTK / WebKitGTK shell: window "main", its menu bar and web view, and
// the Host the core talks to.
//
// Threading: GTK's main thread (the one that ran gtk_init) owns every widget
// and the web view. Other threads reach it only through post_main().
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_state.h"
#include "host.h"
#include "single_instance.h"
#include "window_state.h"

namespace tavio::linux_shell {

// What the context thread builds before the application is.
struct AppContext {
  std::vector<GdkPixbuf*> icons;  // default window icon, in several sizes
};

class Shell final : public Host {
 public:
  Shell(std::vector<std::string> argv, AppContext context);

  // Builds the application: single instance (may end this process with 0),
  // the first start's deep link, the opener, the saved window states.
  // False with error set when it cannot.
  bool build(std::string& error);

  // setup_app, run once from the event loop.
  bool setup(std::string& error);

  // Host
  void post_main(std::function<void()> fn) override;
  bool is_main_thread() const override;
  void eval_in_page(const std::string& script) override;
  void open_url(const std::string& url, std::function<void(bool ok)> done) override;
  void raise_main_window() override;
  void set_menu_checked(const std::string& id, bool checked) override;
  void quit() override;
  void restart() override;

  // Ends the process; posted work is dropped from here on.
  [[noreturn]] void exit_now(int code);

  // Used by the test hooks.
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  GtkWidget* menu_widget(const std::string& id) const;
  GtkWidget* quit_item() const { return quit_item_; }
  std::string geometry_json() const;

 private:
  void run_posted();
  void build_menu(GtkAccelGroup* accel, const Settings& s);
  void create_window(const std::string& script);
  void register_url_scheme();
  void track_state();
  void save_window_states();
  void on_menu_activate(GtkWidget* item);
  void on_script_message(JSCValue* value, WebKitScriptMessageReply* reply);
  gboolean on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

  std::vector<std::string> argv_;
  AppContext context_;
  std::thread::id main_thread_;
  SingleInstance instance_;
  std::optional<std::filesystem::path> config_dir_;
  WindowStates saved_states_;
  WindowState state_;  // window "main", kept current as it changes
  std::vector<std::string> current_deep_links_;

  std::mutex post_mu_;
  std::deque<std::function<void()>> posted_;
  bool post_scheduled_ = false;
  std::atomic<bool> shutting_down_{false};

  App* app_ = nullptr;  // registered by setup(), lives until the process ends
  GtkWindow* window_ = nullptr;
  GtkWidget* menubar_ = nullptr;
  GtkWidget* quit_item_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::map<std::string, GtkWidget*> items_;
  std::map<GtkWidget*, std::string> item_ids_;
  std::map<GtkWidget*, gulong> activate_handlers_;

  friend struct ShellCallbacks;
};

// The page's own origin (tavio-app://main/), answered from the embedded store.
void register_page_scheme(WebKitWebContext* context);

// Optional hooks for the real-binary tests; each acts only when its
// environment variable is set (see tests/e2e/README.md).
struct TestHooks {
  static bool active();
  static void add_scripts(WebKitUserContentManager* ucm);
  static void configure(WebKitSettings* settings);
  static void start(Shell& shell);
  static void say(const std::string& line);  // "tavio-test: <line>" on stdout
};

}  // namespace tavio::linux_shell
