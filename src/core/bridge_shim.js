// The bridge shim: runs in the page right after the settings globals (see bridge.h).
(() => {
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
