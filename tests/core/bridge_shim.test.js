// The bridge shim (src/core/bridge_shim.js) against stand-ins for WebKit's window.webkit,
// the native channel and the document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const SHIM = readFileSync(new URL('../../src/core/bridge_shim.js', import.meta.url), 'utf8');

// A window whose webkit property behaves like WebKitGTK's: non-configurable unless told otherwise.
function makePage({ existing = {}, configurable = false, noWebkit = false } = {}) {
  const posted = [];
  const native = {
    tavio: {
      postMessage(text) {
        posted.push(JSON.parse(text));
        return Promise.resolve(null);
      },
    },
    ...existing,
  };
  const window = {};
  if (!noWebkit) {
    Object.defineProperty(window, 'webkit', {
      value: { messageHandlers: native, other: 1 },
      configurable,
      writable: true,
      enumerable: true,
    });
  }
  const listeners = [];
  const document = {
    addEventListener: (type, fn, capture) => listeners.push({ type, fn, capture }),
  };
  new Function('window', 'document', SHIM)(window, document);
  return { window, document, posted, listeners };
}

function link(href, target) {
  const a = { href, target, tagName: 'A' };
  a.closest = (sel) => (sel === 'a[target="_blank"]' && target === '_blank' ? a : null);
  return a;
}

function click(target) {
  const ev = { target, defaultPrevented: false, stopped: false };
  ev.preventDefault = () => { ev.defaultPrevented = true; };
  ev.stopPropagation = () => { ev.stopped = true; };
  return ev;
}

test('the three handlers post their own members only, to the four commands', async () => {
  const { window, posted } = makePage();
  const h = window.webkit.messageHandlers;
  await h.rwgpsLogin.postMessage({ url: 'https://x/', extra: 1 });
  await h.tavioUpdate.postMessage({ action: 'check', url: 'no' });
  await h.tavioSendToDevice.postMessage({ routeId: 7, token: 't', url: 'no' });
  await h.tavioSendToDevice.postMessage({ token: 't' });
  assert.deepEqual(posted, [
    { cmd: 'rwgps_login', args: { url: 'https://x/' } },
    { cmd: 'tavio_update', args: { action: 'check' } },
    { cmd: 'send_to_device', args: { routeId: 7, token: 't' } },
    { cmd: 'send_to_device', args: { token: 't' } },
  ]);
  assert.throws(() => h.tavioUpdate.postMessage());
  assert.equal(posted.length, 4);
});

test('the shim wins over existing handlers of its names; the rest stay reachable', () => {
  const own = { postMessage: () => 'existing' };
  const other = { postMessage: () => 'other' };
  const { window } = makePage({ existing: { rwgpsLogin: own, other } });
  const h = window.webkit.messageHandlers;
  assert.notEqual(h.rwgpsLogin, own);
  assert.equal(h.other, other);
  assert.equal(typeof h.tavio.postMessage, 'function');
  assert.equal(window.webkit.other, undefined, 'fallback assignment holds only messageHandlers');
});

test('a configurable window.webkit is redefined with its other members copied', () => {
  const { window } = makePage({ configurable: true });
  assert.equal(window.webkit.other, 1);
  assert.equal(typeof window.webkit.messageHandlers.tavioUpdate.postMessage, 'function');
  const d = Object.getOwnPropertyDescriptor(window, 'webkit');
  assert.equal(d.configurable, true);
});

test('without window.webkit the page gets the plain handlers, which reject', async () => {
  const { window } = makePage({ noWebkit: true });
  assert.deepEqual(Object.keys(window.webkit.messageHandlers).sort(),
    ['rwgpsLogin', 'tavioSendToDevice', 'tavioUpdate']);
  await assert.rejects(window.webkit.messageHandlers.rwgpsLogin.postMessage({ url: 'x' }));
});

test('a capture-phase click listener hands target=_blank links to open_link', () => {
  const { posted, listeners } = makePage();
  assert.equal(listeners.length, 1);
  const [{ type, fn, capture }] = listeners;
  assert.equal(type, 'click');
  assert.equal(capture, true);

  const a = link('https://example.com/a?b=1', '_blank');
  const span = { closest: (sel) => a.closest(sel) };
  const ev = click(span);
  fn(ev);
  assert.equal(ev.defaultPrevented, true);
  assert.equal(ev.stopped, false);
  assert.deepEqual(posted, [{ cmd: 'open_link', args: { url: 'https://example.com/a?b=1' } }]);

  for (const target of [link('https://example.com/', ''), { nodeType: 3 }, null]) {
    const e = click(target);
    fn(e);
    assert.equal(e.defaultPrevented, false);
  }
  assert.equal(posted.length, 1);
});
