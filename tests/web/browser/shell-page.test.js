// The page shell: toasts, keyboard guards, tags, Space peek, toolbar side, units, update banner.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  serverAndBrowser, createFakeRwgps, newContext, openIndex, readStorage, bridgeCalls,
} from '../harness/index.js';

const shared = serverAndBrowser();

const line = (id, color = '#FF3940') => ({
  id, name: `Route ${id}`, color,
  waypoints: [0, 1, 2].map((i) => ({ lat: 45.5122 + i * 0.004, lng: -122.6587 + i * 0.006, surface: 'any' })),
});
const draft = (...routes) => JSON.stringify({ routes, markers: [] });

async function openPage({ storage = {}, bridge, clock = false, waitMap = true, noMap = false } = {}) {
  const fake = createFakeRwgps();
  // A style that never answers keeps the map (and anything it might say) out of the way.
  if (noMap) fake.script('style', { wait: new Promise(() => {}) });
  const { page, context, errors } = await openIndex(shared.browser, shared.server, fake, { storage, bridge, clock });
  await page.waitForFunction(() => !!window.coursemill);
  if (waitMap) await page.waitForFunction(() => window.coursemill.map.getLayer('scrub'), null, { timeout: 20000 });
  // The splash has its own timing; these tests need the page under it.
  await page.evaluate(() => document.getElementById('splash')?.remove());
  return { page, context, fake, errors };
}

const toasts = (page) => page.$$eval('#toasts .toast', (els) => els.map((e) => ({ text: e.textContent, cls: e.className })));
const say = (page, text) => page.evaluate(async (t) => (await import('/toasts.js')).say(t), text);
const docRoutes = (page) => page.evaluate(() => window.coursemill.doc().routes.length);

test('toasts: reuse, the cap of four, their timers, fun toasts, plain text', async () => {
  const { page, context } = await openPage({ clock: true, waitMap: false, noMap: true });
  // From here on the page's time moves only when the test says so.
  await page.clock.pauseAt(Date.now() + 10000);
  await say(page, 'Hello');
  await page.clock.runFor(1500);
  await say(page, 'Hello');
  await page.clock.runFor(50);
  assert.deepEqual(await toasts(page), [{ text: 'Hello', cls: 'toast show' }]);
  // 2.2 s after the second time, not the first.
  await page.clock.runFor(2100);
  assert.equal((await toasts(page)).length, 1);
  await page.clock.runFor(100);
  assert.deepEqual(await toasts(page), [{ text: 'Hello', cls: 'toast leaving' }]);
  await page.clock.runFor(210);
  assert.deepEqual(await toasts(page), []);

  for (const t of ['one', 'two', 'three', 'four', 'seven']) await say(page, t);
  assert.deepEqual((await toasts(page)).map((t) => t.text), ['two', 'three', 'four', 'seven']);
  await page.clock.runFor(3000);
  assert.deepEqual(await toasts(page), []);

  // fi and fl get a zero-width non-joiner; the reuse test compares the text after it.
  await say(page, 'Back to flat');
  await say(page, 'Back to flat');
  assert.deepEqual((await toasts(page)).map((t) => t.text), ['Back to f\u200Clat']);

  await say(page, '<b>bold</b>');
  assert.equal(await page.locator('#toasts b').count(), 0);
  assert.ok((await toasts(page)).some((t) => t.text === '<b>bold</b>'));
  await page.clock.runFor(3000);

  await page.evaluate(() => window.coursemill.setFunToasts(false));
  await page.evaluate(async () => (await import('/toasts.js')).cheer('Wow!'));
  assert.deepEqual(await toasts(page), []);
  await page.evaluate(() => window.coursemill.setFunToasts(true));
  await page.evaluate(async () => (await import('/toasts.js')).cheer('Wow!'));
  assert.deepEqual((await toasts(page)).map((t) => t.text), ['Wow!']);

  await page.evaluate(async () => (await import('/toasts.js')).cantRoute());
  assert.match(await page.locator('#map').getAttribute('class'), /shake-no/);
  const texts = await page.evaluate(async () => (await import('/toasts.js')).CANT_ROUTE);
  assert.ok(texts.includes((await toasts(page)).at(-1).text));
  await context.close();
});

