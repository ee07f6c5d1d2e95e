/*
 * Builds the scripts the page receives before its own code runs. init_script writes the three
 * settings globals and appends the generated bridge shim. opener_script hands back a fixed click
 * listener that forwards qualifying links over the tavio message channel as an open_url command.
 */
#include "bridge.h"

#include <nlohmann/json.hpp>

#include "bridge_shim_js.h"  // generated from bridge_shim.js: kBridgeShimJs

namespace tavio {

namespace {


// The script returns at once when the channel is absent, so it does nothing in a view without the
// handler, and a rejected post is swallowed by catch.
constexpr std::string_view kOpener = R"JS((() => {
  const channel = window.webkit?.messageHandlers?.tavio;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const target = event.target;
    const link = target && typeof target.closest === 'function' ? target.closest('a[href]') : null;
    if (!link || !(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let protocol;
    try { protocol = new URL(link.href).protocol; } catch (e) { return; }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(protocol)) return;
    event.preventDefault();
    post(JSON.stringify({ cmd: 'plugin:opener|open_url', args: { url: link.href } })).catch(() => {});
  });
})();
)JS";

}  // namespace

std::string_view bridge_shim() { return kBridgeShimJs; }

std::string_view opener_script() { return kOpener; }

std::string init_script(const Settings& s) {
  std::string out = "window.tavioSound = ";
  out += s.sound ? "true" : "false";
  out += "; window.tavioFunToasts = ";
  out += s.funToasts ? "true" : "false";
  out += "; window.tavioUnits = ";
  // The replace error handler turns invalid UTF-8 in units into U+FFFD instead of throwing, so a
  // bad setting cannot stop the script from being built.
  out += nlohmann::json(s.units).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  out += ";\n";
  out += kBridgeShimJs;
  return out;
}

}  // namespace tavio
