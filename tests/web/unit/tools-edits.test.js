import test from 'node:test';
import assert from 'node:assert/strict';
import { cumulativeDistances, sliceAlong, lineLength, haversine } from '../../../web/geo.js';
import {
  stretchEdit, joinedRoutes, pointDragList, dragGate, insertionIndex, lineDragList, simplifyStroke,
  reachable, pruneSpurs, strokePoints, lastShown, recommend, climbSamples, climbOfHeights,
} from '../../../web/edits.js';

// A straight route east along the equator: ~111 m per 0.001°, waypoints at 0, 0.002, 0.005, 0.008.
const deg = (m) => m / 111194.93;
const coords = [];
for (let i = 0; i <= 80; i++) coords.push([i * 0.0001, 0, 1]);
const cum = cumulativeDistances(coords);
const total = cum[cum.length - 1];
const wpAt = [0, 20, 50, 80];
const waypoints = wpAt.map((k, i) => ({ lat: 0, lng: k * 0.0001, surface: 'any', ...(i === 2 ? { name: 'Cafe' } : {}) }));
const geo = { coords, cum, wpAlong: wpAt.map((k) => cum[k]) };
const m = (k) => cum[k];

function keptLine(wps) {
  // The kept legs, joined, as a list of coordinates.
  return wps.filter((w) => w.leg).flatMap((w) => w.leg);
}

test('split in the middle keeps the exact line on both sides', () => {
  const sel = { from: m(30), to: m(40) };
  const { waypoints: head, split: tail } = stretchEdit(waypoints, geo, sel, 'split', { surface: 'paved' });
  assert.equal(head.length, 3);
  assert.deepEqual(head.slice(0, 2), waypoints.slice(0, 2));
  assert.deepEqual(head[2].leg, sliceAlong(coords, cum, m(20), m(30)));
  assert.equal(head[2].surface, 'paved');
  assert.equal(tail.length, 3);
  assert.equal(tail[0].leg, undefined);
  assert.deepEqual(tail[1].leg, sliceAlong(coords, cum, m(40), m(50)));
  assert.equal(tail[1].name, 'Cafe');
  assert.deepEqual(tail.slice(2), waypoints.slice(3));
});

const wholeRows = [
  ['split', 0],
  ['reroute', 0],
  ['alternative', 2],
];
for (const [action, n] of wholeRows) {
  test(`${action} over the whole route leaves ${n} points`, () => {
    const alt = [[0, 0], [0.004, 0.001], [0.008, 0]];
    const out = stretchEdit(waypoints, geo, { from: 0.5, to: total - 0.5 }, action, { altCoords: alt });
    assert.equal(out.waypoints.length, n);
    assert.equal(out.split, null);
    if (n) assert.equal(out.waypoints[1].leg, alt);
  });
}

test('a stretch at the start trims it and makes no route', () => {
  const out = stretchEdit(waypoints, geo, { from: 0.2, to: m(25) }, 'split');
  assert.equal(out.split, null);
  assert.equal(out.waypoints.length, 3);
  assert.deepEqual(out.waypoints[1].leg, sliceAlong(coords, cum, m(25), m(50)));
});

test('a stretch at the end trims it', () => {
  const out = stretchEdit(waypoints, geo, { from: m(60), to: total - 0.3 }, 'split');
  assert.equal(out.split, null);
  assert.equal(out.waypoints.length, 4);
  assert.deepEqual(out.waypoints.slice(0, 3), waypoints.slice(0, 3));
});

test('a zero-length cut makes two routes that meet', () => {
  const out = stretchEdit(waypoints, geo, { from: m(35), to: m(35) }, 'split');
  const end = out.waypoints[out.waypoints.length - 1];
  assert.deepEqual([end.lng, end.lat], [out.split[0].lng, out.split[0].lat]);
  const both = [...keptLine(out.waypoints), ...keptLine(out.split)];
  assert.ok(Math.abs(lineLength(keptLine(out.waypoints)) - (m(35) - m(20))) < 0.01);
  assert.ok(both.length > 0);
});

test('reroute joins head and tail with a gap the router closes', () => {
  const out = stretchEdit(waypoints, geo, { from: m(30), to: m(60) }, 'reroute');
  const wps = out.waypoints;
  assert.equal(wps.length, 5);
  assert.equal(wps[3].leg, undefined, 'p1 is routed by road from p0');
  assert.deepEqual(wps[4].leg, sliceAlong(coords, cum, m(60), m(80)));
});

