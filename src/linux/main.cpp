// Tavio's entry: the run sequence.
#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "assets.h"
#include "shell.h"

namespace {

using tavio::linux_shell::AppContext;
using tavio::linux_shell::Shell;

// Results passed from the context thread to main. main reads them only after pthread_join, so no
// lock is needed.
struct ContextJob {
  AppContext context;
  bool ok = false;
  std::string error;
};

// The window icons carried in the executable; a file that does not decode is
// left out.
AppContext app_context() {
  // Each icon is decoded as PNG by its own loader. A missing or undecodable file adds nothing.
  AppContext context;
  for (const auto& file : tavio::icon_files()) {
    auto bytes = tavio::embedded_bytes(tavio::icon_files(), file.key);
    if (!bytes) continue;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) continue;
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr);
    // close runs even after a failed write, so the loader is always finished before it is
    // released.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    if (GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
      // The loader owns the pixbuf it returns, so a reference is taken before the loader is
      // unreferenced below.
      context.icons.push_back(GDK_PIXBUF(g_object_ref(pixbuf)));
    }
    g_object_unref(loader);
  }
  return context;
}

void* context_thread(void* p) {
  auto* job = static_cast<ContextJob*>(p);
  pthread_setname_np(pthread_self(), "app-context");
  try {
    job->context = app_context();
    job->ok = true;
  } catch (const std::exception& e) {
    job->error = e.what();
    std::fprintf(stderr, "%s\n", e.what());
  }
  return nullptr;
}

Shell* g_shell = nullptr;

}  // namespace

int main(int argc, char** argv) {
  pthread_setname_np(pthread_self(), "main");
  const std::vector<std::string> args(argv, argv + argc);

  // The application context, on a thread of its own with an 8 MiB stack.
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    return 101;
  }
  // main blocks until the context is built, so this thread supplies only its own stack size, not
  // concurrency.
  pthread_join(thread, nullptr);
  if (!job.ok) {
    std::fprintf(stderr, "building the application context failed\n");
    return 101;
  }

  // Build the application.
  if (!gtk_init_check(&argc, &argv)) {
    // DISPLAY is read only for the message; an unset or empty value prints "(none)".
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "Tavio couldn't start: cannot open display %s\n", display && *display ? display : "(none)");
    return 101;
  }
  g_shell = new Shell(args, std::move(job.context));  // lives until the process ends
  std::string error;
  // build ends the process itself when another instance takes over, so a return here means either
  // started or failed.
  if (!g_shell->build(error)) {
    std::fprintf(stderr, "Tavio couldn't start: %s\n", error.c_str());
    return 101;
  }

  // The event loop; setup_app runs once it is up.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer) -> gboolean {
        std::string setup_error;
        // Runs once on the started loop at high priority; G_SOURCE_REMOVE keeps it from repeating.
        // A failed setup ends the process with 101.
        if (!g_shell->setup(setup_error)) {
          std::fprintf(stderr, "Failed to setup app: %s\n", setup_error.c_str());
          g_shell->exit_now(101);
        }
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  gtk_main();
  // If gtk_main returns, the process ends through exit_now instead of returning from main.
  g_shell->exit_now(0);
}
