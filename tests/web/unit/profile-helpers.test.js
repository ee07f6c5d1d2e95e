import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cumulativeDistances, pointAlong } from '../../../web/geo.js';
import {
  sampleLine, fillHeights, climbOf, heightRange, eleAt, gradeAt, gradeText, alongAtX, surfaceRuns,
  keptStretch,
} from '../../../web/profile.js';

// A line due north from the equator, `metres` long, with a vertex every `every` metres.
const M_PER_DEG = 111195.08;
function northLine(metres, every = 250) {
  const coords = [];
  for (let d = 0; d < metres; d += every) coords.push([0, d / M_PER_DEG]);
  coords.push([0, metres / M_PER_DEG, 52]);
  return coords;
}

test('samples every max(20 m, total/300) and end on the last coordinate', () => {
  for (const [metres, count, step] of [[2999.5, 151, 20], [30000, 301, 100], [29999.5, 301, 99.998], [99.5, 6, 20], [100.5, 7, 20], [19, 2, 20], [90000, 301, 300]]) {
    const coords = northLine(metres);
    const cum = cumulativeDistances(coords);
    const { points, dists, total } = sampleLine(coords, cum);
    assert.equal(points.length, count, `${metres} m`);
    assert.equal(dists.length, count);
    assert.equal(points.at(-1), coords.at(-1), 'the last sample is the route\'s own end');
    assert.equal(dists.at(-1), total);
    const s = total / 300 > 20 ? total / 300 : 20;
    assert.ok(Math.abs(s - step) < 0.01, `${metres} m step`);
    for (let k = 0; k < count - 1; k++) assert.equal(dists[k], k * s);
  }
});

test('sample positions match pointAlong on a bent line', () => {
  const coords = [[0, 0], [0.01, 0], [0.01, 0.004, 60], [0.013, 0.0041], [0.013, 0.0041], [0.02, 0.01]];
  const cum = cumulativeDistances(coords);
  const { points, dists } = sampleLine(coords, cum);
  for (let i = 0; i < points.length - 1; i++) {
    const want = pointAlong(coords, cum, dists[i]);
    assert.ok(Math.abs(points[i][0] - want[0]) < 1e-12 && Math.abs(points[i][1] - want[1]) < 1e-12, `sample ${i}`);
  }
});

test('unknown heights are filled and climb and descent add every rise and fall', () => {
  const cases = [
    { raw: [-9999, 120, -9999, -9999, 130], eles: [120, 120, 120, 120, 130], up: 10, down: 0 },
    { raw: [100, -9999, 90, 95], eles: [100, 100, 90, 95], up: 5, down: 10 },
    { raw: [-9999, -9999], eles: [0, 0], up: 0, down: 0 },
    { raw: [-12, -9999, -20], eles: [-12, -12, -20], up: 0, down: 8 },
    { raw: [0, 10, 5, 20, 20], eles: [0, 10, 5, 20, 20], up: 25, down: 5 },
  ];
  for (const c of cases) {
    const eles = fillHeights(c.raw);
    assert.deepEqual(eles, c.eles, JSON.stringify(c.raw));
    assert.deepEqual(climbOf(eles), { up: c.up, down: c.down }, JSON.stringify(c.raw));
  }
  assert.deepEqual(heightRange([5, -3, 8]), { min: -3, max: 8 });
});

test('eleAt interpolates between samples and holds the ends', () => {
  const p = { dists: [0, 100, 200], eles: [10, 20, 40], total: 200 };
  for (const [d, e] of [[-5, 10], [0, 10], [50, 15], [100, 20], [150, 30], [200, 40], [300, 40]]) {
    assert.equal(eleAt(p, d), e, `at ${d}`);
  }
});

test('gradeAt uses 30 m each side, cut at the ends and at half a short route', () => {
  const long = { dists: [0, 100, 200], eles: [10, 20, 40], total: 200 };
  const short = { dists: [0, 40], eles: [0, 4], total: 40 };
  const cases = [
    [long, 0, 10], // the first 30 m only
    [long, 50, 10],
    [long, 100, (eleAt(long, 130) - eleAt(long, 70)) / 60 * 100],
    [long, 200, 20],
    [short, 20, 10], // half of 40 m each side
    [short, 0, 10],
    [{ dists: [0], eles: [7], total: 0 }, 0, 0],
  ];
  for (const [p, d, g] of cases) assert.ok(Math.abs(gradeAt(p, d) - g) < 1e-9, `${p.total} m at ${d}: ${gradeAt(p, d)}`);
  assert.equal(gradeText(-0.04), '0.0');
  assert.equal(gradeText(4.25), '4.3');
  assert.equal(gradeText(-7.46), '-7.5');
});

test('the pointer maps through the chart paddings and is clamped', () => {
  // a chart box from x = 100, 564 wide: 52 left and 12 right padding leave 500
  for (const [x, d] of [[152, 0], [402, 500], [652, 1000], [0, 0], [99999, 1000], [151, 0]]) {
    assert.equal(alongAtX(x, 100, 564, 1000), d, `x ${x}`);
  }
  assert.equal(alongAtX(200, 100, 40, 1000), 0, 'a chart narrower than its paddings');
});

test('surface runs start at the coordinate before them and drop paved and empty runs', () => {
  const at = (codes) => codes.map((c, i) => (c === undefined ? [0, i] : [0, i, c]));
  const cum = (n) => Array.from({ length: n }, (_, i) => i * 10);
  const cases = [
    { codes: [undefined, undefined, 50, 50, 3, 20, 20], runs: [{ from: 10, to: 30, group: 'unpaved' }, { from: 40, to: 60, group: 'unknown' }] },
    { codes: [55, 55, 1], runs: [{ from: 0, to: 10, group: 'unpaved' }] },
    { codes: [60, 1, 1], runs: [] }, // a first coordinate alone has no length
    { codes: [1, 9], runs: [{ from: 0, to: 10, group: 'unknown' }] },
    { codes: [1, 1], runs: [] },
    { codes: [], runs: [] },
  ];
  for (const c of cases) assert.deepEqual(surfaceRuns(at(c.codes), cum(c.codes.length)), c.runs, JSON.stringify(c.codes));
});

test('a stretch under 1 % of the line is dropped', () => {
  for (const [a, b, total, want] of [
    [500, 400, 10000, { from: 400, to: 500 }],
    [0, 99, 10000, null],
    [300, 300, 10000, null],
    [0, 100, 10000, { from: 0, to: 100 }],
    [0, 0, 0, null],
  ]) assert.deepEqual(keptStretch(a, b, total), want, `${a}–${b} of ${total}`);
});