test('fun toasts start off when the shell says so', async () => {
  const { page, context } = await openPage({ bridge: { funToasts: false }, waitMap: false });
  await page.evaluate(async () => (await import('/toasts.js')).cheer('Snip!'));
  await say(page, 'Help');
  assert.deepEqual((await toasts(page)).map((t) => t.text), ['Help']);
  await context.close();
});

test('shortcut labels read Ctrl off the Mac', async () => {
  const { page, context } = await openPage({ waitMap: false });
  const got = await page.evaluate(() => ({
    search: document.getElementById('search-toggle').dataset.shortcut,
    undo: document.getElementById('undo').dataset.shortcut,
    redoTitle: document.getElementById('redo').title,
    save: document.getElementById('save').title,
    hand: document.querySelector('[data-mode="hand"]').title,
  }));
  assert.deepEqual(got, {
    search: '/ or Ctrl+F', undo: 'Ctrl+Z', redoTitle: 'Redo (Ctrl+Shift+Z)', save: 'Save to RWGPS (Ctrl+S)',
    hand: 'Hand: just move the map (4). Hold Shift for the hand in any mode',
  });
  await context.close();
});

test('keys typed into text fields only type; the same keys on the page act', async () => {
  const { page, context } = await openPage({ storage: { draft: draft(line(1)) } });
  await page.waitForFunction(() => window.coursemill.doc().routes.length === 1);
  const mode = () => page.evaluate(async () => (await import('/state.js')).state.routeMode);
  const before = { routes: await docRoutes(page), mode: await mode() };

  await page.evaluate(() => document.getElementById('search').classList.add('open'));
  await page.locator('#search-input').fill('');
  await page.locator('#search-input').focus();
  await page.keyboard.type('n5/ 1');
  assert.equal(await page.locator('#search-input').inputValue(), 'n5/ 1');
  // A field as any card builds one (route names, marker cards).
  await page.evaluate(() => {
    const input = document.createElement('textarea');
    input.id = 'probe-field';
    document.getElementById('markers').after(input);
  });
  await page.locator('#probe-field').focus();
  await page.keyboard.type('n5/ ');
  assert.equal(await page.locator('#probe-field').inputValue(), 'n5/ ');
  assert.equal(await docRoutes(page), before.routes);
  assert.equal(await mode(), before.mode);

  // On the page: N and Shift+N each start a route, 1 picks Direct, Ctrl+Z undoes, Ctrl+Shift+Z redoes.
  await page.locator('#probe-field').blur();
  await page.mouse.click(700, 300, { button: 'middle' });
  await page.keyboard.press('n');
  await page.keyboard.press('Shift+N');
  await page.waitForFunction((n) => window.coursemill.doc().routes.length === n + 2, before.routes);
  await page.keyboard.press('1');
  assert.equal(await mode(), 'direct');
  await page.keyboard.press('Control+z');
  await page.waitForFunction((n) => window.coursemill.doc().routes.length === n + 1, before.routes);
  await page.keyboard.press('Control+Shift+Z');
  await page.waitForFunction((n) => window.coursemill.doc().routes.length === n + 2, before.routes);
  // Escape with nothing going on changes nothing.
  const cursor = () => page.evaluate(async () => (await import('/state.js')).state.cursor);
  const c0 = await cursor();
  await page.keyboard.press('Escape');
  assert.equal(await cursor(), c0);
  await context.close();
});

