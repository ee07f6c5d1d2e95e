// Hooks for the real-binary tests. Each acts only when its environment
// variable is set; a normal start sets none of them.
//   TAVIO_TEST_SCRIPT=/file.js  adds the file as a user script after the
//       bridge, and a handler: messageHandlers.tavioTest.postMessage(text)
//       prints "tavio-test: <text>".
//   TAVIO_TEST_CONSOLE=1        page console messages as "tavio-test: console …".
//   TAVIO_TEST_STDIN=1          commands, one per line, on stdin (see
//       tests/e2e/README.md); answers are "tavio-test: ..." lines.
#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "file_util.h"
#include "page_call.h"
#include "shell.h"

namespace tavio::linux_shell {

namespace {

// Set, non-empty and not exactly "0" counts as on, so values such as "false" or "00" also turn a
// hook on.
bool env_on(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

// Owned by the stdin watch: the shell that commands act on, and the bytes read but not yet ended
// by a newline.
struct StdinReader {
  Shell* shell;
  std::string buffer;
};

// Answers asynchronously with "eval <id> <json>" or "eval <id> !error <message>". The id travels
// to the callback as a heap string, and the callback takes ownership so it is freed on both paths.
// An undefined result prints "undefined", since JSON has no form for it.
void eval_for_test(Shell& shell, const std::string& id, const std::string& script) {
  if (!shell.view()) return TestHooks::say("eval " + id + " !error no web view");
  auto* tag = new std::string(id);
  webkit_web_view_evaluate_javascript(
      shell.view(), script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer p) {
        std::unique_ptr<std::string> tag(static_cast<std::string*>(p));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (!value) {
          TestHooks::say("eval " + *tag + " !error " + (error ? error->message : "unknown"));
          g_clear_error(&error);
          return;
        }
        std::string text = "undefined";
        if (!jsc_value_is_undefined(value)) {
          char* json = jsc_value_to_json(value, 0);
          if (json) text = json;
          g_free(json);
        }
        g_object_unref(value);
        TestHooks::say("eval " + *tag + " " + text);
      },
      tag);
}

// Splits the line into a first word and a rest with one leading space removed. Example: "eval 7
// 1+1" gives cmd "eval" and rest "7 1+1", which then splits into id "7" and script "1+1"; an id
// with no script evaluates an empty script.
void run_command(Shell& shell, const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  std::string rest;
  std::getline(in, rest);
  if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);

  if (cmd == "menu") {
    GtkWidget* item = shell.menu_widget(rest);
    if (!item) return TestHooks::say("error no menu item " + rest);
    // Emits activate on the widget, so it takes the same handler path a click would.
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
  } else if (cmd == "quit") {
    if (shell.quit_item()) gtk_menu_item_activate(GTK_MENU_ITEM(shell.quit_item()));
  } else if (cmd == "close") {
    if (shell.window()) gtk_window_close(shell.window());
  } else if (cmd == "eval") {
    auto space = rest.find(' ');
    eval_for_test(shell, rest.substr(0, space), space == std::string::npos ? "" : rest.substr(space + 1));
  } else if (cmd == "geometry") {
    TestHooks::say("geometry " + shell.geometry_json());
  } else if (cmd == "move" || cmd == "resize") {
    // Missing or unreadable numbers stay 0, so a bare "move" moves the window to 0,0.
    int a = 0, b = 0;
    std::istringstream(rest) >> a >> b;
    if (!shell.window()) return;
    if (cmd == "move") gtk_window_move(shell.window(), a, b);
    else gtk_window_resize(shell.window(), a, b);
  } else if (cmd == "call-from-thread") {
    // call-from-thread N FN: N page calls FN(i) made from another thread.
    int n = 0;
    std::string fn;
    std::istringstream(rest) >> n >> fn;
    // Makes n page calls, with arguments 0 to n-1, from a thread other than GTK's main thread; the
    // thread is detached and captures the shell by reference.
    std::thread([&shell, n, fn] {
      for (int i = 0; i < n; ++i) call_page(shell, fn, {i});
    }).detach();
  } else if (cmd == "open") {
    shell.open_url(rest, [](bool ok) { TestHooks::say(std::string("opened ") + (ok ? "ok" : "failed")); });
  } else if (cmd == "restart") {
    // A restart that succeeds is expected not to come back here, so any return is reported as a
    // failure.
    shell.restart();
    TestHooks::say("restart failed");
  } else if (!cmd.empty()) {
    TestHooks::say("error unknown command " + cmd);
  }
}

// Reads stdin until EAGAIN, then runs each complete line in order and keeps a trailing partial
// line for the next wakeup. End of input or a read error returns G_SOURCE_REMOVE, which ends the
// watch.
gboolean on_stdin(gint fd, GIOCondition condition, gpointer p) {
  auto* reader = static_cast<StdinReader*>(p);
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      reader->buffer.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    return G_SOURCE_REMOVE;  // end of input
  }
  size_t nl;
  while ((nl = reader->buffer.find('\n')) != std::string::npos) {
    std::string line = reader->buffer.substr(0, nl);
    reader->buffer.erase(0, nl + 1);
    run_command(*reader->shell, line);
  }
  (void)condition;
  return G_SOURCE_CONTINUE;
}

}  // namespace

