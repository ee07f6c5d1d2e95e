// Geometry on [lng, lat] lines (an optional third element is the point's surface code).
export const R = 6371008.8;
const RAD = Math.PI / 180;

export function haversine(a, b) {
  const pa = a[1] * RAD;
  const pb = b[1] * RAD;
  const dp = pb - pa;
  const dl = (b[0] - a[0]) * RAD;
  const s1 = Math.sin(dp / 2);
  const s2 = Math.sin(dl / 2);
  const h = s1 * s1 + Math.cos(pa) * Math.cos(pb) * s2 * s2;
  return 2 * R * Math.asin(Math.min(1, Math.sqrt(h)));
}

export function lineLength(coords) {
  let total = 0;
  for (let i = 1; i < coords.length; i++) total += haversine(coords[i - 1], coords[i]);
  return total;
}

// sin and asin of the small angles between neighbouring points, by their series (exact
// to double precision below 1e-3 rad); other angles go to Math.
function sinSmall(y) {
  if (Math.abs(y) >= 1e-3) return Math.sin(y);
  const q = y * y;
  return y * (1 - (q / 6) * (1 - (q / 20) * (1 - q / 42)));
}

function asinSmall(x) {
  if (x >= 1e-3) return Math.asin(Math.min(1, x));
  const q = x * x;
  return x * (1 + (q / 6) * (1 + ((q * 9) / 20) * (1 + (q * 25) / 42)));
}

// haversine between neighbours, each point's cosine computed once
export function cumulativeDistances(coords) {
  const n = coords.length;
  const cum = new Array(n);
  if (n === 0) return cum;
  cum[0] = 0;
  let lng = coords[0][0] * RAD;
  let lat = coords[0][1] * RAD;
  let cosLat = Math.cos(lat);
  let total = 0;
  for (let i = 1; i < n; i++) {
    const c = coords[i];
    const lngB = c[0] * RAD;
    const latB = c[1] * RAD;
    const cosB = Math.cos(latB);
    const s1 = sinSmall((latB - lat) / 2);
    const s2 = sinSmall((lngB - lng) / 2);
    total += 2 * R * asinSmall(Math.sqrt(s1 * s1 + cosLat * cosB * s2 * s2));
    cum[i] = total;
    lng = lngB;
    lat = latB;
    cosLat = cosB;
  }
  return cum;
}

// First index whose cum is at least d, or cum.length when there is none.
function firstAtLeast(cum, d, from = 0) {
  let lo = from;
  let hi = cum.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (cum[mid] < d) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export function pointAlong(coords, cum, d) {
  const n = coords.length;
  if (n === 0) return null;
  if (!(d > 0)) return coords[0].slice();
  const hi = firstAtLeast(cum, d);
  if (hi >= n) return coords[n - 1].slice();
  if (hi === 0) return coords[0].slice();
  const lo = hi - 1;
  const t = (d - cum[lo]) / (cum[hi] - cum[lo]);
  const a = coords[lo];
  const b = coords[hi];
  return [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t];
}

export function sliceAlong(coords, cum, from, to) {
  const out = [pointAlong(coords, cum, from)];
  if (to > from) {
    for (let i = firstAtLeast(cum, from); i < coords.length && cum[i] < to; i++) {
      if (cum[i] > from) out.push(coords[i]);
    }
  }
  out.push(pointAlong(coords, cum, to));
  return out;
}

// p is [lng, lat] or { lng, lat }.
export function nearestAlong(coords, cum, p) {
  const n = coords.length;
  if (n < 2) return { along: 0, off: Infinity };
  const plng = Array.isArray(p) ? p[0] : p.lng;
  const plat = Array.isArray(p) ? p[1] : p.lat;
  const kx = Math.cos(plat * RAD) * 111320;
  const ky = 110540;
  let best = Infinity;
  let bestAlong = 0;
  let ax = (coords[0][0] - plng) * kx;
  let ay = (coords[0][1] - plat) * ky;
  for (let i = 1; i < n; i++) {
    const bx = (coords[i][0] - plng) * kx;
    const by = (coords[i][1] - plat) * ky;
    const dx = bx - ax;
    const dy = by - ay;
    const len2 = dx * dx + dy * dy;
    let t = len2 > 0 ? -(ax * dx + ay * dy) / len2 : 0;
    if (t < 0) t = 0;
    else if (t > 1) t = 1;
    const qx = ax + dx * t;
    const qy = ay + dy * t;
    const off2 = qx * qx + qy * qy;
    if (off2 < best) {
      best = off2;
      bestAlong = cum[i - 1] + (cum[i] - cum[i - 1]) * t;
    }
    ax = bx;
    ay = by;
  }
  return { along: bestAlong, off: Math.sqrt(best) };
}

// Douglas–Peucker on screen points { x, y }. A range whose ends coincide (a closed
// stroke) measures from the shared point, so a loop keeps its shape.
export function simplify(pts, tolerance) {
  const n = pts.length;
  if (n < 3) return pts.slice();
  const keep = new Uint8Array(n);
  keep[0] = 1;
  keep[n - 1] = 1;
  const work = [0, n - 1];
  while (work.length) {
    const e = work.pop();
    const s = work.pop();
    if (e - s < 2) continue;
    const ps = pts[s];
    const dx = pts[e].x - ps.x;
    const dy = pts[e].y - ps.y;
    const len = Math.hypot(dx, dy);
    let far = -1;
    let farD = -1;
    for (let i = s + 1; i < e; i++) {
      const p = pts[i];
      const dist = len > 0
        ? Math.abs(dy * (p.x - ps.x) - dx * (p.y - ps.y)) / len
        : Math.hypot(p.x - ps.x, p.y - ps.y);
      if (dist > farD) {
        farD = dist;
        far = i;
      }
    }
    if (farD > tolerance) {
      keep[far] = 1;
      work.push(s, far, far, e);
    }
  }
  const out = [];
  for (let i = 0; i < n; i++) if (keep[i]) out.push(pts[i]);
  return out;
}

// RWGPS surface codes: up to 8 paved, 49–70 unpaved, anything else unknown.
export function surfaceGroup(code) {
  if (code === undefined || code === null) return 'paved';
  if (typeof code !== 'number' || Number.isNaN(code)) return 'unknown';
  if (code <= 8) return 'paved';
  if (code >= 49 && code <= 70) return 'unpaved';
  return 'unknown';
}
