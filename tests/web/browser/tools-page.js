// The planner page for the drawing-tool tests: one browser, one page, the fake RWGPS, and helpers
// that place a Document, find screen positions and wait for commits.
import {
  startServer, createFakeRwgps, launchBrowser, newContext, seedStorage, fakeRoad, encodePolyline,
} from '../harness/index.js';

export const CENTER = [-122.66, 45.51];
// Metres to degrees near CENTER.
export const dLat = (m) => m / 111195;
export const dLng = (m) => m / (111195 * Math.cos((CENTER[1] * Math.PI) / 180));
// A position east and north of CENTER in metres, as { lat, lng }.
export const at = (east, north = 0) => ({ lat: CENTER[1] + dLat(north), lng: CENTER[0] + dLng(east) });

export async function openPlanner({ mode = 'direct', storage = {} } = {}) {
  const server = await startServer();
  const fake = createFakeRwgps();
  const browser = await launchBrowser();
  const context = await newContext(browser, { fake });
  const page = await context.newPage();
  page.setDefaultTimeout(60000);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await seedStorage(page, server, {
    tourSeen: '1',
    mode: JSON.stringify(mode),
    routeMode: mode === 'direct' ? 'direct' : 'alternatives',
    view: JSON.stringify({ center: CENTER, zoom: 16, bearing: 0, pitch: 0 }),
    ...storage,
  });
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction(() => window.coursemill?.map?.loaded() && window.coursemill.map.getLayer('route'), null, { timeout: 60000 });
  await page.evaluate(() => document.getElementById('splash')?.remove());
  const close = async () => {
    await browser.close();
    await server.close();
  };
  return { server, fake, browser, page, errors, close };
}

// Puts a Document in place as the only history step and waits for its redraw and a rendered frame.
export async function setDoc(page, doc, activeId = null, tool = null) {
  await page.evaluate(async ({ doc, activeId, tool }) => {
    const s = await import('/state.js');
    const { refresh } = await import('/refresh.js');
    const t = await import('/tools.js');
    const sel = await import('/selection.js');
    const ways = await import('/ways.js');
    ways.cancelPending();
    // A refusal's head shake moves the map for 0.4 s; the next test's clicks must land where aimed.
    document.getElementById('map').classList.remove('shake-no');
    sel.clearSelection();
    s.state.history = [doc];
    s.state.cursor = 0;
    s.state.activeId = activeId;
    s.state.nextId = 100;
    s.state.routesMade = Math.max(0, ...doc.routes.map((r) => r.id));
    if (tool) (tool === 'direct' || tool === 'alternatives' || tool === 'scribble' || tool === 'hand' ? t.setMode(tool) : t.setTool(tool));
    await refresh();
  }, { doc, activeId, tool });
  await idle(page);
}

// Waits for the map to settle; an animation that keeps it drawing (the profile's scrub dot)
// ends the wait after a second.
export async function idle(page) {
  await page.evaluate(() => new Promise((resolve) => {
    const m = window.coursemill.map;
    const timer = setTimeout(resolve, 1000);
    m.once('idle', () => { clearTimeout(timer); resolve(); });
    m.triggerRepaint();
  }));
}

export const project = (page, ll) => page.evaluate(([lng, lat]) => {
  const p = window.coursemill.map.project([lng, lat]);
  return { x: p.x, y: p.y };
}, [ll.lng, ll.lat]);

export const projectAll = (page, lls) => page.evaluate((list) => list.map(([lng, lat]) => {
  const p = window.coursemill.map.project([lng, lat]);
  return { x: p.x, y: p.y };
}), lls.map((ll) => [ll.lng, ll.lat]));

export const cursor = (page) => page.evaluate(() => window.coursemill.state.cursor);
export const docOf = (page) => page.evaluate(() => window.coursemill.doc());

export async function waitCursor(page, n) {
  await page.waitForFunction((k) => window.coursemill.state.cursor >= k, n, { timeout: 30000 });
}

// Waits until every route's geometry matches its points.
export async function waitRouted(page) {
  await page.waitForFunction(() => {
    const { state, doc } = window.coursemill;
    return doc().routes.every((r) => state.geometry.get(r.id)?.wpAlong.length === r.waypoints.length)
      && !/Routing/.test(document.getElementById('status').textContent);
  }, null, { timeout: 30000 });
  await idle(page);
}

// A waypoint that carries its leg as the fake router would draw it, so seeding needs no routing.
export function wp(ll, prev = null, extra = {}) {
  const out = { lat: ll.lat, lng: ll.lng, surface: 'any', ...extra };
  if (prev) out.leg = fakeRoad([prev.lng, prev.lat], [ll.lng, ll.lat]);
  return out;
}

export function routeOfPoints(id, points, extra = {}) {
  const waypoints = points.map((p, i) => wp(p, i ? points[i - 1] : null));
  return { id, name: `Route ${id}`, color: ['#FF3940', '#EDA149', '#00A55F'][(id - 1) % 3], waypoints, ...extra };
}

// A router reply for a given line.
export function routeReply(coords) {
  return { status: 200, json: { segments: [{ points: encodePolyline(coords), point_attributes: ['y', 'x', 'e', 'S'] }] } };
}

export const pointsOf = (req) => (req.query.get('points') ?? '').split(';').map((p) => p.split(',').map(Number));

export async function drag(page, from, to, steps = 8) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up();
}

export async function toastTexts(page) {
  return page.evaluate(() => [...document.querySelectorAll('#toasts .toast')].map((t) => t.textContent));
}
