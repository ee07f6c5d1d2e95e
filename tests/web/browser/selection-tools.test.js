// Stretch tools, the eraser, cut, joins and clears, with real mouse gestures against the fake router.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  openPlanner, setDoc, idle, project, cursor, docOf, waitCursor, waitRouted, routeOfPoints, at, drag, toastTexts, dLng,
} from './tools-page.js';

let P;
before(async () => { P = await openPlanner({ mode: 'direct' }); });
after(async () => { await P?.close(); });

const near = (a, b, m = 2) => Math.abs(a.lat - b.lat) < m / 111195 && Math.abs(a.lng - b.lng) < dLng(m);
const line = [at(0), at(200), at(400)];

async function place(routes, activeId, tool) {
  await setDoc(P.page, { routes, markers: [] }, activeId, tool);
  await waitRouted(P.page);
  P.fake.reset();
  return cursor(P.page);
}

const select = (from, to) => P.page.evaluate(async ([f, t]) => {
  const sel = await import('/selection.js');
  sel.onStripSelect({ from: f, to: t });
}, [from, to]);

// Drags across the elevation profile, as the rider selects a stretch.
async function selectOnProfile(a, b) {
  await P.page.hover('#elevation');
  await P.page.waitForFunction(() => document.querySelector('.elevation-body').getBoundingClientRect().height > 140);
  const box = await P.page.locator('#profile').boundingBox();
  const y = box.y + box.height / 2;
  await P.page.mouse.move(box.x + box.width * a, y);
  await P.page.mouse.down();
  await P.page.mouse.move(box.x + box.width * b, y, { steps: 6 });
  await P.page.mouse.up();
}

async function undo() {
  const c = await cursor(P.page);
  await P.page.evaluate(() => document.getElementById('undo').click());
  await P.page.waitForFunction((k) => window.coursemill.state.cursor === k, c - 1);
}

test('the eraser takes out the rubbed stretch in one step', async () => {
  const c0 = await place([routeOfPoints(1, line)], 1, 'erase');
  await drag(P.page, await project(P.page, at(150)), await project(P.page, at(260)), 12);
  await waitCursor(P.page, c0 + 1);
  const d = await docOf(P.page);
  assert.equal(d.routes.length, 2);
  const [a, b] = d.routes;
  assert.ok(near(a.waypoints[a.waypoints.length - 1], at(150), 4), JSON.stringify(a.waypoints.at(-1)));
  assert.ok(near(b.waypoints[0], at(260), 4), JSON.stringify(b.waypoints[0]));
  assert.equal(b.name, 'Route 2');
  assert.ok((await toastTexts(P.page)).includes('Poof!'));
  assert.equal(await cursor(P.page), c0 + 1);
  await undo();
  assert.equal((await docOf(P.page)).routes.length, 1);
});

test('an eraser stroke of 5 m or less changes nothing', async () => {
  const c0 = await place([routeOfPoints(1, line)], 1, 'erase');
  await drag(P.page, await project(P.page, at(150)), await project(P.page, at(152)), 2);
  await P.page.waitForTimeout(200);
  assert.equal(await cursor(P.page), c0);
});

