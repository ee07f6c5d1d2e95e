// The map: sources and layers, overlays, 3D and its swoop, the rainbow drift, a style that will not load.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  serverAndBrowser, createFakeRwgps, openIndex, readStorage, HOSTS,
} from '../harness/index.js';

const shared = serverAndBrowser();

const PAGE_LAYERS = [
  'home', 'highlights', 'highlight-selected', 'route-casing', 'selection', 'erase-trail', 'erase-trail-start',
  'erase-preview', 'route', 'route-rainbow', 'surface-unpaved', 'surface-unknown', 'alternatives', 'route-arrows',
  'scribble', 'waypoints', 'ends', 'stop-pins', 'stop-letters', 'drag', 'distance-dots', 'distance-labels',
  'marker-halo', 'markers', 'scrub-shadow', 'scrub',
];
const PAGE_SOURCES = [
  'home', 'route', 'surfaces', 'ends', 'waypoints', 'stops', 'markers', 'scrub', 'alternatives', 'drag', 'scribble',
  'selection', 'erase-preview', 'erase-trail', 'highlights', 'route-rainbow', 'distance',
];

function style({ hillshade = true, mtb = [] } = {}) {
  return {
    version: 8,
    name: 'fake rwgpscycle',
    sources: {
      ...(hillshade ? { hillshade: { type: 'raster-dem', tiles: [`${HOSTS.vector}/fake/dem/{z}/{x}/{y}.png`], tileSize: 256, encoding: 'mapbox', maxzoom: 12 } } : {}),
      trails: { type: 'geojson', data: { type: 'FeatureCollection', features: [] } },
    },
    glyphs: `${HOSTS.vector}/fake/fonts/{fontstack}/{range}.pbf`,
    layers: [
      { id: 'background', type: 'background', paint: { 'background-color': '#efe9dc' } },
      ...mtb.map((id) => ({ id, type: 'line', source: 'trails', layout: { visibility: 'none' } })),
    ],
  };
}

const line = (id, color, n = 2) => ({
  id, name: `Route ${id}`, color,
  waypoints: Array.from({ length: n }, (_, i) => ({ lat: 45.5122 + i * 0.004, lng: -122.6587 + i * 0.006, surface: 'any' })),
});

// Opens the planner with the given stored keys and style; resolves once the map set-up is done.
async function openPage({ storage = {}, styleSteps = null, wait = true, viewport, clock = false } = {}) {
  const fake = createFakeRwgps();
  if (styleSteps) fake.script('style', ...styleSteps);
  const { page, context, errors } = await openIndex(shared.browser, shared.server, fake, { storage, viewport, clock });
  if (wait) await page.waitForFunction(() => window.coursemill?.map?.getLayer('scrub'), null, { timeout: 20000 });
  return { page, context, fake, errors };
}

// Features in a GeoJSON source, once the map holds them.
const featureCount = (page, id) => page.evaluate(async (src) => {
  const s = window.coursemill.map.getSource(src);
  return s ? (await s.getData()).features?.length ?? 0 : -1;
}, id);
async function waitFeatures(page, id, n) {
  for (let i = 0; i < 300; i++) {
    if ((await featureCount(page, id)) === n) return;
    await page.waitForTimeout(100);
  }
  assert.fail(`source ${id} never held ${n} features`);
}

const pitch = (page) => page.evaluate(() => window.coursemill.map.getPitch());
const visibility = (page, ids) => page.evaluate((list) => Object.fromEntries(
  list.map((id) => [id, window.coursemill.map.getLayoutProperty(id, 'visibility') ?? 'visible'])), ids);

test('page layers lie above the style in their exact order, with every source; a redraw before map-ready is harmless', async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  const { page, context, errors } = await openPage({
    storage: { draft: JSON.stringify({ routes: [line(1, '#FF3940', 3)], markers: [] }) },
    styleSteps: [{ wait: held }],
    wait: false,
  });
  await page.waitForFunction(() => !!window.coursemill);
  // Units change before the map has any source: the redraw draws nothing and does not throw.
  const early = await page.evaluate(async () => {
    try { await window.coursemill.setUnits('metric'); return 'ok'; } catch (e) { return String(e); }
  });
  assert.equal(early, 'ok');
  release();
  await page.waitForFunction(() => window.coursemill.map?.getLayer('scrub'), null, { timeout: 20000 });
  const got = await page.evaluate(() => {
    const m = window.coursemill.map;
    return { layers: m.getStyle().layers.map((l) => l.id), sources: Object.keys(m.getStyle().sources) };
  });
  assert.deepEqual(got.layers, ['background', ...PAGE_LAYERS]);
  for (const id of PAGE_SOURCES) assert.ok(got.sources.includes(id), `source ${id}`);
  assert.ok(!got.sources.includes('terrain-dem'), 'terrain source only at the first 3D');
  // The first redraw after map-ready draws the stored route.
  await waitFeatures(page, 'route', 1);
  const dem = await page.evaluate(() => window.coursemill.map.getMaxPitch());
  assert.equal(dem, 80);
  assert.deepEqual(errors, []);
  await context.close();
});

