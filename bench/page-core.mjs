import '../tests/web/harness/dom-global.js';
// Page core figures: geometry on long lines, a warm redraw, the draft write, and the
// memory of a long undo history. Run: node --expose-gc bench/page-core.mjs
import { performance } from 'node:perf_hooks';
import { cumulativeDistances, pointAlong, nearestAlong } from '../web/geo.js';
import * as S from '../web/state.js';
import { refresh } from '../web/refresh.js';
import { useStorage } from '../web/store.js';
import { configure } from '../web/rwgps.js';
import { leg } from '../web/legs.js';
import { createFakeRwgps } from '../tests/web/harness/fake-rwgps.js';
import { MemoryStorage } from '../tests/web/harness/memory-storage.js';

import os from 'node:os';

console.log(`load average ${os.loadavg().map((v) => v.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);
const { state } = S;
const rows = [];
const report = (name, value, unit, limit) => {
  rows.push([name, value, unit, limit]);
  console.log(`${name.padEnd(58)} ${value.toFixed(3).padStart(10)} ${unit.padEnd(3)} (limit ${limit} ${unit}) ${value < limit ? 'ok' : 'OVER'}`);
};
function median(fn, runs) {
  const t = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn(i);
    t.push(performance.now() - t0);
  }
  t.sort((a, b) => a - b);
  return t[t.length >> 1];
}
async function medianAsync(fn, runs) {
  const t = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    await fn(i);
    t.push(performance.now() - t0);
  }
  t.sort((a, b) => a - b);
  return t[t.length >> 1];
}

// A wiggly line of n points from (lng0, lat0), about 10 m apart.
function line(n, lng0 = -122.6, lat0 = 45.5) {
  return Array.from({ length: n }, (_, i) => [lng0 + i * 0.0001, lat0 + 0.0005 * Math.sin(i / 20), i % 70]);
}

// ---- geometry ----
{
  const l50 = line(50000);
  const c50 = cumulativeDistances(l50);
  report('nearestAlong, 50,000-point line (median)', median((i) => nearestAlong(l50, c50, [-122.6 + (i % 50) * 0.1, 45.5004]), 51), 'ms', 1);
  const l30 = line(30000);
  const c30 = cumulativeDistances(l30);
  const total = c30.at(-1);
  report('200 pointAlong calls, 30,000-point line (median)', median(() => {
    for (let k = 0; k < 200; k++) pointAlong(l30, c30, (total * k) / 200);
  }, 51), 'ms', 1);
  const l100 = line(100000);
  report('cumulativeDistances, 100,000 points (median)', median(() => cumulativeDistances(l100), 21), 'ms', 10);
}

// ---- warm redraw and draft ----
const fake = createFakeRwgps();
fake.router.maxPoints = 1000;
fake.router.spacing = 1;
configure({ fetch: fake.fetch });
// Reading one character flattens the text, as a browser's storage copies it whole.
class FlatStorage extends MemoryStorage {
  setItem(k, v) {
    const text = String(v);
    text.charCodeAt(text.length >> 1);
    super.setItem(k, text);
  }
}
const storage = new FlatStorage();
useStorage(storage);
// The map's sources take the GeoJSON as the page's would; the map's own parse is not measured here.
S.ui.map = { getSource: () => ({ setData() {} }) };

function wp(lng, lat, extra) {
  return { lat, lng, surface: 'any', ...extra };
}
{
  const routes = [];
  for (let r = 0; r < 30; r++) {
    // Two legs of about 500 points each: 1,000 points a route.
    const lat = 45.4 + r * 0.01;
    routes.push(S.newRoute([wp(-122.7, lat), wp(-122.694, lat), wp(-122.688, lat)]));
  }
  fake.router.maxPoints = 501;
  for (let r = 0; r < 5; r++) {
    const imported = line(5000, -122.9, 45.2 + r * 0.01);
    const first = imported[0];
    const last = imported.at(-1);
    routes.push({ ...S.newRoute([wp(first[0], first[1]), wp(last[0], last[1], { leg: imported })]), name: `Import ${r}` });
  }
  await S.commit({ routes });
  const points = [...state.geometry.values()].reduce((t, g) => t + g.coords.length, 0);
  console.log(`  (document: ${routes.length} routes, ${points} points, ${fake.requests('directions').length} legs cached)`);
  report('warm refresh, nothing changed (median)', await medianAsync(() => refresh(), 21), 'ms', 30);
  // One route changes each time; its legs are in the cache already.
  const moved = routes[0].waypoints.map((w, i) => (i === 2 ? wp(w.lng, w.lat + 0.0001) : w));
  await leg(moved[1], moved[2]);
  report('warm refresh after a commit changing one route (median)', await medianAsync(async (i) => {
    await S.commit({ routes: S.withRoute(routes[0].id, { waypoints: i % 2 ? routes[0].waypoints : moved }) });
  }, 21), 'ms', 30);
  console.log(`  (draft: ${(storage.getItem('coursemill.draft').length / 1024).toFixed(0)} KB of JSON text)`);
  report('keepDraft after one route changed (median)', median((i) => {
    state.history.push({ ...S.doc(), routes: S.withRoute(routes[i % 30].id, { name: `n${i}` }) });
    state.cursor = state.history.length - 1;
    S.keepDraft();
  }, 51), 'ms', 5);
}

// ---- history memory ----
{
  state.history = [S.emptyDoc];
  state.cursor = 0;
  state.legs = new Map();
  const routes = [];
  for (let r = 0; r < 30; r++) {
    const wps = [];
    for (let i = 0; i < 100; i++) {
      const lng = -122.7 + i * 0.001;
      const lat = 45.4 + r * 0.01;
      wps.push(wp(lng, lat, i ? { leg: [[lng - 0.001, lat], [lng, lat]] } : {}));
    }
    routes.push(S.newRoute(wps));
  }
  await S.commit({ routes });
  globalThis.gc?.();
  const heap0 = process.memoryUsage().heapUsed;
  const t0 = performance.now();
  for (let k = 0; k < 5000; k++) {
    const r = S.doc().routes[k % 30];
    const i = 1 + (k % 98);
    const w = r.waypoints[i];
    const nw = { ...w, lat: w.lat + 1e-6, leg: [r.waypoints[i - 1].leg?.at(-1) ?? [w.lng, w.lat], [w.lng, w.lat + 1e-6]] };
    await S.commit({ routes: S.withRoute(r.id, { waypoints: r.waypoints.map((x, j) => (j === i ? nw : x)) }) });
  }
  const ms = performance.now() - t0;
  globalThis.gc?.();
  const grown = (process.memoryUsage().heapUsed - heap0) / 1048576;
  if (!globalThis.gc) console.log('  (run with --expose-gc for a settled heap figure)');
  report('heap growth over 5,000 one-waypoint commits', grown, 'MB', 20);
  console.log(`  (${state.history.length} Documents; ${(ms / 5000).toFixed(3)} ms per commit with its redraw)`);
}
