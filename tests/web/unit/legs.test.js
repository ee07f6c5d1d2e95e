import { dom } from '../harness/dom-global.js';
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import * as S from '../../../web/state.js';
import { legKey, leg, routable, computeGeometry, surfaceSlices } from '../../../web/legs.js';
import { refresh, setUnits, routeSources } from '../../../web/refresh.js';
import { useStorage } from '../../../web/store.js';
import { configure, GIS } from '../../../web/rwgps.js';
import { cumulativeDistances } from '../../../web/geo.js';
import { createFakeRwgps } from '../harness/fake-rwgps.js';
import { MemoryStorage } from '../harness/memory-storage.js';
import { deepFreeze } from '../harness/freeze.js';

const { state, ui } = S;
let fake;
let storage;

// A stand-in for the map: records what each route source was given.
function recordingMap(ids = ['route', 'route-rainbow', 'surfaces', 'ends', 'waypoints', 'distance']) {
  const data = {};
  return { data, getSource: (id) => (ids.includes(id) ? { setData: (d) => { data[id] = d; } } : undefined) };
}
// A stand-in for the elevation strip: records every call.
function recordingStrip() {
  const calls = [];
  return new Proxy({ calls }, {
    get: (t, k) => (k in t ? t[k] : (arg) => { calls.push([k, k === 'update' ? arg.length : arg]); }),
  });
}

beforeEach(() => {
  fake = createFakeRwgps();
  configure({ fetch: fake.fetch });
  storage = new MemoryStorage();
  useStorage(storage);
  state.history = [S.emptyDoc];
  state.cursor = 0;
  state.activeId = null;
  state.legs = new Map();
  state.geometry = new Map();
  state.nextId = 1;
  state.routesMade = 0;
  ui.map = null;
  ui.strip = null;
});

const wp = (lng, lat, extra) => deepFreeze({ lat, lng, surface: 'any', ...extra });
const gate = () => {
  let open;
  const p = new Promise((r) => { open = r; });
  return { p, open };
};

test('legKey', () => {
  assert.equal(legKey({ lat: 45.5, lng: -122.6 }, { lat: 45.51234567, lng: -122.65, surface: 'paved' }),
    '45.500000,-122.600000>45.512346,-122.650000|paved');
  assert.equal(legKey({ lat: 0, lng: 0 }, { lat: 1, lng: 1 }), '0.000000,0.000000>1.000000,1.000000|any');
});

test('the leg cache shares requests and forgets failures', async () => {
  const a = wp(-122.60000012, 45.50000021);
  const b = wp(-122.59, 45.51);
  const [l1, l2] = await Promise.all([leg(a, b), leg(a, b)]);
  assert.equal(fake.requests('directions').length, 1, 'in flight, shared');
  assert.equal(l1, l2);
  await leg(wp(-122.6000001, 45.5000002), wp(-122.59, 45.51));
  assert.equal(fake.requests('directions').length, 1, 'same to six decimals');
  await leg(a, wp(-122.59, 45.51, { surface: 'paved' }));
  assert.equal(fake.requests('directions').length, 2, 'another surface');

  const c = wp(-122.58, 45.52);
  fake.script('directions', { status: 500 });
  await assert.rejects(leg(b, c), /Routing failed \(500\)/);
  assert.equal(state.legs.has(legKey(b, c)), false);
  await leg(b, c);
  assert.equal(fake.requests('directions').length, 4, 'asked again after a failure');

  const kept = deepFreeze([[1, 1], [2, 2]]);
  assert.equal(await leg(a, wp(5, 5, { leg: kept })), kept);
  assert.equal(fake.requests('directions').length, 4, 'a kept leg asks nothing');

  const exact = fake.requests('directions')[0].query.points;
  assert.equal(exact, '45.50000021,-122.60000012;45.51,-122.59', 'full precision on the wire');
});

test('routable gates, and the redraw after the commit asks nothing more', async () => {
  const pts = [wp(-122.6, 45.5), wp(-122.59, 45.5), wp(-122.58, 45.5)];
  fake.script('directions', {}, { status: 502 });
  assert.equal(await routable(pts), false);
  assert.equal(await routable(pts), true);
  const n = fake.requests('directions').length;
  assert.equal(n, 3);
  const r = S.newRoute(pts);
  await S.commit({ routes: [r] });
  assert.equal(fake.requests('directions').length, n);
  assert.equal(state.geometry.get(r.id).failed, 0);
  assert.equal(await routable([pts[0], wp(9, 9, { leg: [[0, 0], [9, 9]] })]), true);
});

