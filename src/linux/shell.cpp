/*
 * Runs the program's single main window: a menu bar over a web view that loads the embedded page,
 * wired to GTK and WebKit signals through static trampolines. main calls build first, which
 * settles single-instance ownership and reads saved window states. It then calls setup on the
 * running loop, which creates the menu, App, window and desktop registration and then accepts
 * second starts. Page messages go to dispatch_channel_message, and replies are marshalled back to
 * the GTK thread through post_main's batched idle queue. state_ follows the window's normal
 * geometry and flags from events, and quit writes it before _exit.
 */
#include "shell.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bridge.h"
#include "channel.h"
#include "commands.h"
#include "config.h"
#include "deep_link.h"
#include "desktop_entry.h"
#include "file_util.h"
#include "login.h"
#include "menu_events.h"
#include "menu_model.h"
#include "settings.h"
#include "xdg.h"

extern char** environ;

namespace tavio::linux_shell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Origins the web view allows cross-origin requests to. The trailing nullptr ends the list, as the
// WebKit call expects.
constexpr const char* kCorsAllowlist[] = {
    "https://ridewithgps.com/*",
    "https://gis.ridewithgps.com/*",
    "https://vectortiles.ridewithgps.com/*",
    nullptr,
};

// The GTK key and modifiers of an accelerator text; false when it has none.
bool gtk_accelerator(const std::string& text, guint& key, GdkModifierType& mods) {
  auto a = parse_accelerator(text);
  if (!a) return false;
  // A one-character key maps as a Unicode character, so "k" becomes the k keysym. Longer keys are
  // looked up as GDK key names such as "F5".
  key = a->key.size() == 1 ? gdk_unicode_to_keyval(static_cast<unsigned char>(a->key[0]))
                           : gdk_keyval_from_name(a->key.c_str());
  // An unknown name gives VoidSymbol or 0, and the accelerator is dropped instead of bound.
  if (key == GDK_KEY_VoidSymbol || key == 0) return false;
  unsigned m = 0;
  if (a->ctrl) m |= GDK_CONTROL_MASK;
  if (a->shift) m |= GDK_SHIFT_MASK;
  if (a->alt) m |= GDK_MOD1_MASK;
  if (a->super) m |= GDK_SUPER_MASK;
  mods = static_cast<GdkModifierType>(m);
  return true;
}

}  // namespace

// Plain functions for the C signal API. Each receives the Shell as user data and forwards to it.
struct ShellCallbacks {
  static void menu_activate(GtkWidget* item, gpointer self) { static_cast<Shell*>(self)->on_menu_activate(item); }
  static void quit_activate(GtkWidget*, gpointer self) { static_cast<Shell*>(self)->quit(); }
  // Returning TRUE stops GTK's default destroy; quit saves the state and ends the process instead.
  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<Shell*>(self)->quit();
    return TRUE;
  }
  static gboolean configure(GtkWidget*, GdkEvent*, gpointer p) {
    auto* self = static_cast<Shell*>(p);
    // Size and position are recorded only in the normal state, so a maximized or fullscreen window
    // keeps its last normal geometry for the next start. FALSE lets other handlers run.
    if (!self->state_.maximized && !self->state_.fullscreen) {
      int w = 0, h = 0, x = 0, y = 0;
      gtk_window_get_size(self->window_, &w, &h);
      gtk_window_get_position(self->window_, &x, &y);
      self->state_.width = w;
      self->state_.height = h;
      self->state_.x = x;
      self->state_.y = y;
    }
    return FALSE;
  }
  static gboolean window_state(GtkWidget*, GdkEventWindowState* event, gpointer p) {
    auto* self = static_cast<Shell*>(p);
    // Both flags follow every state change; configure uses them to pause or resume recording
    // geometry.
    self->state_.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    self->state_.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    return FALSE;
  }
  static gboolean script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer self) {
    static_cast<Shell*>(self)->on_script_message(value, reply);
    // TRUE tells WebKit the message is taken; the reply is sent later through the referenced reply
    // object.
    return TRUE;
  }
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer self) {
    return static_cast<Shell*>(self)->on_decide_policy(decision, type);
  }
  // Every permission request from the page is denied.
  static gboolean permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
};

