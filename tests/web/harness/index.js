export { startServer, WEB_ROOT, PAGES_ROOT, contentType } from './server.js';
export { createFakeRwgps, fakeRoad, fakeHeight, HOSTS, FAKE_TOKEN, FAKE_CLIENT } from './fake-rwgps.js';
export { launchBrowser, newContext, openIndex, routeFake, seedStorage, readStorage, CHROMIUM, CHROMIUM_ARGS } from './browser.js';
export { bridgeCalls, setBridgeAnswer } from './bridge.js';
export { encodePolyline, encodeFields } from './polyline.js';
export { MemoryStorage } from './memory-storage.js';
export { deepFreeze } from './freeze.js';

import { before, after } from 'node:test';
import { startServer as startPageServer } from './server.js';
import { launchBrowser as launchChromium } from './browser.js';

// One page server and one browser for the calling test file: started before its
// tests, closed after them. The returned object's `server` and `browser` are set
// once the file's tests run.
export function serverAndBrowser() {
  const shared = { server: null, browser: null };
  before(async () => {
    shared.server = await startPageServer();
    shared.browser = await launchChromium();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}
