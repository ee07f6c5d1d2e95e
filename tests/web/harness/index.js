export { startServer, WEB_ROOT, PAGES_ROOT, contentType } from './server.js';
export { createFakeRwgps, fakeRoad, fakeHeight, HOSTS, FAKE_TOKEN, FAKE_CLIENT } from './fake-rwgps.js';
export { launchBrowser, newContext, routeFake, seedStorage, readStorage, CHROMIUM, CHROMIUM_ARGS } from './browser.js';
export { bridgeCalls, setBridgeAnswer } from './bridge.js';
export { encodePolyline, encodeFields } from './polyline.js';
export { MemoryStorage } from './memory-storage.js';
export { deepFreeze } from './freeze.js';
