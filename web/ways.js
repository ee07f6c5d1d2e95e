// Alternatives mode: the router's candidate ways to a new point, the pick bar, and the way
// buttons with their climbs and recommendation (shared with the selection bar).
import { state, ui, routeOf, commit, withRoute } from './state.js';
import { fetchAlternatives, fetchElevations } from './rwgps.js';
import { cumulativeDistances } from './geo.js';
import { distance, height } from './units.js';
import { ALT_COLORS } from './palette.js';
import { cantRoute } from './toasts.js';
import { recommend, climbSamples, climbOfHeights, wayLengths } from './edits.js';
import { clearSelection } from './selection.js';

const LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';

// A way's climb in metres, once per coordinate list for the life of the page (failures stay too).
const wayClimbs = new WeakMap();

export function climbOf(coords) {
  let p = wayClimbs.get(coords);
  if (!p) {
    const samples = climbSamples(coords, cumulativeDistances(coords));
    p = fetchElevations(samples).then(climbOfHeights);
    p.catch(() => {});
    wayClimbs.set(coords, p);
  }
  return p;
}

export function altColor(i) {
  return ALT_COLORS[i % ALT_COLORS.length];
}

export function wayFeatures(ways) {
  return {
    type: 'FeatureCollection',
    features: ways.map((coords, i) => ({
      type: 'Feature',
      properties: { i, color: altColor(i) },
      geometry: { type: 'LineString', coordinates: coords },
    })),
  };
}

export function showWays(ways) {
  ui.map?.getSource('alternatives')?.setData(wayFeatures(ways));
}

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text != null) e.textContent = text;
  return e;
}

// One button per way: letter, length, climb and the recommendation star once every climb is in.
export function wayButtons(ways, onPick, title) {
  const lengths = wayLengths(ways);
  const buttons = ways.map((_, i) => {
    const b = el('button', 'alt');
    b.type = 'button';
    b.style.borderColor = altColor(i);
    b.title = title;
    b.append(el('b', null, LETTERS[i] ?? String(i + 1)), ' ', el('span', 'alt-length', distance(lengths[i])),
      el('span', 'alt-climb', '↑ …'), el('span', 'alt-star', ''));
    b.addEventListener('click', (e) => { e.stopPropagation(); onPick(i); });
    return b;
  });
  Promise.all(ways.map((w) => climbOf(w))).then((climbs) => {
    buttons.forEach((b, i) => { b.querySelector('.alt-climb').textContent = `↑ ${height(climbs[i])}`; });
    const best = recommend(lengths, climbs);
    if (!best) return;
    const b = buttons[best.index];
    b.querySelector('.alt-star').textContent = '★';
    b.title = `Recommended: ${best.reason}. ${title}`;
  }, () => {
    for (const b of buttons) b.querySelector('.alt-climb').textContent = '';
  });
  return buttons;
}

// --- the pick bar ---

let proposal = 0;

function setStatus(text) {
  const s = document.getElementById('status');
  if (!s) return () => {};
  const before = s.textContent;
  s.textContent = text;
  return () => { if (s.textContent === text) s.textContent = before; };
}

export function hasPending() {
  return !!state.pending;
}

// Drops a pending pick; the candidate-way layer goes back to the stretch alternatives.
export function cancelPending() {
  if (!state.pending) return false;
  state.pending = null;
  const bar = document.getElementById('pick-bar');
  if (bar) bar.hidden = true;
  document.getElementById('pick-options')?.replaceChildren();
  showWays(state.alternatives || []);
  return true;
}

function lastPoint(route) {
  return route?.waypoints[route.waypoints.length - 1];
}

function commitWay(routeId, from, at, coords) {
  const route = routeOf(routeId);
  if (!route || lastPoint(route) !== from) return false;
  commit({ routes: withRoute(routeId, { waypoints: [...route.waypoints, { ...at, leg: coords }] }) });
  return true;
}

export async function proposeWays(route, at) {
  const from = lastPoint(route);
  const mine = ++proposal;
  const restore = setStatus('Finding ways…');
  let ways;
  try {
    ways = await fetchAlternatives(from, at, state.surface, 3);
  } catch {
    ways = [];
  }
  restore();
  if (mine !== proposal) return;
  if (!ways.length) { cantRoute(); return; }
  if (lastPoint(routeOf(route.id)) !== from) return;
  if (ways.length === 1) {
    cancelPending();
    commitWay(route.id, from, at, ways[0]);
    return;
  }
  clearSelection();
  state.pending = { routeId: route.id, at, ways, from };
  showWays(ways);
  document.getElementById('pick-options')?.replaceChildren(...wayButtons(ways, pickWay, 'Use this way to the new point'));
  const bar = document.getElementById('pick-bar');
  if (bar) bar.hidden = false;
}

export function pickWay(i) {
  const p = state.pending;
  if (!p) return;
  cancelPending();
  if (!p.ways[i]) return;
  commitWay(p.routeId, p.from, p.at, p.ways[i]);
}

export function installPickBar() {
  document.getElementById('pick-cancel')?.addEventListener('click', () => cancelPending());
}