test('alternative with an empty head starts at p0', () => {
  const alt = [[0, 0], [0.002, 0.0005], [0.004, 0]];
  const out = stretchEdit(waypoints, geo, { from: 0, to: m(40) }, 'alternative', { altCoords: alt });
  assert.equal(out.waypoints.length, 4);
  assert.equal(out.waypoints[0].leg, undefined);
  assert.equal(out.waypoints[1].leg, alt);
  assert.deepEqual(out.waypoints[2].leg, sliceAlong(coords, cum, m(40), m(50)));
});

test('joinedRoutes keeps a and appends b with its first leg dropped', () => {
  const a = { id: 1, name: 'A', color: '#FF3940', waypoints: [{ lat: 0, lng: 0 }] };
  const mid = { id: 3, name: 'M', color: '#00A55F', waypoints: [] };
  const b = { id: 2, name: 'B', color: '#EDA149', waypoints: [{ lat: 1, lng: 1, leg: [[0, 0], [1, 1]] }, { lat: 2, lng: 2, leg: [[1, 1], [2, 2]] }] };
  const out = joinedRoutes([a, mid, b], 1, 2);
  assert.deepEqual(out.map((r) => r.id), [1, 3]);
  assert.equal(out[0].name, 'A');
  assert.equal(out[0].color, '#FF3940');
  assert.deepEqual(out[0].waypoints, [{ lat: 0, lng: 0 }, { lat: 1, lng: 1 }, b.waypoints[1]]);
  assert.equal(out[1], mid);
});

test('a dragged point is rebuilt; the next loses its leg; a stop keeps its name', () => {
  const wps = [{ lat: 0, lng: 0 }, { lat: 1, lng: 1, shape: true, leg: [[0, 0]], surface: 'paved', name: 'S' }, { lat: 2, lng: 2, leg: [[1, 1]], surface: 'unpaved' }];
  const list = pointDragList(wps, 1, { lat: 5, lng: 6 }, 'any');
  assert.deepEqual(list[1], { lat: 5, lng: 6, surface: 'paved', name: 'S' });
  assert.deepEqual(list[2], { lat: 2, lng: 2, surface: 'unpaved' });
  assert.equal(list[0], wps[0]);
  assert.deepEqual(dragGate(list, 0), list.slice(0, 2));
  assert.deepEqual(dragGate(list, 2), list.slice(1, 3));
  assert.equal(pointDragList([{ lat: 0, lng: 0 }], 0, { lat: 1, lng: 1 }, 'unpaved')[0].surface, 'unpaved');
});

test('line drag inserts between the points that bracket the press, hidden ones counted', () => {
  const wpAlong = [0, 100, 250, 400];
  assert.equal(insertionIndex(wpAlong, 50), 0);
  assert.equal(insertionIndex(wpAlong, 100), 1);
  assert.equal(insertionIndex(wpAlong, 300), 2);
  const wps = [{ id: 'a' }, { id: 'b', shape: true }, { id: 'c', leg: [1] }, { id: 'd' }];
  const list = lineDragList(wps, 1, { id: 'new' });
  assert.deepEqual(list.map((w) => w.id), ['a', 'b', 'new', 'c', 'd']);
  assert.equal(list[3].leg, undefined);
});

test('a long stroke is simplified from the original to at most 28 points', () => {
  const pts = [];
  for (let i = 0; i < 500; i++) pts.push({ x: i * 2, y: 200 * Math.sin(i / 8) });
  const out = simplifyStroke(pts);
  assert.ok(out.length <= 28 && out.length >= 2);
  assert.equal(out[0], pts[0]);
  assert.equal(out[out.length - 1], pts[499]);
});

test('reachability drops a failing point and keeps the reference', async () => {
  const bad = new Set(['p2', 'p4']);
  const routable = async ([, b]) => !bad.has(b.id);
  const pts = ['p1', 'p2', 'p3', 'p4'].map((id) => ({ id }));
  const taken = await reachable({ id: 'r' }, pts, routable);
  assert.deepEqual(taken.map((p) => p.id), ['p1', 'p3']);
  assert.deepEqual((await reachable(undefined, [{ id: 'p2' }], routable)).map((p) => p.id), ['p2']);
});