test('the selection bar: split, reroute and other ways are one step each', async () => {
  const c0 = await place([routeOfPoints(1, line)], 1, 'direct');
  await selectOnProfile(0.3, 0.6);
  await P.page.waitForFunction(() => !document.getElementById('selection-actions').hidden);
  const sel = await P.page.evaluate(() => window.coursemill.state.selection);
  assert.ok(sel.from > 50 && sel.to < 350 && sel.to - sel.from > 80, JSON.stringify(sel));
  assert.match(await P.page.textContent('#selection-length'), /^0\.\d mi selected$/);
  await idle(P.page);
  await P.page.screenshot({ path: process.env.TAVIO_SHOTS ? `${process.env.TAVIO_SHOTS}/selection-bar.png` : '/tmp/tavio-selection-bar.png' });

  await P.page.click('#sel-split');
  await waitCursor(P.page, c0 + 1);
  let d = await docOf(P.page);
  assert.equal(d.routes.length, 2);
  assert.equal(d.routes[1].name, 'Route 2');
  assert.equal(await P.page.evaluate(() => document.getElementById('selection-actions').hidden), true);
  await undo();

  await waitRouted(P.page);
  await select(100, 250);
  await P.page.click('#sel-reroute');
  await waitCursor(P.page, c0 + 1);
  d = await docOf(P.page);
  assert.equal(d.routes.length, 1);
  const wps = d.routes[0].waypoints;
  assert.equal(wps.length, 4, JSON.stringify(wps.map((w) => [w.lng, w.lat])));
  assert.equal(wps[2].leg, undefined, 'the gap is routed by road');
  assert.ok(Array.isArray(wps[1].leg) && Array.isArray(wps[3].leg));
  assert.equal(await cursor(P.page), c0 + 1);
  await undo();

  await waitRouted(P.page);
  await select(100, 250);
  await P.page.click('#sel-alternatives');
  await P.page.waitForFunction(() => document.querySelectorAll('#alt-options .alt-star:not(:empty)').length === 1);
  await P.page.screenshot({ path: process.env.TAVIO_SHOTS ? `${process.env.TAVIO_SHOTS}/selection-ways.png` : '/tmp/tavio-selection-ways.png' });
  const way = await P.page.evaluate(() => window.coursemill.state.alternatives[2]);
  await P.page.click('#alt-options button.alt:nth-child(3)');
  await waitCursor(P.page, c0 + 1);
  d = await docOf(P.page);
  assert.deepEqual(d.routes[0].waypoints[2].leg, way);
});

test('stretch ways that answer after the selection changed are dropped', async () => {
  await place([routeOfPoints(1, line)], 1, 'direct');
  await select(100, 250);
  P.fake.script('directions', { delay: 400 });
  await P.page.click('#sel-alternatives');
  await select(50, 300);
  await P.page.waitForTimeout(700);
  assert.deepEqual(await P.page.evaluate(() => window.coursemill.state.alternatives), []);
  assert.equal(await P.page.evaluate(() => document.querySelectorAll('#alt-options button').length), 0);
});

test('a selection cancels a pending pick, so only one bar shows', async () => {
  await place([routeOfPoints(1, line)], 1, 'alternatives');
  const p = await project(P.page, at(500, 100));
  await P.page.mouse.click(p.x, p.y);
  await P.page.waitForFunction(() => !document.getElementById('pick-bar').hidden);
  await select(100, 250);
  assert.equal(await P.page.evaluate(() => document.getElementById('pick-bar').hidden), true);
  assert.equal(await P.page.evaluate(() => window.coursemill.state.pending), null);
});

test('cut splits where clicked with no gap and stays the tool; near an end it only says so', async () => {
  const c0 = await place([routeOfPoints(1, line)], 1, 'cut');
  const p = await project(P.page, at(300));
  await P.page.mouse.click(p.x, p.y);
  await waitCursor(P.page, c0 + 1);
  const d = await docOf(P.page);
  assert.equal(d.routes.length, 2);
  const end = d.routes[0].waypoints.at(-1);
  const start = d.routes[1].waypoints[0];
  assert.ok(near(end, at(300), 4));
  assert.deepEqual([end.lat, end.lng], [start.lat, start.lng]);
  assert.equal(d.routes[1].color, '#EDA149');
  assert.equal(await P.page.evaluate(() => window.coursemill.state.tool), 'cut');
  await waitRouted(P.page);
  const q = await project(P.page, at(4));
  await P.page.mouse.click(q.x, q.y);
  await P.page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast')].some((t) => t.textContent === 'Cut somewhere along the route, not at its ends'));
  assert.equal(await cursor(P.page), c0 + 1);
});

