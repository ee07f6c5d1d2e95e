import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  haversine, lineLength, cumulativeDistances, pointAlong, sliceAlong, nearestAlong, simplify, surfaceGroup,
} from '../../../web/geo.js';
import { spurFix } from '../../../web/spur.js';
import { distance, height, distanceUnit, setMetric } from '../../../web/units.js';
import { deepFreeze } from '../harness/freeze.js';

const BASE = [-122.65, 45.5];
const M_LAT = 111195.08;
const M_LNG = M_LAT * Math.cos(BASE[1] * Math.PI / 180);
// Coordinates from metre offsets east (x) and north (y) of BASE.
const at = ([x, y], code) => (code === undefined ? [BASE[0] + x / M_LNG, BASE[1] + y / M_LAT] : [BASE[0] + x / M_LNG, BASE[1] + y / M_LAT, code]);
const line = (pts) => deepFreeze(pts.map((p) => at(p)));
const near = (a, b, tol, msg) => assert.ok(Math.abs(a - b) <= tol, `${msg ?? ''} ${a} vs ${b}`);

test('haversine: one degree of latitude along a meridian', () => {
  near(haversine([0, 10], [0, 11]), 111195.08, 0.01);
  near(haversine([5, 0, 64], [5, 1]), 111195.08, 0.01, 'surface code ignored');
  assert.equal(lineLength([[0, 0]]), 0);
  assert.equal(lineLength([]), 0);
});

test('cumulativeDistances', () => {
  assert.deepEqual(cumulativeDistances([]), []);
  const c = cumulativeDistances(line([[0, 0], [0, 100], [0, 100], [0, 300]]));
  assert.equal(c.length, 4);
  assert.equal(c[0], 0);
  near(c[1], 100, 0.05);
  assert.equal(c[2], c[1]);
  near(c[3], 300, 0.1);
  // Short and long steps alike agree with haversine.
  const mixed = deepFreeze([[0, 0], [0.00001, 0.00002], [3, 4], [-170, -80], [179.9, 89], [179.90001, 89]]);
  const cm = cumulativeDistances(mixed);
  let sum = 0;
  for (let i = 1; i < mixed.length; i++) {
    sum += haversine(mixed[i - 1], mixed[i]);
    near(cm[i], sum, sum * 1e-12, `step ${i}`);
  }
});

test('pointAlong keeps the surface code only at the ends', () => {
  const coords = deepFreeze([at([0, 0], 5), at([0, 100], 60), at([0, 100], 60), at([0, 200], 70)]);
  const cum = cumulativeDistances(coords);
  const cases = [
    [-5, coords[0]],
    [0, coords[0]],
    [1e9, coords[3]],
  ];
  for (const [d, want] of cases) assert.deepEqual(pointAlong(coords, cum, d), want, `d=${d}`);
  const mid = pointAlong(coords, cum, 50);
  assert.equal(mid.length, 2);
  near(haversine(mid, at([0, 50])), 0, 0.05);
  const dup = pointAlong(coords, cum, cum[1]);
  assert.ok(dup.every(Number.isFinite), 'no NaN on duplicate vertices');
  assert.equal(pointAlong([], [], 3), null);
});

test('sliceAlong', () => {
  const coords = line([[0, 0], [0, 100], [0, 200], [0, 300]]);
  const cum = cumulativeDistances(coords);
  const s = sliceAlong(coords, cum, 50, 250);
  assert.equal(s.length, 4);
  assert.equal(s[1], coords[1]);
  assert.equal(s[2], coords[2]);
  const eq = sliceAlong(coords, cum, 120, 120);
  assert.equal(eq.length, 2);
  assert.deepEqual(eq[0], eq[1]);
  assert.equal(sliceAlong(coords, cum, 200, 100).length, 2);
  assert.equal(sliceAlong(coords, cum, cum[1], cum[2]).length, 2, 'ends are not repeated');
});

test('nearestAlong', () => {
  const coords = line([[0, 0], [100, 0], [100, 100]]);
  const cum = cumulativeDistances(coords);
  assert.deepEqual(nearestAlong([at([0, 0])], [0], at([5, 5])), { along: 0, off: Infinity });
  const cases = [
    // point, along, off
    [[50, 10], 50, 10],
    [[-30, 0], 0, 30], // clamped before the start
    [[100, 150], cum[2], 50], // clamped past the end
    [[110, 50], 150, 10],
  ];
  for (const [p, along, off] of cases) {
    const r = nearestAlong(coords, cum, at(p));
    near(r.along, along, 0.6, `along ${p}`);
    near(r.off, off, 0.6, `off ${p}`);
  }
  // Objects work as well as arrays.
  const o = at([50, 10]);
  assert.deepEqual(nearestAlong(coords, cum, { lng: o[0], lat: o[1] }), nearestAlong(coords, cum, o));
});

