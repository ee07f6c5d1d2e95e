// Drawing on the map with real mouse gestures against the fake router.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { fakeRoad } from '../harness/index.js';
import {
  openPlanner, setDoc, idle, project, projectAll, cursor, docOf, waitCursor, waitRouted, routeOfPoints, wp, at,
  routeReply, pointsOf, drag, toastTexts, dLng,
} from './tools-page.js';

let P;
before(async () => { P = await openPlanner({ mode: 'direct' }); });
after(async () => { await P?.close(); });

const near = (a, b, m = 1.5) => Math.abs(a.lat - b.lat) < m / 111195 && Math.abs(a.lng - b.lng) < dLng(m);
const CANT = ["Can't route there!", 'No roads that way', 'Hmm, no way through', "Even a gravel bike can't go there"];

async function oneRoute(points, tool = 'direct') {
  await setDoc(P.page, { routes: [routeOfPoints(1, points)], markers: [] }, 1, tool);
  P.fake.reset();
}

test('one click in Direct mode asks the router once and commits once', async () => {
  await oneRoute([at(0)]);
  const c0 = await cursor(P.page);
  const target = at(150, 80);
  const p = await project(P.page, target);
  await P.page.mouse.click(p.x, p.y);
  await waitCursor(P.page, c0 + 1);
  await waitRouted(P.page);
  assert.equal(await cursor(P.page), c0 + 1);
  assert.equal(P.fake.requests('directions').length, 1);
  const wps = (await docOf(P.page)).routes[0].waypoints;
  assert.equal(wps.length, 2);
  assert.ok(near(wps[1], target, 3));
});

test('a leg the router refuses shakes the map, says so and changes nothing', async () => {
  await oneRoute([at(0)]);
  const before = await docOf(P.page);
  const c0 = await cursor(P.page);
  P.fake.script('directions', { status: 500, json: { error: 'boom' } });
  const p = await project(P.page, at(120, -60));
  await P.page.mouse.click(p.x, p.y);
  await P.page.waitForFunction(() => document.getElementById('map').classList.contains('shake-no'));
  const toasts = await toastTexts(P.page);
  assert.ok(toasts.some((t) => CANT.includes(t)), toasts.join('|'));
  assert.equal(await cursor(P.page), c0);
  assert.deepEqual(await docOf(P.page), before);
});

test('two fast clicks against a slow router both land, in order', async () => {
  await oneRoute([at(0)]);
  const c0 = await cursor(P.page);
  P.fake.script('directions', { delay: 300 }, { delay: 300 }, { delay: 300 }, { delay: 300 });
  const a = at(100, 0);
  const b = at(200, 50);
  const pa = await project(P.page, a);
  const pb = await project(P.page, b);
  await P.page.mouse.click(pa.x, pa.y);
  await P.page.mouse.click(pb.x, pb.y);
  await waitCursor(P.page, c0 + 2);
  await waitRouted(P.page);
  const wps = (await docOf(P.page)).routes[0].waypoints;
  assert.equal(wps.length, 3);
  assert.ok(near(wps[1], a, 3) && near(wps[2], b, 3), JSON.stringify(wps));
  assert.equal(await cursor(P.page), c0 + 2);
});

// The leg from the last point to the click first rides back `retrace` metres along the way in.
async function spurCase(retrace) {
  const prev = at(0);
  const from = at(200);
  const route = routeOfPoints(1, [prev, from]);
  // The point to move carries no kept leg, or there is no fix.
  route.waypoints[1] = { lat: from.lat, lng: from.lng, surface: 'paved' };
  await setDoc(P.page, { routes: [route], markers: [] }, 1, 'direct');
  await waitRouted(P.page);
  P.fake.reset();
  // Where the retrace ends the way turns sharply back north-east, so the legs part at once.
  const target = at(221 - retrace, 150);
  const back = at(200 - retrace);
  P.fake.script('directions', {
    reply: (req) => {
      const [a] = pointsOf(req);
      const out = fakeRoad([a[1], a[0]], [back.lng, back.lat]);
      const turn = at(221 - retrace, 21);
      return routeReply([...out, [turn.lng, turn.lat, 1], [target.lng, target.lat, 1]]);
    },
  });
  const c0 = await cursor(P.page);
  const p = await project(P.page, target);
  await P.page.mouse.click(p.x, p.y);
  await waitCursor(P.page, c0 + 1);
  return (await docOf(P.page)).routes[0].waypoints;
}