test('computeGeometry', async () => {
  const a = wp(-122.6, 45.5);
  const b = wp(-122.599, 45.5);
  const c = wp(-122.598, 45.5);
  const d = wp(-122.597, 45.5);
  assert.deepEqual(await computeGeometry({ waypoints: [] }), { coords: [], cum: [], legEnds: [0], wpAlong: [0], failed: 0 });
  assert.deepEqual(await computeGeometry({ waypoints: [a] }), { coords: [[a.lng, a.lat]], cum: [0], legEnds: [0], wpAlong: [0], failed: 0 });

  const g = await computeGeometry({ waypoints: [a, b, c, d] });
  const la = await leg(a, b);
  const lb = await leg(b, c);
  assert.equal(g.coords.length, la.length + lb.length - 1 + (await leg(c, d)).length - 1);
  assert.equal(g.legEnds[1], la.length - 1);
  assert.deepEqual(g.coords.slice(0, la.length), la);
  assert.deepEqual(g.cum, cumulativeDistances(g.coords));
  assert.deepEqual(g.wpAlong, g.legEnds.map((i) => g.cum[i]));

  // The middle leg fails: a straight segment, counted.
  state.legs = new Map();
  fake.script('directions', {}, { status: 500 }, {});
  const bad = deepFreeze({ waypoints: [a, b, c, d] });
  const g2 = await computeGeometry(bad);
  assert.equal(g2.failed, 1);
  const i1 = g2.legEnds[1];
  assert.deepEqual(g2.coords.slice(i1, i1 + 2).map((p) => p.slice(0, 2)), [[g2.coords[i1][0], g2.coords[i1][1]], [c.lng, c.lat]]);
  assert.equal(g2.legEnds[2], i1 + 1);

  // Every leg fails: straight segments between the waypoints.
  state.legs = new Map();
  fake.script('directions', { status: 500 }, { status: 500 }, { status: 500 });
  const g3 = await computeGeometry(bad);
  assert.equal(g3.failed, 3);
  assert.deepEqual(g3.coords, [a, b, c, d].map((w) => [w.lng, w.lat]));
  assert.deepEqual(g3.legEnds, [0, 1, 2, 3]);

  // A kept leg is used as it is, whatever comes before it.
  const kept = deepFreeze([[0, 0, 64], [0.5, 0.5], [1, 1]]);
  const g4 = await computeGeometry({ waypoints: [wp(50, 50), wp(1, 1, { leg: kept })] });
  assert.deepEqual(g4.coords, kept);
  assert.equal(g4.coords[0], kept[0]);
});

test('surfaceSlices', () => {
  const c = (codes) => codes.map((s, i) => (s === null ? [i, 0] : [i, 0, s]));
  const cases = [
    ['paved only', [1, 1, null], []],
    ['unpaved inside', [1, 1, 60, 60, 1], [['unpaved', [1, 2, 3, 4]]]],
    ['unpaved first', [60, 60, 1, 1], [['unpaved', [0, 1, 2]]]],
    ['unpaved to unknown', [1, 60, 30, 1], [['unpaved', [0, 1, 2]], ['unknown', [1, 2, 3]]]],
    ['lone trailing unpaved', [1, 1, 60], [['unpaved', [1, 2]]]],
    ['no codes', [null, null], []],
    ['unknown at the end', [30, 30], [['unknown', [0, 1]]]],
  ];
  for (const [name, codes, want] of cases) {
    const coords = deepFreeze(c(codes));
    const got = surfaceSlices(coords).map((s) => [s.group, s.coords.map((p) => p[0])]);
    assert.deepEqual(got, want, name);
  }
});

test('an overtaken redraw never lands; both wrote the draft', async () => {
  ui.map = recordingMap();
  const g1 = gate();
  fake.script('directions', { wait: g1.p });
  const r1 = S.newRoute([wp(-122.6, 45.5), wp(-122.59, 45.5)]);
  const first = S.commit({ routes: [r1] });
  const draft1 = storage.getItem('coursemill.draft');
  const r2 = { ...r1, waypoints: [r1.waypoints[0], wp(-122.58, 45.51)] };
  const second = S.commit({ routes: [r2] });
  assert.notEqual(storage.getItem('coursemill.draft'), draft1);
  assert.equal(await second, true);
  const landed = state.geometry.get(r1.id);
  const line2 = JSON.stringify(ui.map.data.route.features[0].geometry.coordinates);
  g1.open();
  assert.equal(await first, false);
  assert.equal(state.geometry.get(r1.id), landed, 'the old reply did not land');
  assert.equal(JSON.stringify(ui.map.data.route.features[0].geometry.coordinates), line2);
  assert.deepEqual(landed.coords.at(-1).slice(0, 2), [-122.58, 45.51]);
});

