// The shell's bridge as the page sees it: the page globals and the three message handlers,
// whose posts are recorded in window.__tavioBridge.calls and answered at once.
export function bridgeInit({ sound = true, funToasts = true, units = 'imperial', sendToDevice = true, answers = {} } = {}) {
  return { sound, funToasts, units, sendToDevice, answers };
}

// Runs in the page before any page script (context.addInitScript(bridgeScript, opts)).
export function bridgeScript(opts) {
  window.tavioSound = opts.sound;
  window.tavioFunToasts = opts.funToasts;
  window.tavioUnits = opts.units;
  const bridge = { calls: [], answers: { rwgpsLogin: null, tavioUpdate: null, tavioSendToDevice: 'sent', ...opts.answers } };
  window.__tavioBridge = bridge;
  const handler = (name) => ({
    postMessage(message) {
      bridge.calls.push({ name, message: JSON.parse(JSON.stringify(message ?? null)) });
      return Promise.resolve(bridge.answers[name]);
    },
  });
  const handlers = { rwgpsLogin: handler('rwgpsLogin'), tavioUpdate: handler('tavioUpdate') };
  if (opts.sendToDevice) handlers.tavioSendToDevice = handler('tavioSendToDevice');
  window.webkit = { messageHandlers: handlers };
}

export function bridgeCalls(page, name) {
  return page.evaluate((n) => window.__tavioBridge.calls.filter((c) => !n || c.name === n), name ?? null);
}

export function setBridgeAnswer(page, name, answer) {
  return page.evaluate(([n, a]) => { window.__tavioBridge.answers[n] = a; }, [name, answer]);
}