test('spur fix: a 40 m retrace moves the point to 10 m before it', async () => {
  const wps = await spurCase(40);
  assert.equal(wps.length, 3);
  assert.ok(near(wps[1], at(150), 2), JSON.stringify(wps[1]));
  assert.equal(wps[1].surface, 'paved', 'the moved point keeps its other fields');
});

test('spur fix: a 100 m retrace is an out-and-back and stays', async () => {
  const wps = await spurCase(100);
  assert.ok(near(wps[1], at(200), 0.5), JSON.stringify(wps[1]));
});

test('Alternatives: the pick bar shows ways A, B, C with climbs and a star; a click on a dashed way picks it', async () => {
  await oneRoute([at(0)], 'alternatives');
  const c0 = await cursor(P.page);
  const target = at(300, 150);
  const p = await project(P.page, target);
  await P.page.mouse.click(p.x, p.y);
  await P.page.waitForFunction(() => !document.getElementById('pick-bar').hidden);
  await P.page.waitForFunction(() => document.querySelectorAll('#pick-options .alt-star:not(:empty)').length === 1);
  const buttons = await P.page.$$eval('#pick-options button.alt', (bs) => bs.map((b) => ({ text: b.textContent, title: b.title })));
  assert.deepEqual(buttons.map((b) => b.text[0]), ['A', 'B', 'C']);
  for (const b of buttons) assert.match(b.text, /\d\.\d mi↑ [\d,]+ ft/);
  assert.equal(buttons.filter((b) => b.title.startsWith('Recommended: ')).length, 1);
  assert.equal(await cursor(P.page), c0, 'nothing is committed while the pick is pending');
  await idle(P.page);
  // Way B bends to one side: click its dashed line at its middle.
  const mid = await P.page.evaluate(() => {
    const w = window.coursemill.state.pending.ways[1];
    const c = w[Math.floor(w.length / 2)];
    const q = window.coursemill.map.project([c[0], c[1]]);
    return { x: q.x, y: q.y, way: w };
  });
  await P.page.mouse.click(mid.x + 2, mid.y);
  await waitCursor(P.page, c0 + 1);
  const wps = (await docOf(P.page)).routes[0].waypoints;
  assert.equal(wps.length, 2);
  assert.deepEqual(wps[1].leg, mid.way);
  assert.equal(await P.page.evaluate(() => document.getElementById('pick-bar').hidden), true);
  assert.equal(await cursor(P.page), c0 + 1);
});

test('Alternatives: a failed climb leaves no figures and no star; the stamp keeps the pick, Direct cancels it', async () => {
  await oneRoute([at(0)], 'alternatives');
  P.fake.script('get_eles', { status: 500 }, { status: 500 }, { status: 500 });
  const p = await project(P.page, at(250, -150));
  await P.page.mouse.click(p.x, p.y);
  await P.page.waitForFunction(() => document.querySelectorAll('#pick-options button.alt').length === 3);
  await P.page.waitForFunction(() => [...document.querySelectorAll('#pick-options .alt-climb')].every((c) => c.textContent === ''));
  assert.equal(await P.page.evaluate(() => document.querySelectorAll('#pick-options .alt-star:not(:empty)').length), 0);
  await P.page.keyboard.press('5');
  assert.equal(await P.page.evaluate(() => !!window.coursemill.state.pending), true);
  await P.page.keyboard.press('1');
  assert.equal(await P.page.evaluate(() => window.coursemill.state.pending), null);
  assert.equal(await P.page.evaluate(() => document.getElementById('pick-bar').hidden), true);
});

