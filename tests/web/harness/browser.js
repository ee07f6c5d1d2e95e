// Headless Chromium (Debian's) through playwright-core, with RWGPS faked at the network
// boundary and the shell's bridge faked by an init script.
import { chromium } from 'playwright-core';
import { bridgeInit, bridgeScript } from './bridge.js';

export const CHROMIUM = process.env.TAVIO_CHROMIUM ?? '/usr/bin/chromium';
export const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--enable-webgl',
  '--ignore-gpu-blocklist',
];

// One per test file.
export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS, headless: true });
}

const loopback = (url) => url.hostname === '127.0.0.1' || url.hostname === 'localhost';

// Answers every request to an RWGPS host from the fake; any other address that is not the
// loopback page server (or data:/blob:) is refused, so a test never reaches the network.
export async function routeFake(context, fake) {
  await context.route((url) => fake.owns(url.href), async (route) => {
    const req = route.request();
    const res = await fake.handle({
      method: req.method(),
      url: req.url(),
      headers: await req.allHeaders(),
      body: req.postDataBuffer(),
    });
    if (res.abort) await route.abort('failed');
    else await route.fulfill({ status: res.status, headers: res.headers, body: res.body });
  });
  await context.route((url) => /^https?:$/.test(url.protocol) && !loopback(url) && !fake.owns(url.href),
    (route) => route.abort('blockedbyclient'));
}

// A fresh context (own storage) with the fake and the bridge in place.
export async function newContext(browser, { fake, bridge, locale = 'en-US', viewport = { width: 1280, height: 820 } } = {}) {
  const context = await browser.newContext({ locale, viewport });
  if (fake) await routeFake(context, fake);
  await context.addInitScript(bridgeScript, bridgeInit(bridge));
  return context;
}

// Writes web storage of the server's origin before the page under test first loads.
// entries: key (without "coursemill.") -> text.
export async function seedStorage(page, server, entries) {
  await page.goto(`${server.url}/__harness/blank.html`);
  await page.evaluate((e) => {
    for (const [k, v] of Object.entries(e)) localStorage.setItem(`coursemill.${k}`, v);
  }, entries);
}

export async function readStorage(page) {
  return page.evaluate(() => {
    const out = {};
    for (let i = 0; i < localStorage.length; i++) {
      const k = localStorage.key(i);
      if (k.startsWith('coursemill.')) out[k.slice(11)] = localStorage.getItem(k);
    }
    return out;
  });
}

// A fresh context on the planner's index.html with the fake behind it: stored keys seeded
// first, the page clock installed when asked, page errors collected. Resolves once the page
// is loaded; what to wait for after that is the caller's.
export async function openIndex(browser, server, fake, { storage = {}, bridge, viewport, clock = false } = {}) {
  const context = await newContext(browser, { fake, bridge, ...(viewport ? { viewport } : {}) });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (Object.keys(storage).length) await seedStorage(page, server, storage);
  if (clock) await page.clock.install();
  await page.goto(`${server.url}/index.html`);
  return { page, context, errors };
}