test("a click on another route's start joins it; on its end it only activates", async () => {
  const a = routeOfPoints(1, [at(-300, 0), at(-100, 0)]);
  const b = routeOfPoints(2, [at(100, 100), at(300, 100)]);
  let c0 = await place([a, b], 1, 'direct');
  const endB = await project(P.page, at(300, 100));
  await P.page.mouse.click(endB.x, endB.y);
  await P.page.waitForFunction(() => window.coursemill.state.activeId === 2);
  assert.equal(await cursor(P.page), c0);

  c0 = await place([a, b], 1, 'direct');
  const startB = await project(P.page, at(100, 100));
  await P.page.mouse.click(startB.x, startB.y);
  await waitCursor(P.page, c0 + 1);
  const d = await docOf(P.page);
  assert.equal(d.routes.length, 1);
  assert.equal(d.routes[0].name, 'Route 1');
  assert.equal(d.routes[0].waypoints.length, 4);
  assert.equal(d.routes[0].waypoints[2].leg, undefined, 'the joint is routed by road');
  assert.ok((await toastTexts(P.page)).includes('Joined!'));
});

test('dynamite clears one route and stays; on the last route it goes back; undo brings it back', async () => {
  const a = routeOfPoints(1, [at(-300, 0), at(-100, 0)]);
  const b = routeOfPoints(2, [at(100, 100), at(300, 100)]);
  const c0 = await place([a, b], 1, 'dynamite');
  let p = await project(P.page, at(200, 100));
  await P.page.mouse.click(p.x, p.y);
  await waitCursor(P.page, c0 + 1);
  assert.deepEqual((await docOf(P.page)).routes.map((r) => r.id), [1]);
  assert.equal(await P.page.evaluate(() => window.coursemill.state.tool), 'dynamite');
  await waitRouted(P.page);
  p = await project(P.page, at(-200, 0));
  await P.page.mouse.click(p.x, p.y);
  await waitCursor(P.page, c0 + 2);
  assert.deepEqual((await docOf(P.page)).routes, []);
  assert.equal(await P.page.evaluate(() => window.coursemill.state.tool), 'click');
  await undo();
  assert.deepEqual((await docOf(P.page)).routes.map((r) => r.id), [1]);
});

test('a dynamite click off every route says so', async () => {
  const c0 = await place([routeOfPoints(1, line)], 1, 'dynamite');
  const p = await project(P.page, at(200, 200));
  await P.page.mouse.click(p.x, p.y);
  await P.page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast')].some((t) => t.textContent === 'Click a route to blow it up'));
  assert.equal(await cursor(P.page), c0);
});

test('the bomb clears everything in one step and one undo brings it all back', async () => {
  const a = routeOfPoints(1, [at(-300, 0), at(-100, 0)]);
  const b = routeOfPoints(2, [at(100, 100), at(300, 100)]);
  await setDoc(P.page, { routes: [a, b], markers: [{ id: 9, kind: 'poi:coffee', name: 'Coffee', lat: at(0, 300).lat, lng: at(0, 300).lng }] }, 1, 'bomb');
  await waitRouted(P.page);
  const c0 = await cursor(P.page);
  const before = await docOf(P.page);
  const p = await project(P.page, at(0, -200));
  await P.page.mouse.click(p.x, p.y);
  await waitCursor(P.page, c0 + 1);
  assert.deepEqual(await docOf(P.page), { routes: [], markers: [] });
  assert.equal(await P.page.evaluate(() => window.coursemill.state.tool), 'click');
  await undo();
  assert.deepEqual(await docOf(P.page), before);
});

test('the clear menu picks the tool, stores the action and picking it again goes back', async () => {
  await place([routeOfPoints(1, line)], 1, 'direct');
  await P.page.hover('#clear');
  await P.page.click('#clear-cut');
  assert.equal(await P.page.evaluate(() => window.coursemill.state.tool), 'cut');
  assert.equal(await P.page.evaluate(() => localStorage.getItem('coursemill.clearAction')), '"cut"');
  await P.page.click('#clear');
  assert.equal(await P.page.evaluate(() => window.coursemill.state.tool), 'click');
  await P.page.keyboard.press('e');
  assert.equal(await P.page.evaluate(() => window.coursemill.state.tool), 'erase');
  await P.page.keyboard.press('1');
});

test('no page errors', () => {
  assert.deepEqual(P.errors, []);
});