test('the stroke stops at a shown point even when its own last point was dropped', () => {
  const pts = strokePoints([{ lat: 0, lng: 0 }, { lat: 1, lng: 1 }, { lat: 2, lng: 2 }], 'paved');
  assert.deepEqual(pts.map((p) => !!p.shape), [true, true, false]);
  const shown = lastShown(pts.slice(0, 2));
  assert.deepEqual(shown.map((p) => !!p.shape), [true, false]);
  assert.equal(shown[1].surface, 'paved');
});

// Legs for pruneSpurs: a leg into a "spur" point ends by coming back over itself.
function spurLegs(spurs, failing = new Set()) {
  return async (a, b) => {
    if (failing.has(b.id)) throw new Error('no route');
    if (b.leg) return b.leg;
    const A = [a.lng, a.lat];
    const B = [b.lng, b.lat];
    // Into a spur point the second-to-last vertex sits 2 m before it; out of it the second vertex sits
    // at the same place, so the route rides out and straight back.
    if (spurs.has(b.id)) return [A, [B[0] - deg(2), B[1]], B];
    if (spurs.has(a.id)) return [A, [A[0] - deg(2), A[1]], B];
    return [A, [(A[0] + B[0]) / 2, (A[1] + B[1]) / 2 + deg(50)], B];
  };
}
const wp = (id, x, extra = {}) => ({ id, lat: 0, lng: x, shape: true, ...extra });

test('pruneSpurs removes a lone spur shape point and drops the next kept leg', async () => {
  const list = [wp('a', 0, { shape: undefined }), wp('s', 0.001), wp('c', 0.002, { leg: [[0.001, 0], [0.001 - deg(2), 0], [0.002, 0]] }), wp('d', 0.003, { shape: undefined })];
  const out = await pruneSpurs(list, spurLegs(new Set(['s'])));
  assert.deepEqual(out.map((p) => p.id), ['a', 'c', 'd']);
  assert.equal(out[1].leg, undefined);
});

test('of two neighbouring spurs only the first goes in a pass, the second in the next', async () => {
  let passes = 0;
  const legs = spurLegs(new Set(['s1', 's2']));
  const counting = (a, b) => { if (a.id === 'a') passes++; return legs(a, b); };
  const list = [wp('a', 0), wp('s1', 0.001), wp('s2', 0.002), wp('d', 0.003)];
  const out = await pruneSpurs(list, counting);
  assert.deepEqual(out.map((p) => p.id), ['a', 'd']);
  assert.equal(passes, 3);
});

test('shown points, stops, ends and points with a failed leg stay', async () => {
  const spurs = new Set(['shown', 'stop', 'failing', 'a', 'z']);
  const list = [wp('a', 0), wp('shown', 0.001, { shape: undefined }), wp('stop', 0.002, { name: 'Cafe' }), wp('failing', 0.003), wp('x', 0.004, { shape: undefined }), wp('z', 0.005)];
  const out = await pruneSpurs(list, spurLegs(spurs, new Set(['failing'])));
  assert.deepEqual(out.map((p) => p.id), list.map((p) => p.id));
});

test('recommendation', () => {
  const rows = [
    [[1000, 1000, 1000], [50, 50, 50], { index: 0, reason: 'shortest and flattest' }],
    [[1000, 1050, 2000], [100, 30, 20], { index: 1, reason: 'best balance of distance and climbing' }],
    [[1000, 1200], [100, 20], { index: 1, reason: 'flattest' }],
    [[1000, 3000], [30, 20], { index: 0, reason: 'shortest' }],
    [[0, 10], [30, 0], { index: 0, reason: 'shortest' }],
  ];
  for (const [lengths, climbs, want] of rows) assert.deepEqual(recommend(lengths, climbs), want, `${lengths} ${climbs}`);
  assert.equal(recommend([], []), null);
});

test('climb samples every max(30 m, length/80) and skips missing heights', () => {
  const line = [[0, 0], [deg(100), 0]];
  const c = cumulativeDistances(line);
  const s = climbSamples(line, c);
  assert.equal(s.length, 5);
  assert.ok(Math.abs(haversine(s[0], s[1]) - 30) < 0.01);
  assert.deepEqual(s[4], line[1]);
  const long = [[0, 0], [deg(16000), 0]];
  assert.equal(climbSamples(long, cumulativeDistances(long)).length, 81);
  assert.equal(climbOfHeights([10, 20, 15, -9999, 40, 45]), 15);
});
