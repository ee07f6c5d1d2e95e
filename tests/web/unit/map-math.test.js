import { test } from 'node:test';
import assert from 'node:assert/strict';
import { distanceMarkers, rainbowGradient, swoopCurve, swoopCamera, easeHeight, swoopGoesOn } from '../../../web/mapmath.js';
import { cumulativeDistances } from '../../../web/geo.js';

const MI = 1609.344;

// A straight line north along a meridian, `metres` long, in many small pieces.
function line(metres) {
  const coords = [];
  const degPerM = 1 / 111195;
  const n = 200;
  for (let i = 0; i <= n; i++) coords.push([-122.6, 45 + (metres * i / n) * degPerM]);
  const cum = cumulativeDistances(coords);
  // Scale so the last value is exactly the wanted length.
  const k = metres / cum[cum.length - 1];
  return { coords, cum: cum.map((c) => c * k) };
}

const labels = (fc) => fc.features.map((f) => f.properties.label);
const range = (from, to, step) => Array.from({ length: Math.floor((to - from) / step) + 1 }, (_, i) => String(from + i * step));

test('distance dots: step and labels by route length', () => {
  const cases = [
    { len: 24.9, unit: MI, want: range(1, 24, 1) },
    { len: 25.0, unit: MI, want: range(1, 24, 1) },
    { len: 25.1, unit: MI, want: range(5, 25, 5) },
    { len: 130, unit: MI, want: range(10, 120, 10) },
    { len: 120, unit: 1000, want: range(5, 115, 5) },
    { len: 3.5, unit: 1000, want: ['1', '2', '3'] },
    { len: 0.9, unit: 1000, want: [] },
  ];
  for (const c of cases) {
    const got = labels(distanceMarkers(line(c.len * c.unit), c.unit));
    assert.deepEqual(got, c.want, `${c.len} units of ${c.unit} m`);
  }
});

test('distance dots sit on the line at whole units, as plain [lng, lat]', () => {
  const g = line(3 * MI);
  g.coords = g.coords.map((c) => [...c, 7]);
  const fc = distanceMarkers(g, MI);
  const [lng, lat] = fc.features[0].geometry.coordinates;
  assert.equal(fc.features[0].geometry.coordinates.length, 2);
  assert.ok(Math.abs(lng + 122.6) < 1e-9);
  assert.ok(Math.abs((lat - 45) * 111195 - MI) < 1);
});

test('distance dots: nothing without geometry', () => {
  for (const g of [undefined, null, { coords: [], cum: [] }, { coords: [[0, 0]], cum: [0] }]) {
    assert.deepEqual(distanceMarkers(g, MI).features, []);
  }
});

test('rainbow gradient: 41 stops over the line progress, hue repeating every quarter', () => {
  const g = rainbowGradient(0);
  assert.deepEqual(g.slice(0, 3), ['interpolate', ['linear'], ['line-progress']]);
  const stops = g.slice(3);
  assert.equal(stops.length, 82);
  assert.deepEqual([stops[0], stops[1]], [0, 'hsl(0, 95%, 55%)']);
  assert.deepEqual([stops[2], stops[3]], [1 / 40, 'hsl(36, 95%, 55%)']);
  assert.deepEqual([stops[20], stops[21]], [0.25, 'hsl(0, 95%, 55%)']);
  assert.deepEqual([stops[80], stops[81]], [1, 'hsl(0, 95%, 55%)']);
  const shifted = rainbowGradient(354).slice(3);
  assert.equal(shifted[1], 'hsl(354, 95%, 55%)');
  assert.equal(shifted[3], 'hsl(30, 95%, 55%)');
});

test('swoop curve: starts at 0, peaks near 1.19 around t = 0.52, ends at 1', () => {
  assert.equal(swoopCurve(0), 0);
  assert.equal(swoopCurve(1), 1);
  let peak = 0, at = 0;
  for (let t = 0; t <= 1; t += 0.001) if (swoopCurve(t) > peak) { peak = swoopCurve(t); at = t; }
  assert.ok(Math.abs(peak - 1.19) < 0.01, `peak ${peak}`);
  assert.ok(Math.abs(at - 0.52) < 0.01, `at ${at}`);
});

test('swoop camera: flat start peaks near 71 degrees and settles at 60 with the bearing back', () => {
  const table = [
    { elapsed: 0, pitch: 0, bearing: 10 },
    { elapsed: 1300, pitch: 60, bearing: 10 },
    { elapsed: 5000, pitch: 60, bearing: 10 },
    { elapsed: 650, bearing: 30 },
  ];
  for (const row of table) {
    const cam = swoopCamera(0, 10, row.elapsed);
    if (row.pitch !== undefined) assert.ok(Math.abs(cam.pitch - row.pitch) < 1e-9, `pitch at ${row.elapsed}`);
    assert.ok(Math.abs(cam.bearing - row.bearing) < 1e-9, `bearing at ${row.elapsed}`);
  }
  assert.ok(swoopCamera(0, 0, 0.52 * 1300).pitch > 71);
  assert.ok(Math.abs(swoopCamera(40, 0, 1300).pitch - 60) < 1e-9);
});

test('camera height easing is the same at any frame rate', () => {
  let a = 0, b = 0;
  for (let i = 0; i < 30; i++) a = easeHeight(a, 100, 1000 / 30);
  for (let i = 0; i < 120; i++) b = easeHeight(b, 100, 1000 / 120);
  assert.ok(Math.abs(a - b) < 1e-6);
  assert.ok(Math.abs(a - 100 * (1 - Math.exp(-1000 / 300))) < 1e-6);
});

test('swoop runs on while the height settles, at most 2.8 s', () => {
  assert.equal(swoopGoesOn(0.5, 0, 0, 650), true);
  assert.equal(swoopGoesOn(1, 0, 0.5, 1400), false);
  assert.equal(swoopGoesOn(1, 0, 50, 1400), true);
  assert.equal(swoopGoesOn(1, 0, 50, 2800), false);
});
