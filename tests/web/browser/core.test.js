import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowser, createFakeRwgps, newContext, seedStorage, readStorage } from '../harness/index.js';

const shared = serverAndBrowser();

const CORE = () => `${shared.server.url}/__harness/core.html`;

async function open({ storage, fake = createFakeRwgps() } = {}) {
  const context = await newContext(shared.browser, { fake });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (storage) await seedStorage(page, shared.server, storage);
  await page.goto(CORE());
  await page.waitForFunction(() => window.core?.ready);
  await page.evaluate(() => window.core.ready);
  return { context, page, fake, errors };
}

const sourceData = (page, id) => page.evaluate((i) => window.core.map.getSource(i).getData(), id);

test('the draft comes back through a reload and is routed again', async () => {
  const { context, page, fake, errors } = await open();
  await page.evaluate(async () => {
    const c = window.core;
    const r = c.newRoute([c.point([-122.66, 45.51]), c.point([-122.65, 45.515]), c.point([-122.64, 45.52])]);
    await c.commit({ routes: [{ ...r, color: 'rainbow' }] });
  });
  const before = await sourceData(page, 'route');
  assert.equal(before.features.length, 1);
  assert.equal((await sourceData(page, 'route-rainbow')).features.length, 1);
  assert.equal((await sourceData(page, 'waypoints')).features[0].properties.color, '#212121');
  assert.equal(await page.textContent('#status'), '');
  const stored = await readStorage(page);
  assert.equal(JSON.parse(stored.draft).routes.length, 1);
  assert.equal(stored.draftActive, '1');

  fake.reset();
  await page.reload();
  await page.waitForFunction(() => window.core?.ready);
  await page.evaluate(() => window.core.ready);
  const after = await page.evaluate(() => ({ history: window.core.state.history.length, active: window.core.state.activeId, next: window.core.state.nextId }));
  assert.deepEqual(after, { history: 1, active: 1, next: 2 });
  assert.equal(fake.requests('directions').length, 2, 'both legs routed again');
  assert.deepEqual((await sourceData(page, 'route')).features[0].geometry.coordinates, before.features[0].geometry.coordinates);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a slow first reply never lands over a newer edit', async () => {
  const fake = createFakeRwgps();
  const { context, page } = await open({ fake });
  let release;
  fake.script('directions', { wait: new Promise((r) => { release = r; }) });
  await page.evaluate(() => {
    const c = window.core;
    const r = c.newRoute([c.point([-122.66, 45.51]), c.point([-122.65, 45.515])]);
    window.first = c.commit({ routes: [r] });
    window.second = c.commit({ routes: [{ ...r, waypoints: [r.waypoints[0], c.point([-122.60, 45.53])] }] });
  });
  assert.equal(await page.evaluate(() => window.second), true);
  const landed = await sourceData(page, 'route');
  release();
  assert.equal(await page.evaluate(() => window.first), false);
  assert.deepEqual(await sourceData(page, 'route'), landed);
  assert.deepEqual(landed.features[0].geometry.coordinates.at(-1).slice(0, 2), [-122.6, 45.53]);
  await context.close();
});

test('failed legs show in the status line in the singular and the plural', async () => {
  const fake = createFakeRwgps();
  const { context, page } = await open({ fake });
  fake.script('directions', { status: 500 }, { abort: true }, { status: 503 });
  await page.evaluate(async () => {
    const c = window.core;
    const pts = [[-122.66, 45.51], [-122.65, 45.51], [-122.64, 45.51], [-122.63, 45.51]].map((p) => c.point(p));
    await c.commit({ routes: [c.newRoute(pts)] });
  });
  assert.equal(await page.textContent('#status'), "3 legs couldn't snap to roads");
  fake.script('directions', { status: 500 });
  await page.evaluate(() => window.core.refresh());
  assert.equal(await page.textContent('#status'), "1 leg couldn't snap to roads");
  await context.close();
});