test('Space peeks under the routes without pressing a focused button; an overlay that was off stays off', async () => {
  const { page, context, errors } = await openPage({ storage: { draft: draft(line(1)) } });
  const vis = (ids) => page.evaluate((list) => list.map((id) => window.coursemill.map.getLayoutProperty(id, 'visibility') ?? 'visible'), ids);
  const routeLayers = ['route-casing', 'route', 'route-rainbow', 'selection', 'waypoints', 'ends'];
  await page.waitForFunction(() => window.coursemill.doc().routes.length === 1);
  await page.locator('#clear-all').focus();
  await page.keyboard.down(' ');
  assert.deepEqual(await vis([...routeLayers, 'surface-unpaved', 'route-arrows']), Array(8).fill('none'));
  await page.keyboard.up(' ');
  assert.deepEqual(await vis([...routeLayers, 'surface-unpaved']), Array(7).fill('visible'));
  assert.deepEqual(await vis(['route-arrows', 'distance-dots']), ['none', 'none']);
  await page.waitForTimeout(300);
  assert.equal(await docRoutes(page), 1, 'the bomb was not pressed');
  assert.deepEqual(errors, []);
  await context.close();
});

test('Alt shows the tags and opens the menus that hold them; leaving the window ends tags, hand and peek', async () => {
  const { page, context } = await openPage({ storage: { draft: draft(line(1)) } });
  await page.mouse.move(700, 300);
  await page.keyboard.down('Alt');
  assert.equal(await page.evaluate(() => document.body.classList.contains('show-keys')), true);
  assert.equal(await page.locator('[data-overlay="highlights"]').isVisible(), true);
  assert.equal(await page.locator('#clear-erase').isVisible(), true);
  const tag = await page.evaluate(() => getComputedStyle(document.querySelector('#three-d'), '::after').content);
  assert.equal(tag, '"T"');
  await page.keyboard.up('Alt');
  assert.equal(await page.evaluate(() => document.body.classList.contains('show-keys')), false);
  assert.equal(await page.locator('#clear-erase').isVisible(), false);

  await page.keyboard.down('Alt');
  await page.keyboard.down('Shift');
  await page.keyboard.down(' ');
  assert.match(await page.locator('#map').getAttribute('class'), /\bhand\b/);
  assert.equal(await page.evaluate(() => window.coursemill.map.getLayoutProperty('route', 'visibility')), 'none');
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.equal(await page.evaluate(() => document.body.classList.contains('show-keys')), false);
  assert.doesNotMatch(await page.locator('#map').getAttribute('class'), /\bhand\b/);
  assert.equal(await page.evaluate(() => window.coursemill.map.getLayoutProperty('route', 'visibility')), 'visible');
  await page.keyboard.up(' ');
  await page.keyboard.up('Shift');
  await page.keyboard.up('Alt');
  await context.close();
});

test('setToolbarSide is stored as plain text and holds after a reload', async () => {
  const { page, context } = await openPage({ waitMap: false });
  const left = () => page.evaluate(() => document.body.classList.contains('toolbar-left'));
  assert.equal(await left(), false);
  await page.evaluate(() => window.coursemill.setToolbarSide('left'));
  assert.equal(await left(), true);
  assert.equal((await readStorage(page)).toolbarSide, 'left');
  await page.reload();
  await page.waitForFunction(() => !!window.coursemill);
  assert.equal(await left(), true);
  await page.evaluate(() => window.coursemill.setToolbarSide('sideways'));
  assert.equal(await left(), false);
  assert.equal((await readStorage(page)).toolbarSide, 'sideways');
  await page.reload();
  await page.waitForFunction(() => !!window.coursemill);
  assert.equal(await left(), false);
  await context.close();
});

test('setUnits rewrites distances in kilometres and builds the profile again', async () => {
  const { page, context, fake } = await openPage({ storage: { draft: draft(line(1)) } });
  await page.waitForFunction(() => / mi$/.test(document.getElementById('distance').textContent) && document.getElementById('distance').textContent !== '0.0 mi');
  await page.waitForFunction(() => !document.getElementById('elevation').classList.contains('empty'));
  const asked = fake.requests('get_eles').length;
  await page.evaluate(() => window.coursemill.setUnits('metric'));
  assert.match(await page.locator('#distance').textContent(), /^\d+\.\d km$/);
  for (let i = 0; i < 50 && fake.requests('get_eles').length === asked; i++) await page.waitForTimeout(100);
  assert.equal(fake.requests('get_eles').length, asked + 1);
  await context.close();
});

