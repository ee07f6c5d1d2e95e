// What each native menu item does.
#pragma once

#include <string>

#include "app_state.h"
#include "host.h"

namespace tavio {

// Called on the UI thread with the id of the menu item the rider chose.
void handle_menu_event(Host& host, App& app, const std::string& id);

}  // namespace tavio
