// Legs between consecutive waypoints, routed through one page-wide cache of requests.
import { state } from './state.js';
import { fetchLeg } from './rwgps.js';
import { cumulativeDistances, surfaceGroup } from './geo.js';

export function legKey(a, b) {
  return `${a.lat.toFixed(6)},${a.lng.toFixed(6)}>${b.lat.toFixed(6)},${b.lng.toFixed(6)}|${b.surface || 'any'}`;
}

// The line from waypoint a into waypoint b. A kept leg is used as it is; otherwise one
// request per key, shared while in flight and kept once answered. A failure leaves the
// cache before anyone waiting hears of it, so the next ask tries again.
export function leg(a, b) {
  if (Array.isArray(b.leg)) return Promise.resolve(b.leg);
  const key = legKey(a, b);
  const cached = state.legs.get(key);
  if (cached) return cached;
  const p = fetchLeg(a, b, b.surface || 'any').catch((err) => {
    if (state.legs.get(key) === p) state.legs.delete(key);
    throw err;
  });
  state.legs.set(key, p);
  return p;
}

export async function routable(points) {
  const asks = [];
  for (let i = 1; i < points.length; i++) asks.push(leg(points[i - 1], points[i]));
  const settled = await Promise.allSettled(asks);
  return settled.every((s) => s.status === 'fulfilled');
}

export async function computeGeometry(route) {
  const wps = route.waypoints;
  const asks = [];
  for (let i = 1; i < wps.length; i++) asks.push(leg(wps[i - 1], wps[i]));
  const settled = await Promise.allSettled(asks);
  const coords = [];
  const legEnds = [0];
  let failed = 0;
  for (let i = 0; i < settled.length; i++) {
    let line;
    if (settled[i].status === 'fulfilled' && Array.isArray(settled[i].value) && settled[i].value.length) {
      line = settled[i].value;
    } else {
      failed++;
      const a = wps[i];
      const b = wps[i + 1];
      line = [[a.lng, a.lat], [b.lng, b.lat]];
    }
    for (let k = coords.length ? 1 : 0; k < line.length; k++) coords.push(line[k]);
    legEnds.push(coords.length - 1);
  }
  if (!coords.length && wps.length) coords.push([wps[0].lng, wps[0].lat]);
  const cum = cumulativeDistances(coords);
  const wpAlong = legEnds.map((i) => (i >= 0 && i < cum.length ? cum[i] : 0));
  return { coords, cum, legEnds, wpAlong, failed };
}

// Runs of unpaved or unknown surface, each reaching one coordinate into its neighbours.
export function surfaceSlices(coords) {
  const slices = [];
  if (!coords.length) return slices;
  let group = surfaceGroup(coords[0][2]);
  let run = [coords[0]];
  for (let i = 1; i < coords.length; i++) {
    const c = coords[i];
    const g = surfaceGroup(c[2]);
    if (g === group) {
      run.push(c);
      continue;
    }
    if (group !== 'paved') {
      run.push(c);
      slices.push({ group, coords: run });
    }
    run = [coords[i - 1], c];
    group = g;
  }
  if (group !== 'paved' && run.length >= 2) slices.push({ group, coords: run });
  return slices;
}