test('update banner: a check at start, the version as text, Update and its failure, Not now', async () => {
  const { page, context } = await openPage({ waitMap: false });
  assert.deepEqual((await bridgeCalls(page, 'tavioUpdate')).map((c) => c.message), [{ action: 'check' }]);
  const banner = page.locator('#update');
  assert.equal(await banner.isVisible(), false);

  const hostile = '<img src=x onerror="window.__owned=1">';
  await page.evaluate((v) => window.coursemill.showUpdate(v), hostile);
  assert.equal(await banner.isVisible(), true);
  assert.equal(await page.locator('#update .update-text').textContent(), `Tavio ${hostile} is out`);
  assert.equal(await page.locator('#update img').count(), 0);

  await page.locator('#update-go').click();
  assert.equal(await page.locator('#update-go').textContent(), 'Updating…');
  assert.equal(await page.locator('#update-go').isDisabled(), true);
  assert.deepEqual((await bridgeCalls(page, 'tavioUpdate')).map((c) => c.message).at(-1), { action: 'install' });
  assert.ok((await readStorage(page)).resume, 'the history is kept for the next start');

  // A later showUpdate while updating only changes the text.
  await page.evaluate(() => window.coursemill.showUpdate('9.9.9'));
  assert.equal(await page.locator('#update-go').textContent(), 'Updating…');
  assert.equal(await page.locator('#update .update-text').textContent(), 'Tavio 9.9.9 is out');

  await page.evaluate(() => window.coursemill.updateFailed('Get the new Tavio from the page that just opened'));
  assert.equal(await page.locator('#update-go').textContent(), 'Update');
  assert.equal(await page.locator('#update-go').isDisabled(), false);
  await page.locator('.toast', { hasText: 'Get the new Tavio from the page that just opened' }).waitFor();

  await page.evaluate(() => window.coursemill.updateFailed());
  await page.locator('.toast', { hasText: "Couldn't update. Try again later" }).waitFor();

  // A refused post never leaves the button stuck.
  await page.evaluate(() => {
    window.webkit.messageHandlers.tavioUpdate.postMessage = () => Promise.reject(new Error('refused'));
  });
  await page.locator('#update-go').click();
  await page.waitForFunction(() => document.getElementById('update-go').textContent === 'Update');

  await page.locator('#update-later').click();
  assert.equal(await banner.isVisible(), false);
  await page.evaluate(() => window.coursemill.showUpdate('1.0'));
  assert.equal(await banner.isVisible(), true);
  assert.equal(await page.evaluate(() => window.__owned), undefined);
  await context.close();
});

test('without the update handler there is no check, and Update falls back at once', async () => {
  const fake = createFakeRwgps();
  const context = await newContext(shared.browser, { fake });
  await context.addInitScript(() => { delete window.webkit.messageHandlers.tavioUpdate; });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${shared.server.url}/index.html`);
  await page.waitForFunction(() => !!window.coursemill);
  await page.evaluate(() => window.coursemill.showUpdate('2.0'));
  await page.evaluate(() => document.getElementById('splash')?.remove());
  await page.locator('#update-go').click();
  assert.equal(await page.locator('#update-go').textContent(), 'Update');
  assert.equal(await page.locator('#update-go').isDisabled(), false);
  assert.deepEqual(await bridgeCalls(page, 'tavioUpdate'), []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a shell call before the page API exists is lost without an error', async () => {
  const fake = createFakeRwgps();
  const context = await newContext(shared.browser, { fake });
  await context.addInitScript(() => {
    window.__early = (() => { try { window.coursemill?.setUnits('metric'); return 'quiet'; } catch (e) { return String(e); } })();
  });
  const page = await context.newPage();
  await page.goto(`${shared.server.url}/index.html`);
  assert.equal(await page.evaluate(() => window.__early), 'quiet');
  await context.close();
});

