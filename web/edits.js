// Pure cores of the editing tools: stretch edits, joins, drags, the pencil and the way recommendation.
// Nothing here touches the DOM, storage or the network; routing is passed in.
import { haversine, lineLength, pointAlong, sliceAlong, simplify } from './geo.js';

export const END_TOLERANCE_M = 1;
export const MAX_SCRIBBLE_POINTS = 28;
export const SCRIBBLE_TOLERANCE_PX = 14;
export const SPUR_M = 6;
export const SPUR_PASSES = 6;

const withoutLeg = (wp) => {
  if (!wp || !('leg' in wp)) return wp;
  const { leg: _leg, ...rest } = wp;
  return rest;
};
const withoutShape = (wp) => {
  if (!('shape' in wp)) return wp;
  const { shape: _shape, ...rest } = wp;
  return rest;
};
export { withoutLeg };

// The stretch edits on one route. geo: { coords, cum, wpAlong }; sel: { from, to }.
// Returns { waypoints, split } where split is the tail of a split that becomes a new route, or null.
export function stretchEdit(waypoints, geo, sel, action, { altCoords = null, surface = 'any' } = {}) {
  const { coords, cum, wpAlong } = geo;
  const total = cum.length ? cum[cum.length - 1] : 0;
  const { from, to } = sel;
  let lastBefore = -1;
  for (let i = 0; i < waypoints.length; i++) if (wpAlong[i] < from) lastBefore = i;
  let firstAfter = -1;
  for (let i = 0; i < waypoints.length; i++) if (wpAlong[i] > to) { firstAfter = i; break; }
  const atStart = from < END_TOLERANCE_M || lastBefore < 0;
  const atEnd = to > total - END_TOLERANCE_M || firstAfter < 0;
  const at = (d) => { const p = pointAlong(coords, cum, d); return { lat: p[1], lng: p[0], surface }; };
  const p0 = at(from);
  const p1 = at(to);
  const head = atStart ? [] : [
    ...waypoints.slice(0, lastBefore + 1),
    { ...p0, leg: sliceAlong(coords, cum, wpAlong[lastBefore], from) },
  ];
  const tail = atEnd ? [] : [
    p1,
    { ...waypoints[firstAfter], leg: sliceAlong(coords, cum, to, wpAlong[firstAfter]) },
    ...waypoints.slice(firstAfter + 1),
  ];
  if (action === 'reroute') return { waypoints: [...head, ...tail], split: null };
  if (action === 'alternative') {
    const start = head.length ? head : [p0];
    return { waypoints: [...start, { ...p1, leg: altCoords }, ...tail.slice(1)], split: null };
  }
  if (action === 'split') {
    if (!head.length) return { waypoints: tail, split: null };
    if (!tail.length) return { waypoints: head, split: null };
    return { waypoints: head, split: tail };
  }
  throw new Error(`unknown stretch action ${action}`);
}

// Route b appended to route a; b's first point loses its kept leg so the joint is routed by road.
export function joinedRoutes(routes, aId, bId) {
  const a = routes.find((r) => r.id === aId);
  const b = routes.find((r) => r.id === bId);
  if (!a || !b || a === b || !b.waypoints.length) return routes;
  const joined = { ...a, waypoints: [...a.waypoints, withoutLeg(b.waypoints[0]), ...b.waypoints.slice(1)] };
  return routes.filter((r) => r !== b).map((r) => (r === a ? joined : r));
}

// A dragged control point at a new place: rebuilt from its position and surface (it keeps a Quick
// Stop's name); the point after it is routed afresh.
export function pointDragList(waypoints, idx, ll, surface) {
  const old = waypoints[idx];
  const moved = { lat: ll.lat, lng: ll.lng, surface: old.surface || surface };
  if (old.name) moved.name = old.name;
  return waypoints.map((wp, i) => (i === idx ? moved : i === idx + 1 ? withoutLeg(wp) : wp));
}

// The points whose legs a drag of point idx must route: before, the moved one, after.
export function dragGate(list, idx) {
  return list.slice(Math.max(0, idx - 1), idx + 2);
}

// Where a line drag inserts: after the last waypoint at or before `along` (hidden points count).
export function insertionIndex(wpAlong, along) {
  let i = 0;
  for (let k = 0; k < wpAlong.length; k++) if (wpAlong[k] <= along) i = k;
  return i;
}