test('Alternatives: a single way is committed at once, without the bar', async () => {
  await oneRoute([at(0)], 'alternatives');
  const c0 = await cursor(P.page);
  const target = at(200, 200);
  const way = fakeRoad([at(0).lng, at(0).lat], [target.lng, target.lat]);
  P.fake.script('directions', { reply: () => ({ status: 200, json: { routes: [routeReply(way).json] } }) });
  const p = await project(P.page, target);
  await P.page.mouse.click(p.x, p.y);
  await waitCursor(P.page, c0 + 1);
  const wps = (await docOf(P.page)).routes[0].waypoints;
  assert.equal(wps[1].leg.length, way.length);
  assert.equal(await P.page.evaluate(() => document.getElementById('pick-bar').hidden), true);
});

test('screenshot: the pick bar', async () => {
  await oneRoute([at(-200, -100)], 'alternatives');
  const p = await project(P.page, at(250, 100));
  await P.page.mouse.click(p.x, p.y);
  await P.page.waitForFunction(() => document.querySelectorAll('#pick-options .alt-star:not(:empty)').length === 1);
  await idle(P.page);
  await P.page.screenshot({ path: process.env.TAVIO_SHOTS ? `${process.env.TAVIO_SHOTS}/pick-bar.png` : '/tmp/tavio-pick-bar.png' });
  await P.page.keyboard.press('Escape');
  assert.equal(await P.page.evaluate(() => document.getElementById('pick-bar').hidden), true);
});

test('a 2 px jitter on the line inserts nothing mid-route', async () => {
  const pts = [at(0), at(200), at(400)];
  await oneRoute(pts);
  await waitRouted(P.page);
  const c0 = await cursor(P.page);
  const p = await project(P.page, at(100));
  await drag(P.page, p, { x: p.x + 2, y: p.y + 1 }, 2);
  await P.page.waitForTimeout(400);
  const wps = (await docOf(P.page)).routes[0].waypoints;
  // The press stays a click: whatever a click there does, no point goes between the first two.
  assert.ok(near(wps[1], pts[1], 0.1), JSON.stringify(wps));
  assert.ok(await cursor(P.page) <= c0 + 1);
});

test('dragging a control point commits one undo step', async () => {
  const pts = [at(0), at(200), at(400)];
  await oneRoute(pts);
  await waitRouted(P.page);
  const c0 = await cursor(P.page);
  const from = await project(P.page, pts[1]);
  const to = at(200, 120);
  await drag(P.page, from, await project(P.page, to));
  await waitCursor(P.page, c0 + 1);
  await waitRouted(P.page);
  const wps = (await docOf(P.page)).routes[0].waypoints;
  assert.equal(wps.length, 3);
  assert.ok(near(wps[1], to, 4), JSON.stringify(wps[1]));
  assert.equal(wps[1].leg, undefined);
  assert.equal(wps[2].leg, undefined, 'the leg after the moved point is routed afresh');
  assert.equal(await cursor(P.page), c0 + 1);
  await P.page.evaluate(() => document.getElementById('undo').click());
  await P.page.waitForFunction((c) => window.coursemill.state.cursor === c, c0);
  assert.ok(near((await docOf(P.page)).routes[0].waypoints[1], pts[1], 0.1));
});

test('a control point dragged where the router refuses snaps back', async () => {
  const pts = [at(0), at(200), at(400)];
  await oneRoute(pts);
  await waitRouted(P.page);
  const c0 = await cursor(P.page);
  P.fake.script('directions', { status: 500 }, { status: 500 });
  await drag(P.page, await project(P.page, pts[2]), await project(P.page, at(400, 150)));
  await P.page.waitForFunction(() => document.getElementById('map').classList.contains('shake-no'));
  assert.equal(await cursor(P.page), c0);
});