test('refresh: status, buttons, distance, failed legs asked again', async () => {
  const text = (id) => dom.element(id).textContent;
  const off = (id) => dom.element(id).disabled;
  await refresh();
  assert.deepEqual(['undo', 'redo', 'clear-route', 'clear-all', 'clear', 'save'].map(off), [true, true, true, true, true, true]);
  assert.equal(text('distance'), '0.0 mi');

  const pts = [wp(-122.6, 45.5), wp(-122.59, 45.5), wp(-122.58, 45.5), wp(-122.57, 45.5)];
  const r = S.newRoute(pts);
  fake.script('directions', { status: 500 }, { status: 500 }, { status: 500 });
  const p = S.commit({ routes: [r] });
  assert.equal(text('status'), 'Routing…');
  await p;
  assert.equal(text('status'), "3 legs couldn't snap to roads");
  assert.deepEqual(['undo', 'redo', 'clear-route', 'clear-all', 'save'].map(off), [false, true, false, false, false]);
  fake.script('directions', {}, { status: 500 });
  await refresh();
  assert.equal(text('status'), "1 leg couldn't snap to roads");
  await refresh();
  assert.equal(text('status'), '');
  assert.equal(fake.requests('directions').length, 3 + 3 + 1);

  const one = S.newRoute([wp(0, 0)]);
  state.activeId = one.id;
  await S.commit({ routes: [r, one] });
  assert.equal(text('distance'), '0.0 mi');
  assert.equal(off('save'), true);
});

test('map sources', async () => {
  const coords = deepFreeze([[0, 0, 1], [1, 0, 60], [2, 0, 60], [3, 0, 1], [4, 0, 1]]);
  const geo = { coords, cum: cumulativeDistances(coords), legEnds: [0, 1, 2, 3, 4], wpAlong: [], failed: 0 };
  const wps = [wp(0, 0.1), wp(1, 0.1, { shape: true }), wp(2, 0.1), wp(3, 0.1), wp(4, 0.1)];
  const rainbow = { id: 1, name: 'R', color: 'rainbow', waypoints: wps };
  const red = { id: 2, name: 'S', color: '#FF3940', waypoints: wps };
  const lone = { id: 3, name: 'T', color: '#EDA149', waypoints: [wps[0]] };
  const g1 = { ...geo, coords: [[0, 0.1]], cum: [0], legEnds: [0] };
  const s = routeSources([rainbow, red, lone], new Map([[1, geo], [2, geo], [3, g1]]), 1);
  const props = (fc) => fc.features.map((f) => f.properties);
  assert.deepEqual(props(s.route), [
    { id: 1, color: 'rainbow', casing: '#fff', active: true },
    { id: 2, color: '#FF3940', casing: '#9C070D', active: false },
  ]);
  assert.deepEqual(props(s['route-rainbow']), [{ id: 1, active: true }]);
  assert.deepEqual(props(s.waypoints), [{ color: '#212121', idx: 2 }, { color: '#212121', idx: 3 }]);
  assert.deepEqual(s.waypoints.features[0].geometry.coordinates, [2, 0], 'where the leg ends, not the click');
  assert.deepEqual(props(s.ends), [
    { id: 1, end: 'start', idx: 0, active: true }, { id: 1, end: 'end', idx: 4, active: true },
    { id: 2, end: 'start', idx: 0, active: false }, { id: 2, end: 'end', idx: 4, active: false },
    { id: 3, end: 'start', idx: 0, active: false },
  ]);
  assert.deepEqual(s.ends.features[0].geometry.coordinates, [0, 0], 'cut to [lng, lat]');
  assert.deepEqual(props(s.surfaces), [{ group: 'unpaved', active: true }, { group: 'unpaved', active: false }]);

  // Only the sources the map has are written; before the map exists nothing is.
  ui.map = recordingMap(['route']);
  await S.commit({ routes: [lone] });
  assert.deepEqual(Object.keys(ui.map.data), ['route']);
});

test('the profile is sent only when the active route or its line changes', async () => {
  ui.strip = recordingStrip();
  const updates = () => ui.strip.calls.filter((c) => c[0] === 'update').length;
  const a = S.newRoute([wp(-122.6, 45.5), wp(-122.59, 45.5)]);
  const b = S.newRoute([wp(-122.5, 45.5), wp(-122.49, 45.5)]);
  state.activeId = a.id;
  await S.commit({ routes: [a, b] });
  assert.equal(updates(), 1);
  await S.activate(a.id);
  await refresh();
  assert.equal(updates(), 1, 'same route, same line');
  await S.activate(b.id);
  assert.equal(updates(), 2);
  assert.deepEqual(ui.strip.calls.filter((c) => c[0] === 'setColor').at(-1), ['setColor', b.color]);
  await setUnits('metric');
  assert.equal(updates(), 3, 'units: exactly one more');
  assert.equal(dom.element('distance').textContent.endsWith(' km'), true);
  await setUnits('imperial');
  await S.undo();
  assert.equal(ui.strip.calls.filter((c) => c[0] === 'setColor').at(-1)[1], '#FF3940', 'no route: the first colour');
  assert.equal(fake.log.filter((e) => !e.url.startsWith(GIS)).length, 0);
});
