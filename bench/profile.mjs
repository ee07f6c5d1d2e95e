// Elevation profile figures in the real page (Chromium): update() on a 50,000-coordinate
// line before its request goes out, and one pointer move over the chart.
// Run: node bench/profile.mjs
import { performance } from 'node:perf_hooks';
import { cumulativeDistances } from '../web/geo.js';
import { sampleLine, surfaceRuns } from '../web/profile.js';
import { startServer, createFakeRwgps, launchBrowser, newContext, seedStorage } from '../tests/web/harness/index.js';

const report = (name, value, unit, limit) => {
  console.log(`${name.padEnd(58)} ${value.toFixed(3).padStart(10)} ${unit.padEnd(3)} (limit ${limit} ${unit}) ${value < limit ? 'ok' : 'OVER'}`);
};
const median = (t) => [...t].sort((a, b) => a - b)[t.length >> 1];

function longLine(n) {
  const out = [];
  for (let i = 0; i < n; i++) {
    const t = i / (n - 1);
    out.push([-122.9 + 0.6 * t + 0.01 * Math.sin(t * 80), 45.3 + 0.4 * t, i % 900 < 120 ? 55 : 1]);
  }
  return out;
}

const N = 50000;
const line = longLine(N);

// Node: the pure part of update once the line's distances are known (the page has them).
{
  const cum = cumulativeDistances(line);
  const t = [];
  for (let i = 0; i < 30; i++) {
    const t0 = performance.now();
    sampleLine(line, cum);
    surfaceRuns(line, cum);
    t.push(performance.now() - t0);
  }
  report(`node: samples and surface runs of a ${N}-point line`, median(t), 'ms', 5);
}

const server = await startServer();
const browser = await launchBrowser();
const fake = createFakeRwgps();
try {
  const context = await newContext(browser, { fake, viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  await seedStorage(page, server, { elevationPinned: '1' });
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction(() => window.coursemill?.map?.getSource?.('scrub'));
  await page.evaluate(() => document.getElementById('splash')?.remove());

  // As an imported route: its last waypoint carries the whole line as its leg.
  await page.evaluate(async (l) => {
    const { state, commit, newRoute } = await import('/state.js');
    const first = { lat: l[0][1], lng: l[0][0], surface: 'any' };
    const last = { lat: l.at(-1)[1], lng: l.at(-1)[0], surface: 'any', leg: l };
    const r = newRoute([first, last]);
    state.activeId = r.id;
    await commit({ routes: [r] });
  }, line);
  const timed = (fromGeometry) => page.evaluate(async ([l, g]) => {
    const { state, ui } = await import('/state.js');
    const coords = g ? state.geometry.get(state.activeId).coords : l;
    const t = [];
    for (let i = 0; i < 15; i++) {
      const t0 = performance.now();
      ui.strip.update(coords);
      t.push(performance.now() - t0);
    }
    return t;
  }, [line, fromGeometry]);
  report(`page: update() on a ${N}-point route line, before the request`, median(await timed(true)), 'ms', 5);
  console.log(`for reference: update() on ${N} bare coordinates, measured anew: ${median(await timed(false)).toFixed(3)} ms`);

  await page.waitForFunction(() => /^↑ \d/.test(document.querySelector('#climb .up').textContent));
  const moves = await page.evaluate(() => {
    const chart = document.getElementById('profile');
    const r = chart.getBoundingClientRect();
    const t = [];
    for (let i = 0; i < 200; i++) {
      const x = r.left + 52 + ((i * 37) % (r.width - 64));
      const e = new MouseEvent('mousemove', { clientX: x, clientY: r.top + 60, bubbles: true });
      const t0 = performance.now();
      chart.dispatchEvent(e);
      t.push(performance.now() - t0);
    }
    return t;
  });
  report('page: one pointer move over the chart (readout, scrub, redraw)', median(moves), 'ms', 2);
  console.log(`for reference: 95th percentile of the pointer moves: ${[...moves].sort((a, b) => a - b)[190].toFixed(3)} ms`);
  const redraws = await page.evaluate(async () => {
    const { ui } = await import('/state.js');
    const t = [];
    for (let i = 0; i < 200; i++) {
      const t0 = performance.now();
      ui.strip.setColor(i % 2 ? '#00A55F' : 'rainbow');
      t.push(performance.now() - t0);
    }
    return t;
  });
  report('page: one whole redraw of both canvases', median(redraws), 'ms', 2);
  await context.close();
} finally {
  await browser.close();
  await server.close();
}
