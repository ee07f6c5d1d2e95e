// Pure helpers of the map presentation: distance dots, rainbow gradient, swoop curve.
import { pointAlong } from './geo.js';
import { distanceUnit } from './units.js';

const empty = () => ({ type: 'FeatureCollection', features: [] });

// Dots at every whole step along the line, never at the start or the very end.
export function distanceMarkers(geometry, unit = distanceUnit()) {
  const out = empty();
  const cum = geometry?.cum;
  const coords = geometry?.coords;
  if (!cum?.length || !coords?.length) return out;
  // Rounded so that 25.0 units measured in metres is not 25.000000000001.
  const length = Math.round((cum[cum.length - 1] / unit) * 1e6) / 1e6;
  const step = length <= 25 ? 1 : length <= 120 ? 5 : 10;
  for (let n = step; n < length; n += step) {
    const p = pointAlong(coords, cum, n * unit);
    out.features.push({
      type: 'Feature',
      properties: { label: String(n) },
      geometry: { type: 'Point', coordinates: [p[0], p[1]] },
    });
  }
  return out;
}

export const RAINBOW_STOPS = 41;

// The hue circle repeats every quarter of the route; shift turns it.
export function rainbowGradient(shift = 0) {
  const expr = ['interpolate', ['linear'], ['line-progress']];
  for (let i = 0; i < RAINBOW_STOPS; i++) {
    const hue = (((36 * i + shift) % 360) + 360) % 360;
    expr.push(i / (RAINBOW_STOPS - 1), `hsl(${hue}, 95%, 55%)`);
  }
  return expr;
}

export const SWOOP_PITCH = 60;
export const SWOOP_TURN = 20;
export const SWOOP_MS = 1300;
export const ELEVATION_EASE_MS = 300;
export const ELEVATION_SETTLE_MS = 1500;

// 0 at the start, overshoots to about 1.19 near t = 0.52, settles at 1.
export function swoopCurve(t) {
  const u = t - 1;
  return 1 + 3.5 * u * u * u + 2.5 * u * u;
}

// One frame of the swoop: the camera at time `elapsed`, given the start pitch and bearing.
export function swoopCamera(p0, b0, elapsed) {
  const t = Math.min(1, Math.max(0, elapsed / SWOOP_MS));
  return {
    t,
    pitch: p0 + (SWOOP_PITCH - p0) * swoopCurve(t),
    bearing: b0 + Math.sin(Math.PI * t) * SWOOP_TURN,
  };
}

// Frame-rate independent easing of the camera height toward the ground.
export function easeHeight(h, ground, dtMs) {
  return h + (ground - h) * (1 - Math.exp(-dtMs / ELEVATION_EASE_MS));
}

export function swoopGoesOn(t, h, ground, elapsed) {
  return t < 1 || (Math.abs(h - ground) > 1 && elapsed < SWOOP_MS + ELEVATION_SETTLE_MS);
}
