#include "menu_events.h"

#include <mutex>

#include "page_call.h"

namespace tavio {

void handle_menu_event(Host& host, App& app, const std::string& id) {
  if (id == "restart") return host.restart();

  // Held across the page call and the write, so each save is this event's state.
  std::lock_guard lock(app.settings_mutex);
  Settings& s = app.settings;
  bool save = false;

  if (id == "sound") {
    // The check item flips its own mark.
    s.sound = !s.sound;
    call_page(host, "setSound", {s.sound});
    save = true;
  } else if (id == "funToasts") {
    s.funToasts = !s.funToasts;
    call_page(host, "setFunToasts", {s.funToasts});
    save = true;
  } else if (id == "imperial" || id == "metric") {
    s.units = id;
    host.set_menu_checked(app.imperial_item, id == "imperial");
    host.set_menu_checked(app.metric_item, id == "metric");
    call_page(host, "setUnits", {s.units});
    save = true;
  } else if (id == "toolbarTop") {
    call_page(host, "setToolbarSide", {"top"});
  } else if (id == "toolbarLeft") {
    call_page(host, "setToolbarSide", {"left"});
  } else if (id == "tour") {
    call_page(host, "tour", {});
  }

  if (save && !app.settings_file.empty()) save_settings(app.settings_file, s);
}

}  // namespace tavio
