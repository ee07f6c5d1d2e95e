// Map figures in headless Chromium with software WebGL, each beside a bare MapLibre page
// with the same style, sources and layers (the floor):
//   1. a warm redraw of 10 routes x 5,000 coordinates until the map is idle;
//   2. the frame time while the rainbow drift runs on a 5,000-point rainbow route.
// Target: within 1.3x of the bare page for both. Run: node bench/map-bench.mjs
import path from 'node:path';
import os from 'node:os';
import { fileURLToPath } from 'node:url';
import { startServer, createFakeRwgps, launchBrowser, newContext, seedStorage } from '../tests/web/harness/index.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const RUNS = Number(process.env.RUNS ?? 5);
const FRAME_MS = Number(process.env.FRAME_MS ?? 4000);
const VIEWPORT = { width: 1280, height: 820 };
const CAMERA = { center: [-122.56, 45.6], zoom: 10, bearing: 0, pitch: 0 };
const SOURCES = ['route', 'route-rainbow', 'surfaces', 'ends', 'waypoints', 'distance'];

console.log(`load average ${os.loadavg().map((v) => v.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);

// Ten legs of 501 points, joined end to start: 5,001 coordinates per route.
function routes(count, color) {
  return Array.from({ length: count }, (_, r) => ({
    id: r + 1, name: `Route ${r + 1}`, color: typeof color === 'function' ? color(r) : color,
    waypoints: Array.from({ length: 11 }, (_, i) => ({ lat: 45.4 + i * 0.05, lng: -122.75 + r * 0.04, surface: 'any' })),
  }));
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

function fakeRouter() {
  const fake = createFakeRwgps();
  fake.router.maxPoints = 501;
  fake.router.spacing = 5;
  // Runs of unpaved so the surface layers have work too.
  fake.router.surface = (i) => (Math.floor(i / 60) % 3 === 0 ? 3 : 1);
  return fake;
}

async function planner(browser, server, doc) {
  const fake = fakeRouter();
  const context = await newContext(browser, { fake, viewport: VIEWPORT });
  const page = await context.newPage();
  await seedStorage(page, server, { draft: JSON.stringify(doc), view: JSON.stringify(CAMERA), overlays: '{"arrows":true,"distance":true}' });
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction(() => window.coursemill?.map?.getLayer('scrub'), null, { timeout: 30000 });
  await page.evaluate(() => document.getElementById('splash')?.remove());
  // The first redraw routes every leg; later ones find them in the cache.
  await page.waitForFunction((n) => {
    const g = window.coursemill.state.geometry;
    return g.size === n && [...g.values()].every((x) => x.coords.length >= 5000);
  }, doc.routes.length, { timeout: 60000 });
  await page.evaluate(() => new Promise((r) => window.coursemill.map.once('idle', r)));
  return { page, context };
}

async function bare(browser, server, style) {
  const context = await newContext(browser, { fake: createFakeRwgps(), viewport: VIEWPORT });
  const page = await context.newPage();
  await page.goto(`${server.url}/__bench/bare.html`);
  await page.waitForFunction(() => !!window.bare);
  await page.evaluate(([s, c]) => window.bare.open(s, c), [style, CAMERA]);
  return { page, context };
}

// The planner's style as the map holds it, with empty page sources.
async function styleOf(page) {
  return page.evaluate((ids) => {
    const s = window.coursemill.map.getStyle();
    for (const id of ids) s.sources[id] = { ...s.sources[id], data: { type: 'FeatureCollection', features: [] } };
    return s;
  }, SOURCES);
}

async function sourceData(page) {
  return page.evaluate(async (ids) => {
    const out = {};
    for (const id of ids) out[id] = await window.coursemill.map.getSource(id).getData();
    return out;
  }, SOURCES);
}

// Frame intervals over `ms` milliseconds of animation frames.
async function frames(page, ms) {
  return page.evaluate((span) => new Promise((resolve) => {
    const t = [];
    let last = null;
    const end = performance.now() + span;
    const frame = (now) => {
      if (last !== null) t.push(now - last);
      last = now;
      if (now < end) requestAnimationFrame(frame);
      else resolve(t);
    };
    requestAnimationFrame(frame);
  }), ms);
}

const server = await startServer({ mounts: { '/__bench/': path.join(here, 'map') } });
const browser = await launchBrowser();
try {
  // 1. Warm redraw of 10 routes.
  const p = await planner(browser, server, { routes: routes(10, (r) => ['#FF3940', '#EDA149', '#00A55F', '#1DAFE6', '#972F91'][r % 5]), markers: [] });
  const warm = [];
  for (let i = 0; i < RUNS; i++) {
    warm.push(await p.page.evaluate(async () => {
      const { refresh } = await import('/refresh.js');
      const map = window.coursemill.map;
      const t0 = performance.now();
      const idle = new Promise((r) => map.once('idle', r));
      await refresh();
      map.triggerRepaint();
      await idle;
      return performance.now() - t0;
    }));
  }
  const style = await styleOf(p.page);
  const data = await sourceData(p.page);
  await p.context.close();

  const b = await bare(browser, server, style);
  const floor = [];
  for (let i = 0; i < RUNS; i++) {
    floor.push(await b.page.evaluate(async (d) => {
      const t0 = performance.now();
      await window.bare.setAll(d);
      return performance.now() - t0;
    }, data));
  }
  await b.context.close();
  const w = median(warm), f = median(floor);
  console.log(`warm redraw, 10 routes x 5000 points, to idle: ${w.toFixed(0)} ms (bare setData ${f.toFixed(0)} ms) ratio ${(w / f).toFixed(2)} (target 1.30)`);

  // 2. Rainbow drift on one 5,000-point route.
  const r = await planner(browser, server, { routes: routes(1, 'rainbow'), markers: [] });
  const rainbowStyle = await styleOf(r.page);
  const rainbowData = await sourceData(r.page);
  const pf = await frames(r.page, FRAME_MS);
  await r.context.close();

  const rb = await bare(browser, server, rainbowStyle);
  await rb.page.evaluate((d) => window.bare.setAll(d), rainbowData);
  await rb.page.evaluate(() => { window.timer = window.bare.drift(); });
  const bf = await frames(rb.page, FRAME_MS);
  await rb.context.close();
  const pm = median(pf), bm = median(bf);
  console.log(`rainbow drift frame time, 5000 points: median ${pm.toFixed(1)} ms p95 ${pct(pf, 0.95).toFixed(1)} ms over ${pf.length} frames`);
  console.log(`  bare page replacing the gradient every 90 ms: median ${bm.toFixed(1)} ms p95 ${pct(bf, 0.95).toFixed(1)} ms over ${bf.length} frames`);
  console.log(`  ratio ${(pm / bm).toFixed(2)} (target 1.30)`);
} finally {
  await browser.close();
  await server.close();
}