// TAVIO_TEST_SCRIPT counts whenever it is set, even when empty or "0", unlike the two flags.
bool TestHooks::active() {
  return env_on("TAVIO_TEST_STDIN") || env_on("TAVIO_TEST_CONSOLE") || std::getenv("TAVIO_TEST_SCRIPT");
}

// One fwrite and a flush per line, so a test reading the pipe gets each answer whole and without
// delay; prints nothing when no hook is active.
void TestHooks::say(const std::string& line) {
  if (!active()) return;
  std::string out = "tavio-test: " + line + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void TestHooks::configure(WebKitSettings* settings) {
  if (env_on("TAVIO_TEST_CONSOLE")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
}

// The tavioTest handler is registered only when a script file or console capture is asked for, and
// it prints every posted message through say(). Scripts run at document start in the top frame, so
// the console wrapper is in place before page code logs anything.
void TestHooks::add_scripts(WebKitUserContentManager* ucm) {
  const char* file = std::getenv("TAVIO_TEST_SCRIPT");
  const bool console = env_on("TAVIO_TEST_CONSOLE");
  if ((!file || !*file) && !console) return;
  webkit_user_content_manager_register_script_message_handler(ucm, "tavioTest");
  g_signal_connect(ucm, "script-message-received::tavioTest",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
                     char* s = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
                     say(s ? s : "");
                     g_free(s);
                   }),
                   nullptr);
  auto add = [ucm](const std::string& text) {
    WebKitUserScript* s = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, s);
    webkit_user_script_unref(s);
  };
  // Each console method posts first and then calls the original. Non-strings go through
  // JSON.stringify, falling back to String() when that throws, and errors while posting are
  // swallowed so page logging keeps working.
  if (console) {
    // The page's console as "tavio-test: console <level> <text>" lines on stdout.
    add(R"JS((() => {
      const post = (t) => window.webkit.messageHandlers.tavioTest.postMessage(t);
      for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
        const orig = console[level].bind(console);
        console[level] = (...args) => {
          try { post('console ' + level + ' ' + args.map((a) => (typeof a === 'string' ? a : (() => { try { return JSON.stringify(a); } catch (e) { return String(a); } })())).join(' ')); } catch (e) {}
          orig(...args);
        };
      }
      window.addEventListener('error', (e) => post('console uncaught ' + e.message));
      window.addEventListener('unhandledrejection', (e) => post('console unhandledrejection ' + (e.reason && e.reason.message || e.reason)));
    })();)JS");
  }
  // A script file that cannot be read is reported on stdout and the start goes on.
  if (file && *file) {
    auto text = read_file(file);
    if (!text) say("error cannot read " + std::string(file));
    else add(*text);
  }
}

// Reports "page-loaded <uri>" on every finished load. With TAVIO_TEST_STDIN, fd 0 is made
// non-blocking so on_stdin can read until EAGAIN without stalling the GTK loop. The final "ready
// pid=" line tells the test that the hooks are in place.
void TestHooks::start(Shell& shell) {
  if (!active()) return;
  if (shell.view()) {
    g_signal_connect(shell.view(), "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                       if (event == WEBKIT_LOAD_FINISHED) {
                         const char* uri = webkit_web_view_get_uri(view);
                         say(std::string("page-loaded ") + (uri ? uri : ""));
                       }
                     }),
                     nullptr);
  }
  if (env_on("TAVIO_TEST_STDIN")) {
    int flags = ::fcntl(0, F_GETFL);
    if (flags >= 0) ::fcntl(0, F_SETFL, flags | O_NONBLOCK);
    g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, new StdinReader{&shell, {}});
  }
  say("ready pid=" + std::to_string(::getpid()));
}

}  // namespace tavio::linux_shell
