import '../harness/dom-global.js';
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import * as S from '../../../web/state.js';
import { useStorage } from '../../../web/store.js';
import { configure } from '../../../web/rwgps.js';
import { createFakeRwgps } from '../harness/fake-rwgps.js';
import { MemoryStorage } from '../harness/memory-storage.js';
import { deepFreeze } from '../harness/freeze.js';


const { state } = S;
let storage;
let fake;

function reset(history = [S.emptyDoc], cursor = 0) {
  state.history = history.map((d) => deepFreeze(d));
  state.cursor = cursor;
  state.activeId = null;
  state.legs = new Map();
  state.geometry = new Map();
  Object.assign(state, S.countersOf(state.history));
  S.setTouring(null);
}

beforeEach(() => {
  storage = new MemoryStorage();
  useStorage(storage);
  fake = createFakeRwgps();
  configure({ fetch: fake.fetch });
  reset();
});

const wp = (lng, lat, extra) => ({ lat, lng, surface: 'any', ...extra });
const route = (id, name, waypoints = [], color = '#FF3940') => ({ id, name, color, waypoints });
const docOf = (routes, markers = []) => ({ routes, markers });
const stored = (key) => storage.getItem(`coursemill.${key}`);

// Freeze each new Document as it lands, so any in-place change anywhere throws.
async function commit(changes) {
  const p = S.commit(changes);
  deepFreeze(S.doc());
  return p;
}

test('commit shares what did not change and drops the redo branch', async () => {
  const a = route(1, 'Route 1', [wp(0, 0), wp(0.01, 0)]);
  const b = route(2, 'Route 2', [wp(1, 1), wp(1.01, 1)]);
  const m = { id: 3, kind: 'poi:coffee', name: '', lat: 0, lng: 0 };
  reset([docOf([a, b], [m])]);
  const first = S.doc();
  await commit({ routes: S.withRoute(2, { waypoints: [...b.waypoints, wp(1.02, 1)] }) });
  const second = S.doc();
  assert.equal(state.history.length, 2);
  assert.equal(second.routes[0], first.routes[0], 'untouched route shared');
  assert.equal(second.markers, first.markers, 'markers array shared');
  assert.equal(second.routes[1].waypoints[0], b.waypoints[0], 'waypoints shared');
  assert.notEqual(second.routes[1], b);

  await commit({ routes: second.routes }); // an equal Document is still a step
  assert.equal(state.history.length, 3);
  await S.undo();
  await S.undo();
  assert.equal(S.doc(), first);
  await commit({ markers: [] });
  assert.equal(state.history.length, 2, 'redo branch gone');
  assert.equal(state.cursor, 1);
  const before = state.cursor;
  await S.redo();
  assert.equal(state.cursor, before, 'redo at the end does nothing');
  await S.undo();
  await S.undo();
  assert.equal(state.cursor, 0, 'undo at the start does nothing');
});

test('counters come from the whole history and never rewind', async () => {
  reset([
    docOf([route(4, 'Route 7'), route(5, 'Route 2')], [{ id: 12, kind: 'fun:star', name: '', lat: 0, lng: 0 }]),
    docOf([route(6, 'Route 007'), route(7, 'Route 9x'), route(8, 'route 20')]),
  ]);
  assert.equal(state.nextId, 13);
  assert.equal(state.routesMade, 7);
  const r = S.newRoute();
  assert.deepEqual(r, { id: 13, name: 'Route 8', color: '#FF3940', waypoints: [] });
  await commit({ routes: [r] });
  await S.undo();
  assert.equal(S.newRoute().id, 14, 'undo does not give an id twice');
  assert.equal(S.takeId(), 15);

  reset();
  const colors = Array.from({ length: 8 }, () => S.newRoute().color);
  assert.deepEqual(colors, ['#FF3940', '#EDA149', '#00A55F', '#1DAFE6', '#972F91', '#AA4C0E', '#2F3C3C', '#FF3940']);
  assert.equal(S.newRoute().name, 'Route 9');
});

test('point, shapePoint and updateMarker', async () => {
  state.surface = 'unpaved';
  assert.deepEqual(S.point({ lng: 1, lat: 2 }), { lat: 2, lng: 1, surface: 'unpaved' });
  assert.deepEqual(S.shapePoint([1, 2]), { lat: 2, lng: 1, surface: 'unpaved', shape: true });
  state.surface = 'any';
  const m1 = { id: 1, kind: 'poi:coffee', name: 'a', lat: 0, lng: 0 };
  const m2 = { id: 2, kind: 'poi:water', name: 'b', lat: 1, lng: 1 };
  reset([docOf([], [m1, m2])]);
  await S.updateMarker(2, { name: 'c' });
  assert.equal(S.doc().markers[0], m1);
  assert.equal(S.doc().markers[1].name, 'c');
  assert.equal(state.history.length, 2);
});