export function lineDragList(waypoints, i, point) {
  return [...waypoints.slice(0, i + 1), point, withoutLeg(waypoints[i + 1]), ...waypoints.slice(i + 2)];
}

// A pencil stroke simplified from the original each time, until at most MAX_SCRIBBLE_POINTS remain.
export function simplifyStroke(pts) {
  let tol = SCRIBBLE_TOLERANCE_PX;
  let out = simplify(pts, tol);
  while (out.length > MAX_SCRIBBLE_POINTS) {
    tol *= 1.4;
    out = simplify(pts, tol);
  }
  return out;
}

// One at a time: a point is taken when the leg from the reference routes; a failed point is
// dropped and the next one is tried from the same reference.
export async function reachable(reference, points, routable) {
  const taken = [];
  let ref = reference;
  for (const p of points) {
    if (!ref || await routable([ref, p])) {
      taken.push(p);
      ref = p;
    }
  }
  return taken;
}

// Removes hidden shape points that make the route ride out and straight back.
// leg(a, b) resolves to the leg's coordinates or rejects; a removed point's successor loses its kept leg.
export async function pruneSpurs(waypoints, leg) {
  let list = waypoints;
  for (let pass = 0; pass < SPUR_PASSES; pass++) {
    const legs = await Promise.all(list.slice(1).map((b, i) => leg(list[i], b).catch(() => null)));
    const drop = new Set();
    for (let i = 1; i < list.length - 1; i++) {
      const wp = list[i];
      if (!wp.shape || wp.name || drop.has(i - 1)) continue;
      const into = legs[i - 1];
      const out = legs[i];
      if (!into || !out || into.length < 2 || out.length < 2) continue;
      if (haversine(into[into.length - 2], out[1]) < SPUR_M) drop.add(i);
    }
    if (!drop.size) break;
    const next = [];
    let dropped = false;
    list.forEach((wp, i) => {
      if (drop.has(i)) { dropped = true; return; }
      next.push(dropped ? withoutLeg(wp) : wp);
      dropped = false;
    });
    list = next;
  }
  return list;
}

// The pencil's points: shape points except the last, which is shown.
export function strokePoints(lls, surface) {
  return lls.map((ll, i) => {
    const wp = { lat: ll.lat, lng: ll.lng, surface };
    if (i < lls.length - 1) wp.shape = true;
    return wp;
  });
}

export function lastShown(taken) {
  if (!taken.length) return taken;
  return [...taken.slice(0, -1), withoutShape(taken[taken.length - 1])];
}

// The recommended way: { index, reason }, or null when there are no ways.
export function recommend(lengths, climbs) {
  if (!lengths.length) return null;
  const firstMin = (xs) => xs.reduce((best, x, i) => (x < xs[best] ? i : best), 0);
  const shortest = firstMin(lengths);
  const flattest = firstMin(climbs);
  if (shortest === flattest) return { index: shortest, reason: 'shortest and flattest' };
  const base = Math.max(lengths[shortest], 1);
  const score = (i) => lengths[i] / base + (climbs[i] + 10) / (climbs[flattest] + 10);
  let index = 0;
  for (let i = 1; i < lengths.length; i++) if (score(i) < score(index)) index = i;
  const reason = index === shortest ? 'shortest' : index === flattest ? 'flattest' : 'best balance of distance and climbing';
  return { index, reason };
}

export const NO_HEIGHT = -9999;

// The points at which a way's climb is sampled: every step metres, then its last point.
export function climbSamples(coords, cum) {
  const total = cum.length ? cum[cum.length - 1] : 0;
  const step = Math.max(30, total / 80);
  const out = [];
  for (let d = 0; d < total; d += step) out.push(pointAlong(coords, cum, d));
  out.push(coords[coords.length - 1]);
  return out;
}

export function climbOfHeights(heights) {
  let up = 0;
  for (let i = 1; i < heights.length; i++) {
    const a = heights[i - 1];
    const b = heights[i];
    if (a === NO_HEIGHT || b === NO_HEIGHT) continue;
    if (b > a) up += b - a;
  }
  return up;
}

export function wayLengths(ways) {
  return ways.map((w) => lineLength(w));
}