test('stored overlays merge with the defaults; MTB switches only the layers the style has', async () => {
  const { page, context, errors } = await openPage({
    storage: { overlays: '{"arrows":true}' },
    styleSteps: [{ json: style({ mtb: ['mtb_casing', 'label_mtb_imba'] }) }],
  });
  assert.deepEqual(await visibility(page, ['route-arrows', 'surface-unpaved', 'surface-unknown', 'distance-dots', 'distance-labels', 'highlights']), {
    'route-arrows': 'visible', 'surface-unpaved': 'visible', 'surface-unknown': 'visible',
    'distance-dots': 'none', 'distance-labels': 'none', highlights: 'none',
  });
  assert.equal(await page.locator('[data-overlay="arrows"]').getAttribute('class'), 'active');
  assert.match(await page.locator('#overlays-toggle').getAttribute('class'), /active/);

  await page.locator('#overlays-flyout').hover();
  await page.locator('[data-overlay="mtb"]').click();
  assert.deepEqual(await visibility(page, ['mtb_casing', 'label_mtb_imba']), { mtb_casing: 'visible', label_mtb_imba: 'visible' });
  const stored = JSON.parse((await readStorage(page)).overlays);
  assert.deepEqual(stored, { arrows: true, surface: true, highlights: false, distance: false, mtb: true });

  // H flips the Highlights, and off clears the selected one.
  await page.mouse.move(600, 400);
  await page.keyboard.press('h');
  assert.equal((await visibility(page, ['highlights'])).highlights, 'visible');
  await page.keyboard.press('h');
  assert.deepEqual(await page.evaluate(() => window.coursemill.map.getFilter('highlight-selected')), ['==', ['get', 'id'], -1]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a rainbow route is drawn only by its own layer over a white casing; others are ghosted; arrows on every line', async () => {
  const red = line(1, '#FF3940', 3);
  const rainbow = { ...line(2, 'rainbow'), waypoints: line(2, 'rainbow').waypoints.map((w) => ({ ...w, lng: w.lng + 0.01 })) };
  const { page, context, errors } = await openPage({
    storage: { draft: JSON.stringify({ routes: [red, rainbow], markers: [] }), draftActive: '1', overlays: '{"arrows":true}' },
  });
  await waitFeatures(page, 'route', 2);
  await page.evaluate(() => new Promise((r) => window.coursemill.map.once('idle', r)));
  const drawn = await page.evaluate(() => {
    const m = window.coursemill.map;
    const ids = (layer, key) => [...new Set(m.queryRenderedFeatures({ layers: [layer] }).map((f) => f.properties[key]))].sort();
    return {
      route: ids('route', 'id'), rainbow: ids('route-rainbow', 'id'), casing: ids('route-casing', 'casing'),
      arrows: ids('route-arrows', 'id'), ends: ids('ends', 'end'), waypoints: m.queryRenderedFeatures({ layers: ['waypoints'] }).length,
      opacity: m.getPaintProperty('route', 'line-opacity'),
    };
  });
  assert.deepEqual(drawn.route, [1]);
  assert.deepEqual(drawn.rainbow, [2]);
  assert.deepEqual(drawn.casing, ['#9C070D', '#fff']);
  assert.deepEqual(drawn.arrows, [1, 2]);
  assert.deepEqual(drawn.ends, ['end', 'start']);
  assert.equal(drawn.waypoints, 1, 'only the active route\'s middle point');
  assert.deepEqual(drawn.opacity, ['case', ['boolean', ['get', 'active'], false], 1, 0.3]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('stored 3D starts with terrain at the stored pitch, without a swoop', async () => {
  const { page, context } = await openPage({
    storage: { threeD: 'true', view: JSON.stringify({ center: [-122.6587, 45.5122], zoom: 12, bearing: 15, pitch: 40 }) },
  });
  assert.equal(await page.evaluate(() => !!window.coursemill.map.getTerrain()), true);
  assert.match(await page.locator('#three-d').getAttribute('class'), /active/);
  await page.waitForTimeout(1500);
  assert.ok(Math.abs((await pitch(page)) - 40) < 0.5);
  await context.close();
});

// Records every camera pitch and bearing the map goes through.
async function recordCamera(page) {
  await page.evaluate(() => {
    const m = window.coursemill.map;
    window.__cam = [];
    m.on('move', () => window.__cam.push({ pitch: m.getPitch(), bearing: m.getBearing() }));
  });
}

// Runs the page's clock, animation frames included, so the swoop is seen whole however slow the renderer is.
const frames = (page, ms) => page.clock.runFor(ms);

test('T swoops past 60 degrees, settles at 60 and turns back; T again ends flat with the bearing kept', async () => {
  const { page, context, errors } = await openPage({
    storage: { view: JSON.stringify({ center: [-122.6587, 45.5122], zoom: 12, bearing: 10, pitch: 0 }) },
    viewport: { width: 480, height: 360 },
  });
  await page.clock.install();
  await recordCamera(page);
  await page.mouse.move(240, 120);
  await page.keyboard.press('t');
  await frames(page, 1600);
  const cams = await page.evaluate(() => window.__cam);
  const peak = Math.max(...cams.map((c) => c.pitch));
  assert.ok(peak > 70 && peak < 72, `peak ${peak}`);
  assert.ok(Math.abs((await pitch(page)) - 60) < 0.01);
  const bearings = cams.map((c) => c.bearing);
  assert.ok(Math.max(...bearings) > 29, 'turns out by about 20 degrees');
  assert.ok(Math.abs((await page.evaluate(() => window.coursemill.map.getBearing())) - 10) < 0.01, 'and back');
  assert.equal(await page.evaluate(() => window.coursemill.map.getCenterClampedToGround()), true);
  assert.equal((await readStorage(page)).threeD, 'true');
  assert.match(await page.locator('#three-d').getAttribute('class'), /active/);

  await page.keyboard.press('t');
  await frames(page, 1000);
  assert.ok((await pitch(page)) < 0.01);
  assert.equal(await page.evaluate(() => window.coursemill.map.getTerrain()), null);
  assert.ok(Math.abs((await page.evaluate(() => window.coursemill.map.getBearing())) - 10) < 0.01);
  assert.doesNotMatch(await page.locator('#three-d').getAttribute('class') ?? '', /active/);
  assert.equal((await readStorage(page)).threeD, 'false');
  assert.deepEqual(errors, []);
  await context.close();
});

test('3D off in the middle of the swoop cancels it and ends flat', async () => {
  const { page, context } = await openPage({ viewport: { width: 480, height: 360 } });
  await page.clock.install();
  await page.mouse.move(240, 120);
  await page.keyboard.press('t');
  await frames(page, 400);
  assert.ok((await pitch(page)) > 20);
  await page.keyboard.press('t');
  await frames(page, 3000);
  assert.ok((await pitch(page)) < 0.01, 'stays flat after the swoop would have ended');
  assert.equal(await page.evaluate(() => window.coursemill.map.getCenterClampedToGround()), true);
  await context.close();
});

test('tilting a flat map by hand turns 3D on at the angle the rider makes; the compass does not', async () => {
  const { page, context } = await openPage({
    storage: { view: JSON.stringify({ center: [-122.6587, 45.5122], zoom: 12, bearing: 30, pitch: 0 }) },
  });
  await page.locator('.maplibregl-ctrl-compass').click();
  await page.waitForFunction(() => Math.abs(window.coursemill.map.getBearing()) < 0.01 && !window.coursemill.map.isMoving(), null, { timeout: 5000 });
  assert.equal(await page.evaluate(() => window.coursemill.map.getTerrain()), null);
  assert.equal(await page.locator('.maplibregl-ctrl-zoom-in').count(), 0);
  await page.mouse.move(640, 400);
  await page.mouse.down({ button: 'right' });
  await page.mouse.move(640, 340, { steps: 8 });
  await page.mouse.up({ button: 'right' });
  await page.waitForFunction(() => !!window.coursemill.map.getTerrain(), null, { timeout: 5000 });
  await page.waitForFunction(() => !window.coursemill.map.isMoving());
  const p = await pitch(page);
  assert.ok(p > 1 && Math.abs(p - 60) > 1, `pitch ${p} stays where the hand left it`);
  await context.close();
});

test('a style without elevation leaves 3D off with a toast, and the routes still draw', async () => {
  const { page, context, errors } = await openPage({
    storage: { threeD: 'true', draft: JSON.stringify({ routes: [line(1, '#FF3940')], markers: [] }) },
    styleSteps: [{ json: style({ hillshade: false }) }],
  });
  await waitFeatures(page, 'route', 1);
  assert.equal(await page.evaluate(() => window.coursemill.map.getTerrain()), null);
  assert.equal((await readStorage(page)).threeD, 'false');
  await page.mouse.move(600, 400);
  await page.keyboard.press('t');
  assert.equal(await page.evaluate(async () => (await import('/mapview.js')).is3d()), false);
  assert.doesNotMatch(await page.locator('#three-d').getAttribute('class') ?? '', /active/);
  await page.waitForSelector('.toast', { state: 'attached' });
  assert.deepEqual(errors, []);
  await context.close();
});

test('the rainbow drifts only while a rainbow route exists', async () => {
  const gradient = (page) => page.evaluate(() => JSON.stringify(window.coursemill.map.getPaintProperty('route-rainbow', 'line-gradient')));
  const plain = await openPage({ storage: { draft: JSON.stringify({ routes: [line(1, '#FF3940')], markers: [] }) } });
  const g0 = await gradient(plain.page);
  await plain.page.waitForTimeout(400);
  assert.equal(await gradient(plain.page), g0);
  await plain.context.close();

  const { page, context } = await openPage({ storage: { draft: JSON.stringify({ routes: [line(1, 'rainbow')], markers: [] }) } });
  const a = await gradient(page);
  await page.waitForFunction((first) => JSON.stringify(window.coursemill.map.getPaintProperty('route-rainbow', 'line-gradient')) !== first, a, { timeout: 15000 });
  await waitFeatures(page, 'route-rainbow', 1);
  await context.close();
});

test('a map style that does not load: the splash leaves, a toast says so, the page works, and the map comes up later', async () => {
  const { page, context, fake, errors } = await openPage({ styleSteps: [{ abort: true }, { abort: true }], wait: false, clock: true });
  await page.waitForFunction(() => !document.getElementById('splash'), null, { timeout: 15000 });
  assert.equal(await page.locator('.toast', { hasText: "Couldn't load the map" }).count(), 1);
  // The toolbar still answers.
  await page.locator('#overlays-flyout').hover();
  await page.locator('[data-overlay="distance"]').click();
  assert.match(await page.locator('[data-overlay="distance"]').getAttribute('class'), /active/);
  assert.equal(await page.evaluate(() => window.coursemill.map.getLayer('route') ?? null), null);

  // Every 30 s it asks again, without saying so again.
  assert.equal(fake.requests('style').length, 1);
  await page.clock.runFor(10000);
  assert.equal(fake.requests('style').length, 1);
  await page.clock.runFor(20000);
  for (let i = 0; i < 100 && fake.requests('style').length < 2; i++) await page.waitForTimeout(50);
  assert.equal(fake.requests('style').length, 2);
  await page.waitForTimeout(300);
  assert.equal(await page.locator('.toast', { hasText: "Couldn't load the map" }).count(), 0);

  // And at once when the window comes back online.
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  await page.waitForFunction(() => window.coursemill.map.getLayer('scrub'), null, { timeout: 15000 });
  assert.equal(fake.requests('style').length, 3);
  // The overlay picked while the map was away is applied once it is there.
  assert.equal((await visibility(page, ['distance-dots']))['distance-dots'], 'visible');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a style request that never answers still lets the splash go', async () => {
  const { page, context } = await openPage({ styleSteps: [{ wait: new Promise(() => {}) }], wait: false, clock: true });
  await page.waitForFunction(() => !!window.coursemill);
  await page.clock.runFor(5000);
  assert.equal(await page.evaluate(() => !!document.getElementById('splash')), true, 'waits for the map a while');
  await page.clock.runFor(8000);
  assert.equal(await page.evaluate(() => !!document.getElementById('splash')), false);
  await context.close();
});