// Stores the constructing thread as the main thread, which is_main_thread compares against, so
// construction must happen on the GTK thread.
Shell::Shell(std::vector<std::string> argv, AppContext context)
    : argv_(std::move(argv)), context_(std::move(context)), main_thread_(std::this_thread::get_id()) {}

bool Shell::build(std::string& error) {
  // 1. Single instance: a second start hands over and ends here.
  std::string cwd;
  // The working directory goes along with the arguments; if getcwd fails it is left empty.
  if (char* c = ::getcwd(nullptr, 0)) {
    cwd = c;
    std::free(c);
  }
  switch (instance_.claim(argv_, cwd, error)) {
    // exit_now never returns, so this case does not fall through to Failed.
    case SingleInstance::Claim::HandedOver: exit_now(0);
    case SingleInstance::Claim::Failed: return false;
    case SingleInstance::Claim::Primary: break;
  }
  // 2. Deep link on the first start's own command line: recorded and raised
  // now, while no listener exists yet, so it never reaches the page.
  if (auto url = deep_link_from_args(argv_)) current_deep_links_ = {*url};
  // 3. Opener: nothing to prepare. 4. Window states saved at the last normal end.
  config_dir_ = app_config_dir();
  // Without a config folder, no states are read and save_window_states later writes none.
  if (config_dir_) {
    if (auto text = read_file(*config_dir_ / std::string(kWindowStateFileName))) {
      saved_states_ = parse_window_states(*text);
    }
  }
  return true;
}

// The order matters: the menu bar exists before create_window packs it, App holds the settings
// before the init script is built, and second starts are heard only after the window exists.
bool Shell::setup(std::string& /*error*/) {
  // 1. Settings, defaults on any fault; nothing is written.
  fs::path settings_file = config_dir_ ? *config_dir_ / "settings.json" : fs::path();
  // An empty path is used when there is no config folder.
  Settings settings = load_settings(settings_file);

  // 2. Menu.
  GtkAccelGroup* accel = gtk_accel_group_new();
  build_menu(accel, settings);

  // 3. App, for the life of the process.
  app_ = new App();
  app_->settings = settings;
  app_->settings_file = settings_file;

  // 4. init_script from the settings, under the lock.
  std::string script;
  {
    std::lock_guard lock(app_->settings_mutex);
    script = init_script(app_->settings);
  }

  // 5. Window "main".
  create_window(script);
  gtk_window_add_accel_group(window_, accel);
  // The window now holds the accel group, so this drops only the creation reference.
  g_object_unref(accel);
  // A window saved as hidden stays hidden.
  if (state_.visible) gtk_widget_show(GTK_WIDGET(window_));

  // 6. URL scheme for the current user; failures are dropped.
  register_url_scheme();

  // 7. From here on, second starts are heard (on this thread).
  instance_.start_accepting([this](std::vector<std::string> argv, std::string cwd) {
    // Each second start is reported to the test hooks before it is handled.
    TestHooks::say("second-instance " + json{{"argv", argv}, {"cwd", cwd}}.dump(-1, ' ', false,
                                                                                   json::error_handler_t::replace));
    on_second_instance(*this, argv, cwd);
  });
  TestHooks::start(*this);
  return true;
}

