// Pure helpers of the elevation profile: sampling, heights, grades, surface runs, layout maths.
import { surfaceGroup } from './geo.js';

export const GRADE_WINDOW_M = 60;
export const MIN_STEP_M = 20;
export const MAX_STEPS = 300;
export const MIN_SPAN_M = 30;
export const UNKNOWN = -9999;
// Chart paddings: the pointer maps through the same left edge and width.
export const CHART_PAD = { left: 52, right: 12, top: 12, bottom: 8 };
export const MINI_PAD = { left: 0, right: 0, top: 2, bottom: 2 };

export function sampleStep(total) {
  return Math.max(MIN_STEP_M, total / MAX_STEPS);
}

// Points at 0, step, 2·step … while under total, then the line's last coordinate.
// One forward pass over the line, so long imported lines cost O(coords + samples). The step
// count cap keeps total/300 · 300 rounding below total from adding a 302nd sample.
export function sampleLine(coords, cum) {
  const total = cum[cum.length - 1];
  const step = sampleStep(total);
  const points = [];
  const dists = [];
  let hi = 0;
  for (let k = 0; k < MAX_STEPS && k * step < total; k++) {
    const d = k * step;
    if (d <= 0) {
      points.push(coords[0]);
    } else {
      while (cum[hi] < d) hi++;
      const lo = hi - 1;
      const span = cum[hi] - cum[lo];
      const t = span > 0 ? (d - cum[lo]) / span : 1;
      const a = coords[lo];
      const b = coords[hi];
      points.push([a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t]);
    }
    dists.push(d);
  }
  points.push(coords[coords.length - 1]);
  dists.push(total);
  return { points, dists, total };
}

function known(e) {
  return typeof e === 'number' && Number.isFinite(e) && e !== UNKNOWN;
}

// Unknown heights take the height before them; leading unknowns take the first known one
// (not 0, which would invent a climb as high as the start).
export function fillHeights(raw) {
  const first = raw.find(known);
  let prev = first === undefined ? 0 : first;
  return raw.map((e) => (known(e) ? (prev = e) : prev));
}

export function climbOf(eles) {
  let up = 0;
  let down = 0;
  for (let i = 1; i < eles.length; i++) {
    const diff = eles[i] - eles[i - 1];
    if (diff > 0) up += diff;
    else down -= diff;
  }
  return { up, down };
}

export function heightRange(eles) {
  let min = Infinity;
  let max = -Infinity;
  for (const e of eles) {
    if (e < min) min = e;
    if (e > max) max = e;
  }
  return { min, max };
}

function firstAtOrBeyond(dists, d) {
  let lo = 0;
  let hi = dists.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (dists[mid] < d) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Height d metres along, from the samples { dists, eles }.
export function eleAt(profile, d) {
  const { dists, eles } = profile;
  const i = firstAtOrBeyond(dists, d);
  if (i >= dists.length) return eles[eles.length - 1];
  if (i === 0) return eles[0];
  const span = dists[i] - dists[i - 1];
  const t = span > 0 ? (d - dists[i - 1]) / span : 1;
  return eles[i - 1] + (eles[i] - eles[i - 1]) * t;
}

// Percent grade over a window of GRADE_WINDOW_M centred on d, cut at the line's ends.
export function gradeAt(profile, d) {
  const half = Math.min(GRADE_WINDOW_M / 2, profile.total / 2);
  const from = Math.max(0, d - half);
  const to = Math.min(profile.total, d + half);
  if (!(to > from)) return 0;
  return ((eleAt(profile, to) - eleAt(profile, from)) / (to - from)) * 100;
}

export function gradeText(g) {
  const t = g.toFixed(1);
  return t === '-0.0' ? '0.0' : t;
}

// Metres along under a pointer x (page pixels), for a chart whose box starts at left and is width wide.
export function alongAtX(x, left, width, total) {
  const inner = width - CHART_PAD.left - CHART_PAD.right;
  const f = inner > 0 ? (x - left - CHART_PAD.left) / inner : 0;
  return Math.min(1, Math.max(0, f)) * total;
}

// Unpaved and unknown stretches of a line: each run of one surface group reaches back to the
// coordinate before its first one; paved runs and runs of no length are left out.
export function surfaceRuns(coords, cum) {
  const runs = [];
  let start = 0;
  let group = null;
  const close = (end) => {
    if (group !== null && group !== 'paved') {
      const from = start > 0 ? cum[start - 1] : 0;
      const to = cum[end];
      if (to > from) runs.push({ from, to, group });
    }
  };
  for (let i = 0; i < coords.length; i++) {
    const g = surfaceGroup(coords[i][2]);
    if (g !== group) {
      close(i - 1);
      group = g;
      start = i;
    }
  }
  if (coords.length) close(coords.length - 1);
  return runs;
}

// A picked stretch, ordered, or null when it is under 1 % of the line.
export function keptStretch(a, b, total) {
  const from = Math.min(a, b);
  const to = Math.max(a, b);
  if (!(total > 0) || to - from < total * 0.01) return null;
  return { from, to };
}

export function rainbowStops(alpha) {
  const stops = [];
  for (let i = 0; i <= 10; i++) stops.push([i / 10, `hsla(${36 * i}, 95%, 55%, ${alpha})`]);
  return stops;
}
