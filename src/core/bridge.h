// What the page gets before its own scripts run: the settings globals, the
// message handlers it posts to, and the link handling.
#pragma once

#include <string>
#include <string_view>

#include "settings.h"

namespace tavio {

// The native message handler with reply that carries every command call.
// Its messages are JSON texts {"cmd": name, "args": {...}}.
inline constexpr std::string_view kChannelName = "tavio";

// The bridge shim: rwgpsLogin, tavioUpdate and tavioSendToDevice over the
// channel, and the capture-phase target="_blank" link listener.
std::string_view bridge_shim();

// "window.tavioSound = …; window.tavioFunToasts = …; window.tavioUnits = …;\n"
// followed by bridge_shim().
std::string init_script(const Settings& s);

// The opener facility's own link handling: an unmodified-Alt/Meta left click
// on a target="_blank" link, or one made with Ctrl or Shift, whose address is
// http, https, mailto or tel, is cancelled and sent to the facility's open
// command. Nothing grants that command, so such clicks open nothing.
std::string_view opener_script();

}  // namespace tavio
