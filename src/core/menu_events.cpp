// Placeholder until the menu-event table lands: only quit and restart act.
#include "menu_events.h"

namespace tavio {

void handle_menu_event(Host& host, App&, const std::string& id) {
  if (id == "quit") host.quit();
  else if (id == "restart") host.restart();
}

}  // namespace tavio
