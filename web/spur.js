// Spur fix: a control point that makes the route ride out to it and straight back
// moves back along the leg into it to just before the doubling begins.
import { cumulativeDistances, haversine, pointAlong } from './geo.js';

export const COINCIDENT_MAX_M = 10;
export const SPUR_MAX_M = 75;
export const FIX_BUFFER_M = 10;
export const SPUR_MAX_ANGLE = 70;

const RAD = Math.PI / 180;

function bearing(a, b) {
  const pa = a[1] * RAD;
  const pb = b[1] * RAD;
  const dl = (b[0] - a[0]) * RAD;
  const y = Math.sin(dl) * Math.cos(pb);
  const x = Math.cos(pa) * Math.sin(pb) - Math.sin(pa) * Math.cos(pb) * Math.cos(dl);
  return (Math.atan2(y, x) / RAD + 360) % 360;
}

export function spurFix(into, out) {
  if (!into || !out || into.length < 2 || out.length < 2) return null;
  const back = into.slice().reverse();
  const cumIn = cumulativeDistances(into);
  const cumBack = cumulativeDistances(back);
  const cumOut = cumulativeDistances(out);
  const lenIn = cumIn[cumIn.length - 1];
  const reach = Math.min(lenIn, cumOut[cumOut.length - 1]);
  const at = back[0];

  let overlap = null;
  let i = 1;
  let j = 1;
  let first = true;
  let last = 0;
  // Steps: every distinct vertex distance of either leg, ascending.
  while (i < cumBack.length || j < cumOut.length) {
    const ci = i < cumBack.length ? cumBack[i] : Infinity;
    const cj = j < cumOut.length ? cumOut[j] : Infinity;
    const d = Math.min(ci, cj);
    if (ci === d) i++;
    if (cj === d) j++;
    if (!(d > last)) continue;
    last = d;
    if (d >= reach) return null;
    const a = pointAlong(back, cumBack, d);
    const b = pointAlong(out, cumOut, d);
    if (first) {
      first = false;
      let diff = Math.abs(bearing(at, a) - bearing(at, b)) % 360;
      if (diff > 180) diff = 360 - diff;
      if (diff > SPUR_MAX_ANGLE) return null;
    }
    if (haversine(a, b) > COINCIDENT_MAX_M) break;
    if (d > SPUR_MAX_M) return null;
    overlap = d;
  }
  if (overlap === null) return null;
  const start = lenIn - overlap;
  const target = start - FIX_BUFFER_M > 0 ? start - FIX_BUFFER_M : start;
  if (!(target > 0)) return null;
  const p = pointAlong(into, cumIn, target);
  return { lng: p[0], lat: p[1] };
}
