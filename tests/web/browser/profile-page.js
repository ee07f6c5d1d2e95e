// Shared by the profile and routes-panel browser tests: the planner page with a seeded draft.
import assert from 'node:assert/strict';
import { newContext, seedStorage } from '../harness/index.js';

export function waypoint(lng, lat) {
  return { lat, lng, surface: 'any' };
}

export function route(id, name, color, points) {
  return { id, name, color, waypoints: points.map(([lng, lat]) => waypoint(lng, lat)) };
}

// Two routes near the default camera, and a third one kept for tests that need it.
export const MORNING = route(1, 'Morning loop', '#FF3940', [[-122.66, 45.51], [-122.64, 45.53], [-122.6, 45.52]]);
export const RIVER = route(2, 'River run', '#EDA149', [[-122.7, 45.5], [-122.65, 45.49]]);

// Heights answered with the right count for the asked samples: h(i, n).
export function heightsReply(h) {
  return (req) => {
    const form = new URLSearchParams(req.body.toString('utf8'));
    const n = (form.get('lats') ?? '').split(',').filter(Boolean).length;
    return { status: 200, json: Array.from({ length: n }, (_, i) => h(i, n)) };
  };
}

export function deferred() {
  let resolve;
  const promise = new Promise((r) => { resolve = r; });
  return { promise, resolve };
}

// Opens the planner with the given routes (active id, pinned profile) and waits for the first
// redraw to land and the profile's heights to be answered.
export async function openPlanner(browser, server, fake, { routes = [], active = null, pinned = '', viewport } = {}) {
  const context = await newContext(browser, { fake, viewport: viewport ?? { width: 1280, height: 720 } });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await seedStorage(page, server, {
    draft: JSON.stringify({ routes, markers: [] }),
    draftActive: JSON.stringify(active),
    elevationPinned: pinned,
  });
  await page.goto(`${server.url}/index.html`);
  await settled(page);
  await dropSplash(page);
  return { context, page };
}

// The last redraw landed (every route has its geometry) and the profile is not waiting.
export async function settled(page) {
  await page.waitForFunction(() => {
    const s = window.coursemill?.state;
    if (!s) return false;
    const routes = window.coursemill.doc().routes;
    if (!routes.every((r) => s.geometry.has(r.id))) return false;
    const up = document.querySelector('#climb .up').textContent;
    return !up.includes('…');
  });
}

// The splash keeps the screen for its minimum time; these tests need the pointer at once.
export function dropSplash(page) {
  return page.evaluate(() => document.getElementById('splash')?.remove());
}

export function strip(page, method, ...args) {
  return page.evaluate(async ([m, a]) => {
    const { ui } = await import('/state.js');
    return ui.strip[m](...a);
  }, [method, args]);
}

export function climbText(page) {
  return page.evaluate(() => [document.querySelector('#climb .up').textContent, document.querySelector('#climb .down').textContent]);
}

// A point of the chart at a fraction of the profile's length (x) and of its height (y).
export async function chartPoint(page, fx, fy = 0.5) {
  const box = await page.locator('#profile').boundingBox();
  const inner = box.width - 64;
  return { x: box.x + 52 + inner * fx, y: box.y + box.height * fy };
}

// Runs fn on a freshly opened planner (shared: the file's server and browser) and checks
// that the page threw nothing meanwhile.
export async function planned(shared, fake, options, fn) {
  fake.reset();
  const { context, page } = await openPlanner(shared.browser, shared.server, fake, options);
  try {
    await fn(page);
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
}