test('undo of a new active route falls back to the last route', async () => {
  const a = route(1, 'Route 1', [wp(0, 0)]);
  reset([docOf([a])]);
  const b = S.newRoute([S.point([1, 1])]);
  state.activeId = b.id;
  await commit({ routes: [a, b] });
  assert.equal(S.activeRoute(), S.doc().routes[1]);
  await S.undo();
  assert.equal(state.activeId, 1);
  assert.equal(S.routeOf(b.id), null);
  assert.equal(S.activeGeometry(), state.geometry.get(1));
});

test('the draft follows every redraw, the undone state included', async () => {
  const a = route(1, 'Route 1', [wp(0, 0)]);
  await commit({ routes: [a] });
  assert.deepEqual(JSON.parse(stored('draft')), S.doc());
  assert.equal(stored('draftActive'), '1');
  await S.undo();
  assert.deepEqual(JSON.parse(stored('draft')), S.emptyDoc);
  assert.equal(stored('draftActive'), 'null');
});

test('a full storage never breaks a redraw and keeps the previous draft', async () => {
  const a = route(1, 'Route 1', [wp(0, 0), wp(0.001, 0)]);
  await commit({ routes: [a] });
  const before = stored('draft');
  storage.quota = before.length + 40; // nothing bigger fits
  const big = route(2, 'Route 2', Array.from({ length: 50 }, (_, i) => wp(i / 1000, 1)));
  assert.equal(await commit({ routes: [a, big] }), true);
  assert.equal(stored('draft'), before);
  assert.equal(state.geometry.size, 2, 'the redraw went on');
  S.keepForUpdate(); // swallowed as well
  assert.equal(stored('resume'), null);
});

test('the draft is not written while the tour plays', async () => {
  const a = route(1, 'Route 1', [wp(0, 0)]);
  await commit({ routes: [a] });
  const mine = stored('draft');
  const aside = { history: state.history, cursor: state.cursor, activeId: 1, camera: { center: [1, 2], zoom: 5, bearing: 0, pitch: 0 } };
  S.setTouring(aside);
  state.history = [S.emptyDoc];
  state.cursor = 0;
  await commit({ routes: [route(99, 'Demo', [wp(5, 5)])] });
  assert.equal(stored('draft'), mine);
  S.keepForUpdate();
  const rec = JSON.parse(stored('resume'));
  assert.equal(rec.history.length, 2);
  assert.deepEqual(rec.history[1], aside.history[1]);
  assert.deepEqual(JSON.parse(stored('view')), aside.camera);
});

test('keepForUpdate keeps a window of 50 around the cursor', () => {
  const cases = [
    // length, cursor, first stored Document, stored count, stored cursor
    [120, 119, 70, 50, 49],
    [120, 30, 30, 50, 0],
    [10, 4, 0, 10, 4],
    [50, 49, 0, 50, 49],
    [51, 0, 0, 50, 0],
    [51, 50, 1, 50, 49],
  ];
  for (const [len, cursor, first, count, at] of cases) {
    const history = Array.from({ length: len }, (_, i) => docOf([], [{ id: i + 1, kind: 'poi:x', name: '', lat: 0, lng: 0 }]));
    reset(history, cursor);
    S.keepForUpdate();
    const rec = JSON.parse(stored('resume'));
    assert.equal(rec.history.length, count, `${len}/${cursor}`);
    assert.equal(rec.history[0].markers[0].id, first + 1, `${len}/${cursor}`);
    assert.equal(rec.cursor, at, `${len}/${cursor}`);
  }
});