test('a stale resume record loses to a newer draft; a broken draft is set aside', async () => {
  const doc = (n) => ({ routes: [{ id: 1, name: 'Route 1', color: '#FF3940', waypoints: Array.from({ length: n }, (_, i) => ({ lat: 45.5, lng: -122.6 + i / 1000, surface: 'any' })) }], markers: [] });
  const resume = JSON.stringify({ history: [doc(1), doc(2)], cursor: 1 });
  let { context, page } = await open({ storage: { resume, draft: JSON.stringify(doc(3)) } });
  let s = await page.evaluate(() => ({ n: window.core.state.history.length, wps: window.core.doc().routes[0].waypoints.length }));
  assert.deepEqual(s, { n: 1, wps: 3 });
  assert.equal((await readStorage(page)).resume, undefined);
  await context.close();

  ({ context, page } = await open({ storage: { resume, draft: JSON.stringify(doc(2)) } }));
  s = await page.evaluate(() => ({ n: window.core.state.history.length, cursor: window.core.state.cursor }));
  assert.deepEqual(s, { n: 2, cursor: 1 });
  await context.close();

  const broken = '{"routes":[{"id":1,"waypoints":[{"lat":1,"lng":2,"leg":[[1,2]]}]}],"markers":[]}';
  ({ context, page } = await open({ storage: { draft: broken } }));
  const stored = await readStorage(page);
  assert.equal(stored.draftBroken, broken);
  assert.deepEqual(JSON.parse(stored.draft), { routes: [], markers: [] });
  await page.evaluate(async () => {
    const c = window.core;
    await c.commit({ routes: [c.newRoute([c.point([-122.66, 45.51]), c.point([-122.65, 45.515])])] });
  });
  assert.equal((await sourceData(page, 'route')).features.length, 1, 'the page keeps working');
  assert.equal((await readStorage(page)).draftBroken, broken);
  await context.close();
});

test('the camera is kept at the end of each move', async () => {
  const { context, page } = await open();
  await page.evaluate(() => new Promise((resolve) => {
    window.core.map.once('moveend', resolve);
    window.core.map.jumpTo({ center: [-100.5, 40.25], zoom: 9 });
  }));
  const view = JSON.parse((await readStorage(page)).view);
  assert.deepEqual(view.center.map((v) => Math.round(v * 100) / 100), [-100.5, 40.25]);
  assert.equal(view.zoom, 9);
  await page.reload();
  await page.waitForFunction(() => window.core?.ready);
  const center = await page.evaluate(() => window.core.map.getCenter().toArray());
  assert.deepEqual(center.map((v) => Math.round(v * 100) / 100), [-100.5, 40.25]);
  await context.close();
});

test('harness: content types, the bridge, and no way out to the network', async () => {
  const types = {
    '/vendor/maplibre-gl.mjs': 'text/javascript', '/state.js': 'text/javascript', '/vendor/maplibre-gl.css': 'text/css',
    '/fonts/PixelifySans.woff2': 'font/woff2', '/__harness/blank.html': 'text/html',
  };
  for (const [path, type] of Object.entries(types)) {
    const res = await fetch(shared.server.url + path);
    assert.equal(res.status, 200, path);
    assert.ok(res.headers.get('content-type').startsWith(type), path);
  }
  assert.equal((await fetch(`${shared.server.url}/../package.json`)).status, 404);
  assert.equal((await fetch(`${shared.server.url}/..%2fpackage.json`)).status, 403);

  const context = await newContext(shared.browser, { fake: createFakeRwgps(), bridge: { units: 'metric', sound: false } });
  const page = await context.newPage();
  await page.goto(`${shared.server.url}/__harness/blank.html`);
  const got = await page.evaluate(async () => {
    const answer = await window.webkit.messageHandlers.tavioSendToDevice.postMessage({ routeId: 5, token: 't' });
    let outside;
    try {
      await fetch('https://example.com/');
      outside = 'reached';
    } catch {
      outside = 'refused';
    }
    return { units: window.tavioUnits, sound: window.tavioSound, answer, outside };
  });
  assert.deepEqual(got, { units: 'metric', sound: false, answer: 'sent', outside: 'refused' });
  const { bridgeCalls } = await import('../harness/index.js');
  assert.deepEqual(await bridgeCalls(page), [{ name: 'tavioSendToDevice', message: { routeId: 5, token: 't' } }]);
  await context.close();
});
