#include "bridge.h"

#include <nlohmann/json.hpp>

namespace tavio {

namespace {

constexpr std::string_view kShim = R"JS((() => {
  const channel = window.webkit?.messageHandlers?.tavio;
  const post = channel ? channel.postMessage.bind(channel) : null;
  const invoke = (cmd, args) =>
    post ? post(JSON.stringify({ cmd, args })) : Promise.reject(new Error('no command channel'));
  const handlers = {
    rwgpsLogin: { postMessage: (m) => { const url = m.url; return invoke('rwgps_login', { url }); } },
    tavioUpdate: { postMessage: (m) => { const action = m.action; return invoke('tavio_update', { action }); } },
    tavioSendToDevice: {
      postMessage: (m) => {
        const routeId = m.routeId, token = m.token;
        return invoke('send_to_device', { routeId, token });
      },
    },
  };
  const own = (name) => Object.prototype.hasOwnProperty.call(handlers, name);
  const existing = window.webkit?.messageHandlers;
  const messageHandlers = existing && (typeof existing === 'object' || typeof existing === 'function')
    ? new Proxy(existing, {
        get: (target, name) => (own(name) ? handlers[name] : Reflect.get(target, name)),
        has: (target, name) => own(name) || Reflect.has(target, name),
      })
    : handlers;
  const webkit = Object.assign({}, window.webkit, { messageHandlers });
  try {
    Object.defineProperty(window, 'webkit', { value: webkit, configurable: true });
  } catch (e) {
    window.webkit = { messageHandlers };
  }
  document.addEventListener('click', (event) => {
    const target = event.target;
    const link = target && typeof target.closest === 'function' ? target.closest('a[target="_blank"]') : null;
    if (!link) return;
    event.preventDefault();
    invoke('open_link', { url: link.href }).catch(() => {});
  }, true);
})();
)JS";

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

std::string_view bridge_shim() { return kShim; }

std::string_view opener_script() { return kOpener; }

std::string init_script(const Settings& s) {
  std::string out = "window.tavioSound = ";
  out += s.sound ? "true" : "false";
  out += "; window.tavioFunToasts = ";
  out += s.funToasts ? "true" : "false";
  out += "; window.tavioUnits = ";
  out += nlohmann::json(s.units).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  out += ";\n";
  out += kShim;
  return out;
}

}  // namespace tavio