void Shell::build_menu(GtkAccelGroup* accel, const Settings& s) {
  menubar_ = gtk_menu_bar_new();
  // A std::function rather than auto, so the lambda can call itself through the captured reference
  // for submenus.
  std::function<GtkWidget*(const MenuEntry&)> make = [&](const MenuEntry& e) -> GtkWidget* {
    GtkWidget* item = nullptr;
    switch (e.kind) {
      case MenuEntry::Kind::Separator: return gtk_separator_menu_item_new();
      case MenuEntry::Kind::Submenu: {
        item = gtk_menu_item_new_with_label(e.label.c_str());
        GtkWidget* menu = gtk_menu_new();
        // Each submenu shares the one accel group, so the accelerators of its items work and are
        // shown.
        gtk_menu_set_accel_group(GTK_MENU(menu), accel);
        for (const auto& child : e.children) gtk_menu_shell_append(GTK_MENU_SHELL(menu), make(child));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
        return item;
      }
      case MenuEntry::Kind::Quit:
        item = gtk_menu_item_new_with_mnemonic("_Quit");
        // Quit is wired straight to quit and gets no id, no tracking and no accelerator.
        quit_item_ = item;
        g_signal_connect(item, "activate", G_CALLBACK(ShellCallbacks::quit_activate), this);
        return item;
      case MenuEntry::Kind::Check:
        item = gtk_check_menu_item_new_with_label(e.label.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), e.checked);
        break;
      case MenuEntry::Kind::Item: item = gtk_menu_item_new_with_label(e.label.c_str()); break;
    }
    // Only entries with an id are tracked; on_menu_activate and set_menu_checked look items up
    // through these maps.
    if (!e.id.empty()) {
      items_[e.id] = item;
      item_ids_[item] = e.id;
      // The handler id is kept so set_menu_checked can block this handler.
      activate_handlers_[item] = g_signal_connect(item, "activate", G_CALLBACK(ShellCallbacks::menu_activate), this);
    }
    guint key = 0;
    GdkModifierType mods{};
    // An accelerator that gtk_accelerator cannot map is skipped silently.
    if (!e.accelerator.empty() && gtk_accelerator(e.accelerator, key, mods)) {
      gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
    }
    return item;
  };
  for (const auto& menu : build_menu_model(s)) gtk_menu_shell_append(GTK_MENU_SHELL(menubar_), make(menu));
}

void Shell::create_window(const std::string& script) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, std::string(config::kProductName).c_str());
  // The list only borrows the pixbufs held in context_, and GTK keeps its own references, so
  // freeing the list alone is enough.
  if (!context_.icons.empty()) {
    GList* list = nullptr;
    for (GdkPixbuf* p : context_.icons) list = g_list_append(list, p);
    gtk_window_set_icon_list(window_, list);
    g_list_free(list);
  }

  // Web storage and caches in fixed folders: the page's stored work belongs
  // to its origin and must be found again at every start.
  std::string data_dir, cache_dir;
  // If the home folder is unknown, the path stays empty and is passed as nullptr, so WebKit picks
  // its default.
  if (auto d = data_home()) data_dir = (*d / std::string(config::kIdentifier) / "webdata").string();
  if (auto c = cache_home()) cache_dir = (*c / std::string(config::kIdentifier) / "webcache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.empty() ? nullptr : data_dir.c_str(), "base-cache-directory",
      cache_dir.empty() ? nullptr : cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The page scheme is registered on this context before any view uses it.
  register_page_scheme(context);

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, std::string(kChannelName).c_str(),
                                                                         nullptr);
  g_signal_connect(ucm, ("script-message-with-reply-received::" + std::string(kChannelName)).c_str(),
                   G_CALLBACK(ShellCallbacks::script_message), this);
  // The globals and the bridge, then the opener's link handling, only in
  // documents of the own origin.
  const char* own[] = {"tavio-app://main/*", nullptr};
  // Scripts run in the order they are added, so the settings script comes first, then the opener
  // script.
  for (const std::string& text : {script, std::string(opener_script())}) {
    WebKitUserScript* s = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own, nullptr);
    webkit_user_content_manager_add_script(ucm, s);
    webkit_user_script_unref(s);
  }
  TestHooks::add_scripts(ucm);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  TestHooks::configure(settings);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm,
                                       "settings", settings, nullptr));
  // The view now holds the context, the content manager and the settings; these lines drop the
  // local references.
  g_object_unref(context);
  g_object_unref(ucm);
  g_object_unref(settings);
  webkit_web_view_set_cors_allowlist(view_, kCorsAllowlist);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(ShellCallbacks::decide_policy), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(ShellCallbacks::permission_request), this);
  webkit_web_view_load_uri(view_, std::string(config::kPageStartUrl).c_str());  // early: the rest is cheap

  // The web view's area is the page's viewport; the menu bar adds its own height.
  gtk_widget_set_size_request(GTK_WIDGET(view_), config::kWindowMinWidth, config::kWindowMinHeight);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), menubar_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  gtk_widget_show_all(box);
  int menu_min = 0, menu_nat = 0;
  gtk_widget_get_preferred_height(menubar_, &menu_min, &menu_nat);
  // The default height adds the menu bar's natural height, so the view itself starts at
  // kWindowHeight. With a 28-pixel menu bar, the window asks for kWindowHeight + 28.
  gtk_window_set_default_size(window_, config::kWindowWidth, config::kWindowHeight + menu_nat);
  // state_ starts from defaults that match this size, with no position, so quitting before any
  // configure event still saves a usable size.
  state_ = WindowState{};
  state_.width = config::kWindowWidth;
  state_.height = config::kWindowHeight + menu_nat;

  g_signal_connect(window_, "delete-event", G_CALLBACK(ShellCallbacks::delete_event), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(ShellCallbacks::configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(ShellCallbacks::window_state), this);

  // The state of the last normal end goes over the defaults.
  if (auto it = saved_states_.find("main"); it != saved_states_.end()) {
    const WindowState& s = it->second;
    // Saved sizes come from gtk_window_get_size and already include the menu bar, so no menu
    // height is added here.
    gtk_window_set_default_size(window_, s.width, s.height);
    if (s.x && s.y) gtk_window_move(window_, *s.x, *s.y);
    gtk_window_set_decorated(window_, s.decorated);
    // Maximize and fullscreen are requested after the default size and move, so the normal
    // geometry is what remains on leaving them.
    if (s.maximized) gtk_window_maximize(window_);
    if (s.fullscreen) gtk_window_fullscreen(window_);
    // state_ takes the saved copy, so quitting before any event writes the same state back.
    state_ = s;
  }
}

