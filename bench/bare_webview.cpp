// A bare WebKitGTK window on web/index.html from disk, for the start-up
// benchmark's comparison: no menu, no bridge, no embedded store.
//   tavio_bare_webview PAGE.html SCRIPT.js
// SCRIPT.js runs at document start; its messageHandlers.bench.postMessage(t)
// prints "bench: t".
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PAGE.html SCRIPT.js\n", argv[0]);
    return 2;
  }
  // gtk_init must run before any widget is created, and it takes GTK's own options out of argc and
  // argv.
  gtk_init(&argc, &argv);
  std::ifstream in(argv[2]);
  // An unreadable SCRIPT.js leaves the stream failed and the script empty, so the page loads with
  // nothing injected.
  std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  WebKitUserScript* s = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, s);
  // The name "bench" must match both the page's messageHandlers.bench and the signal detail below,
  // or no message arrives.
  webkit_user_content_manager_register_script_message_handler(ucm, "bench");
  g_signal_connect(ucm, "script-message-received::bench",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer) {
                     char* t = jsc_value_to_string(webkit_javascript_result_get_js_value(r));
                     std::printf("bench: %s\n", t);
                     std::fflush(stdout);
                     // jsc_value_to_string returns newly allocated text, which g_free releases.
                     g_free(t);
                   }),
                   nullptr);
  WebKitSettings* settings = webkit_settings_new();
  // These two permissions let a page loaded from a file: URL read other local files.
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, "settings", settings, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  char* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_widget_show_all(window);
  // Runs until the window is destroyed, which ends the loop through the destroy handler.
  gtk_main();
  return 0;
}
