// The route document on the real page: its modules are the page's own instances
// (imported by address), so this drives what app.js wired up.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowser, createFakeRwgps, newContext, readStorage } from '../harness/index.js';

const shared = serverAndBrowser();

async function pageReady(page) {
  await page.waitForFunction(() => window.coursemill?.map?.loaded?.() && window.coursemill.map.getSource('route'), null, { timeout: 20000 });
  await page.evaluate(async () => (await import('/refresh.js')).refresh());
}

test('the planner page keeps its draft through a reload', async () => {
  const fake = createFakeRwgps();
  const context = await newContext(shared.browser, { fake });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${shared.server.url}/index.html`);
  await pageReady(page);
  const drawn = await page.evaluate(async () => {
    const s = await import('/state.js');
    const r = s.newRoute([s.point([-122.66, 45.51]), s.point([-122.65, 45.515]), s.point([-122.64, 45.515])]);
    s.state.activeId = r.id;
    await s.commit({ routes: [...s.doc().routes, r] });
    const data = await window.coursemill.map.getSource('route').getData();
    return { id: r.id, features: data.features.length, distance: document.getElementById('distance')?.textContent };
  });
  assert.equal(drawn.features, 1);
  assert.match(drawn.distance, /^1\.\d mi$/);
  assert.equal(JSON.parse((await readStorage(page)).draft).routes.length, 1);

  fake.reset();
  await page.reload();
  await pageReady(page);
  const back = await page.evaluate(async () => {
    const s = await import('/state.js');
    const data = await window.coursemill.map.getSource('route').getData();
    return { routes: s.doc().routes.length, active: s.state.activeId, features: data.features.length, same: window.coursemill.state === s.state };
  });
  assert.deepEqual(back, { routes: 1, active: drawn.id, features: 1, same: true });
  assert.equal(fake.requests('directions').length, 2);
  assert.deepEqual(errors, []);
  await context.close();
});