// Writes the desktop entry, then merges an x-scheme-handler line for each deep-link scheme into
// the user's mimeapps.list. Any failure returns quietly.
void Shell::register_url_scheme() {
  auto data = data_home();
  auto conf = config_home();
  const std::string exe = executable_path();
  if (!data || !conf || exe.empty()) return;
  if (!write_file_atomic(*data / "applications" / std::string(kDesktopFileName), desktop_entry_text(exe))) return;

  fs::path list = *conf / "mimeapps.list";
  std::error_code ec;
  // A symlinked list is resolved first, so the atomic write replaces the target file and not the
  // link.
  if (fs::is_symlink(list, ec)) {
    auto target = fs::canonical(list, ec);
    if (ec) return;
    list = target;
  }
  std::string existing;
  if (fs::exists(list, ec)) {
    auto text = read_file(list);
    if (!text) return;  // never replace a list that could not be read
    existing = std::move(*text);
  }
  std::string merged = existing;
  for (auto scheme : config::kDeepLinkSchemes) {
    merged = merge_mimeapps(merged, "x-scheme-handler/" + std::string(scheme), kDesktopFileName);
  }
  // The list is written only when the merge changed something.
  if (merged != existing) write_file_atomic(list, merged);
}

void Shell::on_menu_activate(GtkWidget* item) {
  auto it = item_ids_.find(item);
  // Ids that are not tracked, and activations before setup has created App, are ignored.
  if (it == item_ids_.end() || !app_) return;
  handle_menu_event(*this, *app_, it->second);
}