test('pulling the line inserts one point between the points that bracket the press', async () => {
  const pts = [at(0), at(200), at(400)];
  await oneRoute(pts);
  await waitRouted(P.page);
  const c0 = await cursor(P.page);
  const to = at(300, 100);
  await drag(P.page, await project(P.page, at(300)), await project(P.page, to));
  await waitCursor(P.page, c0 + 1);
  const wps = (await docOf(P.page)).routes[0].waypoints;
  assert.equal(wps.length, 4);
  assert.ok(near(wps[2], to, 4), JSON.stringify(wps[2]));
  assert.equal(wps[3].leg, undefined);
  assert.deepEqual(wps[1], (await P.page.evaluate(() => window.coursemill.state.history[0].routes[0].waypoints[1])));
});

test('a pencil stroke becomes one snapped route with hidden points', async () => {
  await setDoc(P.page, { routes: [], markers: [] }, null, 'scribble');
  const c0 = await cursor(P.page);
  const lls = [];
  for (let i = 0; i <= 60; i++) lls.push(at(-300 + i * 10, -100 + 120 * Math.sin(i / 8)));
  const path = await projectAll(P.page, lls);
  await P.page.mouse.move(path[0].x, path[0].y);
  await P.page.mouse.down();
  for (const q of path.slice(1)) await P.page.mouse.move(q.x, q.y);
  await P.page.mouse.up();
  await waitCursor(P.page, c0 + 1);
  await waitRouted(P.page);
  const d = await docOf(P.page);
  assert.equal(d.routes.length, 1);
  const wps = d.routes[0].waypoints;
  assert.ok(wps.length >= 3 && wps.length <= 28, String(wps.length));
  assert.ok(wps.slice(0, -1).every((w) => w.shape === true));
  assert.equal(wps[wps.length - 1].shape, undefined);
  assert.equal(await P.page.evaluate(() => window.coursemill.state.activeId), d.routes[0].id);
  assert.equal(await cursor(P.page), c0 + 1);
});

async function stroke(points) {
  const pts = await projectAll(P.page, points);
  await P.page.mouse.move(pts[0].x, pts[0].y);
  await P.page.mouse.down();
  for (let i = 1; i < pts.length; i++) {
    const [a, b] = [pts[i - 1], pts[i]];
    for (let k = 1; k <= 4; k++) await P.page.mouse.move(a.x + ((b.x - a.x) * k) / 4, a.y + ((b.y - a.y) * k) / 4);
  }
  await P.page.mouse.up();
}

test("a pencil stroke from a route's end continues it and one ending on another's start joins that route", async () => {
  const a = routeOfPoints(1, [at(-400), at(-200)]);
  const b = routeOfPoints(2, [at(300, 0), at(500, 0)]);
  const other = routeOfPoints(3, [at(0, 300), at(200, 300)]);
  await setDoc(P.page, { routes: [a, b, other], markers: [] }, 3, 'scribble');
  await waitRouted(P.page);
  const c0 = await cursor(P.page);
  // Starts 10 px from route 1's red end (beyond the 6 px grab), ends 8 px from route 2's green start.
  const px = 1 / (await P.page.evaluate(() => {
    const m = window.coursemill.map;
    const p0 = m.project([-122.66, 45.51]);
    const p1 = m.project([-122.66 + 0.001, 45.51]);
    return (p1.x - p0.x) / (0.001 * 111195 * Math.cos(45.51 * Math.PI / 180));
  }));
  await stroke([at(-200 + 10 * px), at(-100, 60), at(0, 80), at(150, 60), at(300 - 8 * px)]);
  await waitCursor(P.page, c0 + 1);
  const d = await docOf(P.page);
  assert.deepEqual(d.routes.map((r) => r.id), [1, 3]);
  const joined = d.routes[0];
  assert.equal(joined.name, 'Route 1');
  assert.equal(await P.page.evaluate(() => window.coursemill.state.activeId), 1);
  assert.ok(near(joined.waypoints[1], a.waypoints[1], 0.01), 'the stroke continues route 1 from its end');
  assert.ok(near(joined.waypoints.at(-1), b.waypoints[1], 0.01), 'route 2 follows, in its own direction');
  assert.ok((await toastTexts(P.page)).includes('Joined!'));
});