test('simplify', () => {
  const P = (pts) => deepFreeze(pts.map(([x, y]) => ({ x, y })));
  const xy = (pts) => pts.map((p) => [p.x, p.y]);
  const cases = [
    ['two points', [[0, 0], [5, 5]], 1, [[0, 0], [5, 5]]],
    ['collinear', [[0, 0], [1, 0], [2, 0], [3, 0]], 0.5, [[0, 0], [3, 0]]],
    ['zigzag', [[0, 0], [1, 5], [2, 0], [3, 5], [4, 0]], 1, [[0, 0], [1, 5], [2, 0], [3, 5], [4, 0]]],
    ['small wiggle dropped', [[0, 0], [5, 0.4], [10, 0], [15, 6], [20, 0]], 1, [[0, 0], [10, 0], [15, 6], [20, 0]]],
    ['exactly the tolerance is dropped', [[0, 0], [5, 2], [10, 0]], 2, [[0, 0], [10, 0]]],
    ['equally far: the first is kept', [[0, 0], [3, 4], [7, 4], [10, 0]], 1, [[0, 0], [3, 4], [7, 4], [10, 0]]],
    ['closed loop keeps its shape', [[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]], 1, [[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]]],
  ];
  for (const [name, pts, tol, want] of cases) assert.deepEqual(xy(simplify(P(pts), tol)), want, name);
  const pts = P([[0, 0], [1, 1]]);
  assert.notEqual(simplify(pts, 1), pts, 'a copy');
  const long = P(Array.from({ length: 20000 }, (_, i) => [i, (i * 7919) % 13]));
  const out = simplify(long, 0.5);
  assert.ok(out.length > 2 && out[0] === long[0] && out.at(-1) === long.at(-1));
});

test('surfaceGroup', () => {
  const cases = [
    [undefined, 'paved'], [null, 'paved'], [-1, 'paved'], [0, 'paved'], [8, 'paved'],
    [8.5, 'unknown'], [9, 'unknown'], [48, 'unknown'], [49, 'unpaved'], [70, 'unpaved'], [71, 'unknown'],
    ['x', 'unknown'], [NaN, 'unknown'],
  ];
  for (const [code, want] of cases) assert.equal(surfaceGroup(code), want, String(code));
});

// Leg in from the west to the control point at the origin, a vertex every 10 m.
const westIn = (len, step = 10) => line(Array.from({ length: len / step + 1 }, (_, i) => [-len + i * step, 0]));
// Leg out: back west for `back` metres, then off at `deg` from the way back.
function outLeg(back, deg, tail = 200, step = 10) {
  const pts = [];
  for (let x = 0; x <= back; x += step) pts.push([-x, 0]);
  const r = (deg * Math.PI) / 180;
  for (let s = step; s <= tail; s += step) pts.push([-back - s * Math.cos(r), s * Math.sin(r)]);
  return line(pts);
}
const distFrom = (into, m) => pointAlong(into, cumulativeDistances(into), m);

test('spurFix', () => {
  const cases = [
    // name, into, out, expected metres along into (null: no move)
    ['40 m retrace then a right angle', westIn(200), outLeg(40, 90), 150],
    ['70 m retrace', westIn(200), outLeg(70, 90), 120],
    ['80 m retrace is an out-and-back', westIn(200), outLeg(80, 90), null],
    ['100 m retrace', westIn(200), outLeg(100, 90), null],
    ['a turn at the point', westIn(200), outLeg(0, 90), null],
    ['parting at 80 degrees', westIn(200), outLeg(0, 80), null],
    ['parting at 50 degrees: close for one step', westIn(200), outLeg(0, 50), 180],
    ['parting at once at 65 degrees', westIn(200), outLeg(0, 65), null],
    ['out-leg entirely on the in-leg', westIn(200), outLeg(100, 0, 0), null],
    ['in-leg entirely on the out-leg', westIn(40), outLeg(40, 0, 100), null],
  ];
  for (const [name, into, out, want] of cases) {
    const got = spurFix(into, out);
    if (want === null) {
      assert.equal(got, null, name);
    } else {
      assert.ok(got, name);
      near(haversine([got.lng, got.lat], distFrom(into, want)), 0, 0.5, name);
    }
  }
});

test('spurFix: a short leg in moves to where the overlap starts', () => {
  // 48 m in; out back 40 m, then sharply away (135 degrees) so the legs part before 48 m.
  const into = line([[-48, 0], [-40, 0], [-30, 0], [-20, 0], [-10, 0], [0, 0]]);
  const out = line([[0, 0], [-10, 0], [-20, 0], [-30, 0], [-40, 0], [-40 + 6 * Math.SQRT1_2, 6 * Math.SQRT1_2], [-20, 30]]);
  const got = spurFix(into, out);
  near(haversine([got.lng, got.lat], distFrom(into, 8)), 0, 0.5);
});

test('spurFix leaves its inputs alone', () => {
  const into = westIn(200);
  const out = outLeg(40, 90);
  const before = JSON.stringify([into, out]);
  spurFix(into, out); // frozen inputs: a change would throw
  assert.equal(JSON.stringify([into, out]), before);
});

test('units', () => {
  const cases = [
    // metric, metres, distance, height
    [false, 0, '0.0 mi', '0 ft'],
    [false, 3862, '2.4 mi', '12,671 ft'],
    [false, 80467.2, '50.0 mi', '264,000 ft'],
    [false, 367, '0.2 mi', '1,204 ft'],
    [false, -12, '-0.0 mi', '-39 ft'],
    [true, 0, '0.0 km', '0 m'],
    [true, 3862, '3.9 km', '3,862 m'],
    [true, 367, '0.4 km', '367 m'],
    [true, -12, '-0.0 km', '-12 m'],
    [true, -0.3, '-0.0 km', '0 m'],
    [true, 0.5, '0.0 km', '1 m'],
    [true, 1234567, '1234.6 km', '1,234,567 m'],
  ];
  for (const [metric, m, dist, h] of cases) {
    setMetric(metric);
    assert.equal(distance(m), dist, `distance ${m} ${metric}`);
    assert.equal(height(m), h, `height ${m} ${metric}`);
    assert.equal(distanceUnit(), metric ? 1000 : 1609.344);
  }
  setMetric(false);
});