// A message that is not a string is dispatched as empty text. The JS context and the reply are
// referenced here and released only inside answer, so they stay valid while a command finishes
// later or on another thread.
void Shell::on_script_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  std::string text;
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
  }
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  JSCContext* js = jsc_value_get_context(value);
  g_object_ref(js);
  webkit_script_message_reply_ref(reply);
  auto answered = std::make_shared<bool>(false);
  auto answer = [this, js, reply, answered](CommandResult result) {
    // The shared flag makes answer act at most once, so extra completions neither reply again nor
    // unref twice.
    if (*answered) return;
    *answered = true;
    // A JSON result is dumped, with invalid UTF-8 replaced, and rebuilt as a value in the page's
    // JS context; a Refusal is returned as an error message carrying its text.
    if (const auto* value = std::get_if<json>(&result)) {
      std::string s = value->dump(-1, ' ', false, json::error_handler_t::replace);
      JSCValue* v = jsc_value_new_from_json(js, s.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
    } else {
      webkit_script_message_reply_return_error_message(reply, std::get<Refusal>(result).message.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  };
  // app_ is set before create_window makes the view, so it exists for every message.
  dispatch_channel_message(*this, *app_, uri ? uri : "", text, [this, answer](CommandResult result) {
    // Replies must leave on the GTK thread; results from other threads are queued through
    // post_main.
    if (is_main_thread()) {
      answer(std::move(result));
    } else {
      post_main([answer, result = std::move(result)]() mutable { answer(std::move(result)); });
    }
  });
}

// New-window requests are always ignored. Other decision types, such as responses, keep WebKit's
// default by returning FALSE.
gboolean Shell::on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string u = uri ? uri : "";
  // Own-origin pages, about:blank and about:srcdoc load in place inside the view.
  if (is_own_origin(u) || u == "about:blank" || u == "about:srcdoc") return FALSE;
  // Any other document would get the bridge: cancel, and let the browser
  // show web addresses the rider clicked.
  webkit_policy_decision_ignore(decision);
  auto scheme = url_scheme(u);
  // Only http or https from a user gesture reaches the browser, so a script redirect to an https
  // page is cancelled and opens nothing.
  if (scheme && (*scheme == "http" || *scheme == "https") && webkit_navigation_action_is_user_gesture(action)) {
    open_url(u, {});
  }
  return TRUE;
}

// Queues work onto the GTK loop from any thread. Only the first post of a batch schedules an idle
// callback; later posts join that batch until run_posted clears the flag. Posts made after
// shutdown begins are dropped.
void Shell::post_main(std::function<void()> fn) {
  if (shutting_down_) return;
  std::lock_guard lock(post_mu_);
  posted_.push_back(std::move(fn));
  if (!post_scheduled_) {
    post_scheduled_ = true;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer self) -> gboolean {
          static_cast<Shell*>(self)->run_posted();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
}

void Shell::run_posted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(post_mu_);
    // Swapping under the lock lets the callbacks run unlocked, so they can post again without
    // deadlock; those posts start a new batch.
    batch.swap(posted_);
    post_scheduled_ = false;
  }
  for (auto& fn : batch) {
    // Once shutdown starts, the rest of the batch is left unrun.
    if (shutting_down_) return;
    fn();
  }
}

bool Shell::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void Shell::eval_in_page(const std::string& script) {
  // The script runs without a callback, so no result or error comes back.
  if (!view_ || shutting_down_) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// On an early failure, done(false) is sent through post_main, never from inside the caller. After
// a successful spawn, the child watch calls done with whether xdg-open exited successfully.
void Shell::open_url(const std::string& url, std::function<void(bool ok)> done) {
  auto fail = [this, done] {
    if (done) post_main([done] { done(false); });
  };
  // xdg-open would take a leading "-" as one of its options.
  if (url.empty() || url.front() == '-') return fail();
  std::string program = "xdg-open";
  std::string arg = url;
  gchar* argv[] = {program.data(), arg.data(), nullptr};
  GPid pid = 0;
  GError* error = nullptr;
  // DO_NOT_REAP_CHILD is needed so g_child_watch_add can collect the exit status.
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                              G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, &pid, &error)) {
    g_clear_error(&error);
    return fail();
  }
  // done lives on the heap for the child watch, which calls it at most once and then deletes it.
  auto* cb = new std::function<void(bool)>(std::move(done));
  g_child_watch_add(
      pid,
      [](GPid child, gint status, gpointer p) {
        auto* cb = static_cast<std::function<void(bool)>*>(p);
        g_spawn_close_pid(child);
        // An empty done is allowed and is simply skipped.
        if (*cb) (*cb)(g_spawn_check_wait_status(status, nullptr));
        delete cb;
      },
      cb);
}

