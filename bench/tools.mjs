// Drawing-tool figures in the real page (Chromium):
//  - the hover hit tests of one pointer move over 10 routes of 5,000 points each;
//  - a line drag's frame time on a 5,000-point route, beside a bare page with the same map and
//    layers whose mouse moves only move the handle with setData.
// Run: node bench/tools.mjs
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer, createFakeRwgps, launchBrowser, newContext, seedStorage } from '../tests/web/harness/index.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const report = (name, value, unit, limit) => {
  console.log(`${name.padEnd(62)} ${value.toFixed(3).padStart(9)} ${unit.padEnd(2)} (limit ${limit} ${unit}) ${value <= limit ? 'ok' : 'OVER'}`);
};
const median = (t) => [...t].sort((a, b) => a - b)[t.length >> 1];

const CENTER = [-122.66, 45.51];
const VIEW = { center: CENTER, zoom: 13.2, bearing: 0, pitch: 0 };
const ROUTES = 10;
const POINTS = 5000;

// Ten wiggly routes side by side, each two waypoints whose second carries the whole line.
function benchDoc() {
  const routes = [];
  for (let r = 0; r < ROUTES; r++) {
    const coords = [];
    for (let i = 0; i < POINTS; i++) {
      const t = i / (POINTS - 1);
      coords.push([CENTER[0] - 0.05 + 0.1 * t, CENTER[1] - 0.03 + r * 0.006 + 0.002 * Math.sin(t * 60), 1]);
    }
    const [a, b] = [coords[0], coords[coords.length - 1]];
    routes.push({
      id: r + 1, name: `Route ${r + 1}`, color: '#FF3940',
      waypoints: [{ lat: a[1], lng: a[0], surface: 'any' }, { lat: b[1], lng: b[0], surface: 'any', leg: coords }],
    });
  }
  return { routes, markers: [] };
}

const server = await startServer({ mounts: { '/__bench/': path.join(here, 'pages') } });
const fake = createFakeRwgps();
const browser = await launchBrowser();
const doc = benchDoc();

async function planner() {
  const context = await newContext(browser, { fake });
  const page = await context.newPage();
  await seedStorage(page, server, {
    tourSeen: '1', mode: '"direct"', routeMode: 'direct',
    view: JSON.stringify(VIEW), draft: JSON.stringify(doc), draftActive: '5',
  });
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction(() => window.coursemill?.map?.loaded() && window.coursemill.state.geometry.size === 10, null, { timeout: 60000 });
  await page.evaluate(() => document.getElementById('splash')?.remove());
  await idle(page, 'window.coursemill.map');
  return page;
}

async function bare() {
  const context = await newContext(browser, { fake });
  await context.addInitScript((d) => { window.benchDoc = d; }, doc);
  const page = await context.newPage();
  await page.goto(`${server.url}/__bench/tools-bare.html?view=${encodeURIComponent(JSON.stringify(VIEW))}`);
  await page.waitForFunction(() => window.benchReady === true, null, { timeout: 60000 });
  await idle(page, 'window.benchMap');
  return page;
}

function idle(page, mapExpr) {
  return page.evaluate((expr) => new Promise((resolve) => {
    // eslint-disable-next-line no-eval
    const m = (0, eval)(expr);
    m.once('idle', resolve);
    m.triggerRepaint();
  }), mapExpr);
}

// The hover tests a pointer move makes, at many screen points over and between the routes.
async function hoverFigures(page) {
  return page.evaluate(async () => {
    const hit = await import('/hit.js');
    const { markerAt } = await import('/markers.js');
    const { state } = await import('/state.js');
    const { decidePress, hoverCursor } = await import('/dispatch.js');
    const map = window.coursemill.map;
    const { width, height } = map.getCanvas().getBoundingClientRect();
    const times = [];
    for (let k = 0; k < 600; k++) {
      const pt = { x: 40 + ((k * 97) % (width - 80)), y: 40 + ((k * 61) % (height - 80)) };
      const t0 = performance.now();
      hoverCursor({ shiftHand: false, tool: state.tool, riding: false }, (name) => {
        if (name === 'marker') return markerAt(pt);
        if (name === 'control') return hit.activeControlAt(pt, state.activeId);
        if (name === 'activeLine') return hit.activeLineAt(pt, state.activeId);
        return null;
      });
      times.push(performance.now() - t0);
    }
    void decidePress;
    times.sort((a, b) => a - b);
    return { median: times[times.length >> 1], p95: times[Math.floor(times.length * 0.95)] };
  });
}

// Presses on the active line, pulls for `moves` mouse moves, and reports the frame intervals
// and the main-thread time spent per frame while it runs.
async function dragFigures(page, mapExpr, from, moves = 150) {
  await page.evaluate((expr) => {
    // eslint-disable-next-line no-eval
    const m = (0, eval)(expr);
    window.benchFrames = [];
    let last = null;
    const loop = (t) => {
      if (last !== null) window.benchFrames.push(t - last);
      last = t;
      window.benchLoop = requestAnimationFrame(loop);
    };
    window.benchLoop = requestAnimationFrame(loop);
    void m;
  }, mapExpr);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.evaluate(() => { window.benchFrames.length = 0; });
  const t0 = performance.now();
  for (let i = 1; i <= moves; i++) await page.mouse.move(from.x + i, from.y - i * 0.6);
  const perMove = (performance.now() - t0) / moves;
  const out = await page.evaluate(() => {
    cancelAnimationFrame(window.benchLoop);
    return window.benchFrames.slice();
  });
  const kind = await page.evaluate(async () => (window.coursemill ? (await import('/drags.js')).gestureKind() : 'bare'));
  await page.mouse.up();
  return { frame: median(out), perMove, count: out.length, kind };
}

const p = await planner();
const h = await hoverFigures(p);
report('hover hit tests per move, 10 routes x 5000 points, median', h.median, 'ms', 2);
console.log(`${'  (95th percentile)'.padEnd(62)} ${h.p95.toFixed(3).padStart(9)} ms`);

// A spot on the active route's line (route 5, mid-screen) away from its ends: its middle coordinate.
const mid = doc.routes[4].waypoints[1].leg[Math.floor(POINTS / 2)];
const at = async (page, expr) => page.evaluate(([e, c]) => {
  // eslint-disable-next-line no-eval
  const q = (0, eval)(e).project(c);
  return { x: q.x, y: q.y };
}, [expr, mid]);

const ours = await dragFigures(p, 'window.coursemill.map', await at(p, 'window.coursemill.map'));
const b = await bare();
const base = await dragFigures(b, 'window.benchMap', await at(b, 'window.benchMap'));
if (ours.kind !== 'line') console.log(`warning: the planner's press made a ${ours.kind} gesture, not a line drag`);
console.log(`line drag, planner: median frame ${ours.frame.toFixed(2)} ms, ${ours.perMove.toFixed(2)} ms per move (${ours.count} frames)`);
console.log(`line drag, bare   : median frame ${base.frame.toFixed(2)} ms, ${base.perMove.toFixed(2)} ms per move (${base.count} frames)`);
report('line drag median frame time, planner / bare page', ours.frame / base.frame, 'x', 1.2);
report('line drag time per mouse move, planner / bare page', ours.perMove / base.perMove, 'x', 1.2);

await browser.close();
await server.close();
