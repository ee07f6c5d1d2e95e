import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowser, createFakeRwgps } from '../harness/index.js';
import {
  MORNING, planned, settled, dropSplash, strip, climbText, chartPoint, heightsReply, deferred,
} from './profile-page.js';

const shared = serverAndBrowser();
const fake = createFakeRwgps();

// Lines handed to the profile directly, away from the seeded route.
const LINE_A = [[-122.55, 45.6], [-122.52, 45.61], [-122.5, 45.63]];
const LINE_B = [[-122.4, 45.4], [-122.36, 45.41]];

const withPlanner = (options, fn) => planned(shared, fake, options, fn);

function expectedAt(page, line, fraction) {
  return page.evaluate(async ([l, f]) => {
    const { lineLength, cumulativeDistances, pointAlong } = await import('/geo.js');
    const { distance } = await import('/units.js');
    const total = lineLength(l);
    return { total, text: distance(total * f), at: pointAlong(l, cumulativeDistances(l), total * f) };
  }, [line, fraction]);
}

const selection = (page) => page.evaluate(() => window.coursemill.state.selection);

test('two line changes answered out of order keep the newer profile', async () => {
  await withPlanner({ routes: [MORNING], active: 1, pinned: '1' }, async (page) => {
    fake.reset();
    const gate = deferred();
    fake.script('get_eles', { wait: gate.promise, reply: heightsReply((i) => i * 10) }, { reply: heightsReply(() => 50) });
    await strip(page, 'update', LINE_A);
    await strip(page, 'update', LINE_B);
    await page.waitForFunction(() => document.querySelector('#climb .up').textContent === '↑ 0 ft');
    const late = page.waitForResponse((r) => r.url().endsWith('/get_eles'));
    gate.resolve();
    await late;
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    assert.deepEqual(await climbText(page), ['↑ 0 ft', '↓ 0 ft']);
    assert.equal(fake.requests('get_eles').length, 2, 'one request per line change');
    const p = await chartPoint(page, 0.5);
    await page.mouse.move(p.x, p.y);
    const want = await expectedAt(page, LINE_B, 0.5);
    assert.equal(await page.locator('#readout').textContent(), `${want.text} · 164 ft · 0.0%`);
  });
});

test('a failed elevation request leaves the chart on the current line by distance', async () => {
  await withPlanner({ routes: [MORNING], active: 1, pinned: '1' }, async (page) => {
    fake.script('get_eles', { status: 500 });
    await strip(page, 'update', LINE_B);
    await page.waitForFunction(() => document.querySelector('#climb .up').textContent === 'no elevation');
    assert.deepEqual(await climbText(page), ['no elevation', '']);

    const want = await expectedAt(page, LINE_B, 0.5);
    const p = await chartPoint(page, 0.5);
    await page.mouse.move(p.x, p.y);
    assert.equal(await page.locator('#readout').textContent(), want.text);
    const dot = await page.evaluate(async () => (await window.coursemill.map.getSource('scrub').getData()).features);
    assert.equal(dot.length, 1);
    const [lng, lat] = dot[0].geometry.coordinates;
    assert.ok(Math.abs(lng - want.at[0]) < 1e-4 && Math.abs(lat - want.at[1]) < 1e-4, `scrub dot ${lng},${lat} on the new line`);

    const a = await chartPoint(page, 0.2);
    const b = await chartPoint(page, 0.6);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(b.x, b.y);
    await page.mouse.up();
    const sel = await selection(page);
    assert.ok(Math.abs(sel.from - want.total * 0.2) < want.total * 0.005, `from ${sel.from}`);
    assert.ok(Math.abs(sel.to - want.total * 0.6) < want.total * 0.005, `to ${sel.to}`);

    await page.mouse.move(p.x, p.y - 400);
    assert.equal(await page.locator('#readout').textContent(), '');
    const gone = await page.evaluate(async () => (await window.coursemill.map.getSource('scrub').getData()).features.length);
    assert.equal(gone, 0, 'leaving the chart removes the scrub dot');
  });
});