void Shell::raise_main_window() {
  if (!window_) return;
  // The window is de-iconified first, so presenting it also brings back a minimized window.
  gtk_window_deiconify(window_);
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
}

void Shell::set_menu_checked(const std::string& id, bool checked) {
  auto it = items_.find(id);
  // Unknown ids and items that are not check items are ignored.
  if (it == items_.end() || !GTK_IS_CHECK_MENU_ITEM(it->second)) return;
  // set_active emits "activate"; the menu handler must not hear it.
  gulong handler = activate_handlers_[it->second];
  g_signal_handler_block(it->second, handler);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(it->second), checked);
  g_signal_handler_unblock(it->second, handler);
}

void Shell::save_window_states() {
  if (!config_dir_ || !window_) return;
  // visible and decorated are read only at save time; other labels in saved_states_ are written
  // back as they were loaded.
  state_.visible = gtk_widget_get_visible(GTK_WIDGET(window_));
  state_.decorated = gtk_window_get_decorated(window_);
  saved_states_["main"] = state_;
  write_file_atomic(*config_dir_ / std::string(kWindowStateFileName), write_window_states(saved_states_));
}

void Shell::quit() {
  // Calls made after shutdown has begun do nothing.
  if (shutting_down_) return;
  save_window_states();
  exit_now(0);
}

void Shell::restart() {
  if (shutting_down_) return;
  const std::string exe = executable_path();
  // The new process must find the lock free, or it would hand over to us.
  instance_.release();
  std::vector<std::string> args = argv_;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // An empty executable path is handled like a spawn failure with ENOENT.
  int rc = exe.empty() ? ENOENT : ::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    instance_.reclaim();  // keep running, still the one instance
    return;
  }
  shutting_down_ = true;
  // The window is hidden and shutting_down_ set before exiting, so posted work and page calls stop
  // at once.
  if (window_) gtk_widget_hide(GTK_WIDGET(window_));
  exit_now(0);
}

void Shell::exit_now(int code) {
  // Set first, so post_main, run_posted and eval_in_page stop work in the short time before _exit.
  shutting_down_ = true;
  std::fflush(stdout);
  std::fflush(stderr);
  // Worker threads (update checks) may still run: no static destructors.
  ::_exit(code);
}

GtkWidget* Shell::menu_widget(const std::string& id) const {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second;
}

// Returns the window's geometry, view and menu sizes, visibility, check-item states and process id
// as compact JSON. A widget that does not exist reports zeros and an empty title.
std::string Shell::geometry_json() const {
  json g;
  g["title"] = window_ ? gtk_window_get_title(window_) : "";
  int w = 0, h = 0, x = 0, y = 0;
  if (window_) {
    gtk_window_get_size(window_, &w, &h);
    gtk_window_get_position(window_, &x, &y);
  }
  g["width"] = w;
  g["height"] = h;
  g["x"] = x;
  g["y"] = y;
  GtkAllocation a{};
  if (view_) gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
  g["viewWidth"] = a.width;
  g["viewHeight"] = a.height;
  GtkRequisition min{};
  // The window's minimum follows from the view's size request plus the menu bar's height.
  if (window_) gtk_widget_get_preferred_size(GTK_WIDGET(window_), &min, nullptr);
  g["minWidth"] = min.width;
  g["minHeight"] = min.height;
  int menu_h = menubar_ ? gtk_widget_get_allocated_height(menubar_) : 0;
  g["menuHeight"] = menu_h;
  g["visible"] = window_ && gtk_widget_get_visible(GTK_WIDGET(window_));
  json checks = json::object();
  for (const auto& [id, item] : items_) {
    if (GTK_IS_CHECK_MENU_ITEM(item)) checks[id] = static_cast<bool>(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)));
  }
  g["checked"] = checks;
  g["pid"] = ::getpid();
  return g.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace tavio::linux_shell