test("a pencil stroke that ends on its own route's start closes a loop without a join", async () => {
  const a = routeOfPoints(1, [at(-100, -100), at(100, -100)]);
  await setDoc(P.page, { routes: [a], markers: [] }, 1, 'scribble');
  await waitRouted(P.page);
  const c0 = await cursor(P.page);
  await stroke([at(130, -100), at(150, 100), at(-100, 100), at(-100, -85)]);
  await waitCursor(P.page, c0 + 1);
  const d = await docOf(P.page);
  assert.equal(d.routes.length, 1);
  assert.ok(d.routes[0].waypoints.length > 2);
});

test('a pencil click without movement commits nothing', async () => {
  await setDoc(P.page, { routes: [], markers: [] }, null, 'scribble');
  const c0 = await cursor(P.page);
  const p = await project(P.page, at(0));
  await P.page.mouse.click(p.x, p.y);
  await P.page.waitForTimeout(200);
  assert.equal(await cursor(P.page), c0);
});

test("a Shift-click adds nothing; a click on another route's line makes it the active route", async () => {
  const a = routeOfPoints(1, [at(-300, -100), at(-100, -100)]);
  const b = routeOfPoints(2, [at(100, 100), at(300, 100)]);
  await setDoc(P.page, { routes: [a, b], markers: [] }, 1, 'direct');
  await waitRouted(P.page);
  P.fake.reset();
  const c0 = await cursor(P.page);
  const p = await project(P.page, at(0, -200));
  await P.page.keyboard.down('Shift');
  await P.page.mouse.click(p.x, p.y);
  await P.page.keyboard.up('Shift');
  await P.page.waitForTimeout(200);
  assert.equal(await cursor(P.page), c0);
  assert.equal(P.fake.requests('directions').length, 0);
  const q = await project(P.page, at(200, 100));
  await P.page.mouse.click(q.x, q.y + 2);
  await P.page.waitForFunction(() => window.coursemill.state.activeId === 2);
  assert.equal(await cursor(P.page), c0);
});

test('tool state: classes, cursors and stored keys', async () => {
  await setDoc(P.page, { routes: [], markers: [] }, null, 'direct');
  const read = () => P.page.evaluate(() => ({
    classes: document.getElementById('map').className,
    mode: localStorage.getItem('coursemill.mode'),
    routeMode: localStorage.getItem('coursemill.routeMode'),
    tool: window.coursemill.state.tool,
    lastMode: window.coursemill.state.lastMode,
    pan: window.coursemill.map.dragPan.isEnabled(),
  }));
  await P.page.keyboard.press('3');
  let s = await read();
  assert.match(s.classes, /\bscribble\b/);
  assert.equal(s.mode, '"scribble"');
  assert.equal(s.pan, false);
  await P.page.keyboard.press('5');
  s = await read();
  assert.equal(s.tool, 'stamp');
  assert.match(s.classes, /\bstamping\b/);
  assert.equal(s.mode, '"scribble"', 'a side tool is never stored');
  await P.page.keyboard.press('5');
  s = await read();
  assert.equal(s.tool, 'scribble', 'the side tool in use goes back to the last drawing mode');
  await P.page.keyboard.press('1');
  s = await read();
  assert.equal(s.routeMode, 'direct');
  assert.equal(s.mode, '"direct"');
  assert.equal(s.pan, true);
  await P.page.keyboard.press('e');
  s = await read();
  assert.match(s.classes, /\berasing\b/);
  assert.equal(s.pan, false);
  await P.page.keyboard.press('e');
  assert.equal((await read()).tool, 'click');
  await P.page.hover('#surface-current');
  await P.page.click('[data-surface="unpaved"]');
  assert.equal(await P.page.evaluate(() => localStorage.getItem('coursemill.surface')), 'unpaved');
  assert.match(await P.page.evaluate(() => document.getElementById('surface-current').title), /^Unpaved: .* \(hover to change\)$/);
  assert.equal(await P.page.isVisible('#surface-flyout .flyout-menu'), false, 'a pick shuts the menu');
  await P.page.evaluate(() => document.querySelector('[data-surface="any"]').click());
});

test('no page errors', () => {
  assert.deepEqual(P.errors, []);
});