test('presses while heights are pending select nothing', async () => {
  await withPlanner({ routes: [MORNING], active: 1, pinned: '1' }, async (page) => {
    const gate = deferred();
    fake.script('get_eles', { wait: gate.promise, reply: heightsReply(() => 80) });
    await strip(page, 'update', LINE_A);
    assert.deepEqual(await climbText(page), ['↑ …', '↓ …']);
    const a = await chartPoint(page, 0.2);
    const b = await chartPoint(page, 0.7);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(b.x, b.y);
    await page.mouse.up();
    assert.equal(await selection(page), null);
    gate.resolve();
    await settled(page);
  });
});

test('drags: a mouseup outside the chart ends one, a drag under 1 % selects nothing', async () => {
  await withPlanner({ routes: [MORNING], active: 1, pinned: '1' }, async (page) => {
    const total = await page.evaluate(() => window.coursemill.state.geometry.get(1).cum.at(-1));
    const a = await chartPoint(page, 0.3);
    const b = await chartPoint(page, 0.5);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(b.x, b.y);
    await page.mouse.move(b.x, 100); // over the map
    await page.mouse.up();
    const sel = await selection(page);
    assert.ok(sel, 'the drag ended outside the chart with a stretch');
    assert.ok(Math.abs(sel.from - total * 0.3) < total * 0.005 && Math.abs(sel.to - total * 0.5) < total * 0.005);
    const c = await chartPoint(page, 0.8);
    await page.mouse.move(c.x, c.y);
    assert.deepEqual(await selection(page), sel, 'moving back over the chart no longer drags');

    const d = await chartPoint(page, 0.404);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(a.x + (d.x - (await chartPoint(page, 0.4)).x), a.y);
    await page.mouse.up();
    assert.equal(await selection(page), null, 'a stretch under 1 % is dropped');

    await page.mouse.move(b.x, b.y);
    await page.mouse.down();
    await page.mouse.move(a.x, a.y);
    await page.mouse.up();
    const back = await selection(page);
    assert.ok(back.from < back.to, 'a drag to the left gives an ordered stretch');
    await page.mouse.click(c.x, c.y);
    assert.equal(await selection(page), null, 'a plain click clears the selection');
  });
});

test('the pin survives a reload and lifts the map controls', async () => {
  await withPlanner({ routes: [MORNING], active: 1, pinned: '' }, async (page) => {
    const pin = page.locator('#pin');
    assert.equal(await pin.getAttribute('title'), 'Lock the profile open');
    await pin.click();
    assert.equal(await pin.getAttribute('title'), 'Unlock: let the profile collapse');
    assert.equal(await page.evaluate(() => localStorage.getItem('coursemill.elevationPinned')), '1');
    await page.reload();
    await settled(page);
    await dropSplash(page);
    assert.ok(await page.evaluate(() => document.getElementById('elevation').classList.contains('pinned')
      && document.body.classList.contains('pinned')));
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.maplibregl-ctrl-bottom-right')).bottom === '198px');
    await page.waitForFunction(() => document.getElementById('profile').clientHeight === 150);
    await page.locator('#pin').click();
    assert.equal(await page.evaluate(() => localStorage.getItem('coursemill.elevationPinned')), '');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.maplibregl-ctrl-bottom-right')).bottom === '48px');
  });
});

test('the panel peeks after a moment of hover and collapses when the pointer leaves', async () => {
  await withPlanner({ routes: [MORNING], active: 1 }, async (page) => {
    const head = await page.locator('.elevation-head').boundingBox();
    await page.mouse.move(head.x + head.width / 2, head.y + 10);
    assert.equal(await page.evaluate(() => document.getElementById('elevation').classList.contains('peek')), false);
    await page.waitForFunction(() => document.getElementById('elevation').classList.contains('peek'));
    await page.waitForFunction(() => document.getElementById('profile').clientHeight === 150);
    await page.mouse.move(head.x + head.width / 2, 50);
    assert.equal(await page.evaluate(() => document.getElementById('elevation').classList.contains('peek')), false);
  });
});

test('no route: the panel is empty, nothing is asked, the figures are blank', async () => {
  await withPlanner({ routes: [], pinned: '1' }, async (page) => {
    assert.ok(await page.evaluate(() => document.getElementById('elevation').classList.contains('empty')));
    assert.ok(await page.locator('.elevation-body .note').isVisible());
    assert.equal(await page.locator('#pin').isVisible(), false);
    assert.deepEqual(await climbText(page), ['', '']);
    assert.equal(fake.requests('get_eles').length, 0);
  });
});