test('start-up reads each stored value on its own', () => {
  const d1 = docOf([route(3, 'Route 3', [wp(1, 2, { leg: [[0, 0, 5], [1, 2]] }), wp(1.1, 2)])], [{ id: 9, kind: 'poi:x', name: 'n', lat: 1, lng: 2 }]);
  const d0 = docOf([]);
  const J = JSON.stringify;
  const goodResume = J({ history: [d0, d1], cursor: 1 });
  const cases = [
    // name, stored keys, expected history, cursor, activeId, default camera?, draftBroken stored?
    ['nothing stored', {}, [S.emptyDoc], 0, null, true, false],
    ['draft only', { draft: J(d1), draftActive: '3' }, [d1], 0, 3, true, false],
    ['resume matching the draft', { draft: J(d1), resume: goodResume }, [d0, d1], 1, null, true, false],
    ['stale resume: the draft was edited after it', { draft: J(docOf([])), resume: goodResume }, [docOf([])], 0, null, true, false],
    ['resume cursor lowered', { draft: J(d1), resume: J({ history: [d1], cursor: 7 }) }, [d1], 0, null, true, false],
    ['empty resume history', { draft: J(d1), resume: J({ history: [], cursor: 0 }) }, [d1], 0, null, true, false],
    ['bad resume cursor', { draft: J(d1), resume: J({ history: [d0, d1], cursor: 'x' }) }, [d1], 0, null, true, false],
    ['resume not JSON', { draft: J(d1), resume: '{' }, [d1], 0, null, true, false],
    ['draft not JSON', { draft: '{"routes":' }, [S.emptyDoc], 0, null, true, true],
    ['draft of the wrong shape', { draft: J({ routes: {}, markers: [] }) }, [S.emptyDoc], 0, null, true, true],
    ['leg of one point', { draft: J(docOf([route(1, 'R', [wp(0, 0), wp(1, 1, { leg: [[0, 0]] })])])) }, [S.emptyDoc], 0, null, true, true],
    ['leg with a text coordinate', { draft: J(docOf([route(1, 'R', [wp(0, 0), wp(1, 1, { leg: [[0, 0], ['1', 1]] })])])) }, [S.emptyDoc], 0, null, true, true],
    ['id not an integer', { draft: J(docOf([route(1.5, 'R')])) }, [S.emptyDoc], 0, null, true, true],
    ['draft null', { draft: 'null' }, [S.emptyDoc], 0, null, true, false],
    ['good camera', { view: J({ center: [1, 2], zoom: 5, bearing: 10, pitch: 20 }) }, [S.emptyDoc], 0, null, false, false],
    ['bad camera', { view: J({ center: [1], zoom: 5 }), draftActive: '"x"' }, [S.emptyDoc], 0, null, true, false],
  ];
  for (const [name, keys, history, cursor, activeId, defaultCamera, broken] of cases) {
    storage = new MemoryStorage();
    useStorage(storage);
    for (const [k, v] of Object.entries(keys)) storage.setItem(`coursemill.${k}`, v);
    S.startState();
    assert.deepEqual(state.history, history, name);
    assert.equal(state.cursor, cursor, name);
    assert.equal(state.activeId, activeId, name);
    assert.equal(stored('resume'), null, `${name}: resume removed`);
    if (defaultCamera) assert.deepEqual(state.view, S.DEFAULT_VIEW, name);
    else assert.deepEqual(state.view, { center: [1, 2], zoom: 5, bearing: 10, pitch: 20 }, name);
    assert.equal(stored('draftBroken'), broken ? keys.draft : null, name);
    if (!broken && keys.draft && keys.draft !== 'null') assert.equal(stored('draft'), keys.draft, `${name}: draft kept`);
  }
  // Counters and the other preferences.
  storage = new MemoryStorage();
  useStorage(storage);
  storage.setItem('coursemill.draft', JSON.stringify(d1));
  storage.setItem('coursemill.surface', 'paved');
  storage.setItem('coursemill.routeMode', 'direct');
  storage.setItem('coursemill.recentKinds', '["poi:water", 3]');
  S.startState();
  assert.equal(state.nextId, 10);
  assert.equal(state.routesMade, 3);
  assert.equal(state.surface, 'paved');
  assert.equal(state.routeMode, 'direct');
  assert.deepEqual(state.recentKinds, ['poi:water']);
  storage.setItem('coursemill.surface', '"paved"');
  storage.setItem('coursemill.routeMode', 'Direct');
  S.startState();
  assert.equal(state.surface, 'any');
  assert.equal(state.routeMode, 'alternatives');
});

test('Update, more editing, restart: the edits stay', async () => {
  const a = route(1, 'Route 1', [wp(0, 0)]);
  await commit({ routes: [a] });
  S.keepForUpdate();
  await commit({ routes: [a, route(2, 'Route 2', [wp(1, 1)])] });
  S.startState();
  assert.equal(state.history.length, 1);
  assert.equal(S.doc().routes.length, 2);
  // Without edits after it, the resume record brings the history back once.
  reset();
  await commit({ routes: [a] });
  S.keepForUpdate();
  S.startState();
  assert.equal(state.history.length, 2);
  assert.equal(state.cursor, 1);
  S.startState();
  assert.equal(state.history.length, 1, 'only once');
});
