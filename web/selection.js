// Stretch selection and its tools, cut, joins, new routes and the clears.
import { state, ui, doc, commit, withRoute, routeOf, activeRoute, activeGeometry, newRoute } from './state.js';
import { remember } from './store.js';
import { fetchAlternatives } from './rwgps.js';
import { pointAlong, sliceAlong, nearestAlong } from './geo.js';
import { distance } from './units.js';
import { casingFor } from './palette.js';
import { say, cheer } from './toasts.js';
import { thwock, sigh, snip, kaboom, bigBoom } from './sfx.js';
import { zipJoin, ironOut, sparks, springApart, playClear } from './fx.js';
import { attachment, waypointColor } from './markers.js';
import { stretchEdit, joinedRoutes } from './edits.js';
import { lineAt, REACH } from './hit.js';
import { wayButtons, showWays, cancelPending } from './ways.js';
import { toggleTool, backToLastMode, setButtonIcon } from './tools.js';

export const CUT_END_M = 10;
const IRON_DELAY_MS = 350;
export const CLEAR_ICONS = { erase: 'eraser', cut: 'split', route: 'dynamite', all: 'bomb' };
export const CLEAR_TOOLS = { erase: 'erase', cut: 'cut', route: 'dynamite', all: 'bomb' };
export const CLEAR_BUTTONS = { 'clear-erase': 'erase', 'clear-cut': 'cut', 'clear-route': 'route', 'clear-all': 'all' };

const $ = (id) => document.getElementById(id);
const EMPTY_LINE = { type: 'Feature', properties: {}, geometry: { type: 'LineString', coordinates: [] } };

export function checkedClearAction(value) {
  return Object.hasOwn(CLEAR_TOOLS, value) ? value : 'erase';
}

export function hasSelection() {
  return !!state.selection;
}

// A route's geometry, only when it still describes that route's current points.
function geometryOf(route) {
  const geo = route && state.geometry.get(route.id);
  if (!geo || geo.coords.length < 2 || geo.wpAlong.length !== route.waypoints.length) return null;
  return geo;
}

function counts() {
  return !!(state.selection && activeGeometry());
}

export function renderSelection() {
  const geo = activeGeometry();
  const sel = state.selection;
  const on = !!(sel && geo);
  const map = ui.map;
  const line = on && geo.coords.length >= 2
    ? { ...EMPTY_LINE, geometry: { type: 'LineString', coordinates: sliceAlong(geo.coords, geo.cum, sel.from, sel.to) } }
    : EMPTY_LINE;
  map?.getSource('selection')?.setData(line);
  // A pending pick owns the candidate-way layer until it ends.
  if (!state.pending) showWays(state.alternatives);
  const bar = $('selection-actions');
  if (bar) bar.hidden = !on;
  if (!on) return;
  $('selection-length').textContent = `${distance(sel.to - sel.from)} selected`;
  $('alt-options').replaceChildren(...wayButtons(state.alternatives, (i) => applyAlternative(i),
    'Use this way through the selected stretch'));
}

// The profile's select callback: a new stretch, or null.
export function onStripSelect(stretch) {
  if (stretch) cancelPending();
  state.selection = stretch ? { from: Math.min(stretch.from, stretch.to), to: Math.max(stretch.from, stretch.to) } : null;
  state.alternatives = [];
  renderSelection();
}

export function clearSelection() {
  state.selection = null;
  state.alternatives = [];
  ui.strip?.setSelection(null);
  renderSelection();
}

export async function showAlternatives() {
  const geo = activeGeometry();
  const sel = state.selection;
  if (!geo || !sel) return;
  const at = (d) => { const p = pointAlong(geo.coords, geo.cum, d); return { lat: p[1], lng: p[0] }; };
  $('selection-length').textContent = 'Finding other ways…';
  let ways;
  try {
    ways = await fetchAlternatives(at(sel.from), at(sel.to), state.surface, 3);
  } catch {
    ways = [];
  }
  // Ways for a stretch that is no longer selected would land between the wrong ends.
  if (state.selection !== sel) return;
  state.alternatives = ways;
  renderSelection();
  if (!ways.length && counts()) $('selection-length').textContent = 'No other ways found';
}

export function applyAlternative(i) {
  const coords = state.alternatives[i];
  if (coords && state.selection) editSelection('alternative', coords);
}

// The stretch edits: one commit; false when there is nothing to edit.
export function editSelection(action, altCoords = null, dropMarkers = null) {
  const route = activeRoute();
  const geo = geometryOf(route);
  const sel = state.selection;
  if (!route || !geo || !sel) return false;
  const { waypoints, split } = stretchEdit(route.waypoints, geo, sel, action, { altCoords, surface: state.surface });
  if (action === 'reroute') {
    sigh();
    cheer('Ahh, smooth');
    const ends = [pointAlong(geo.coords, geo.cum, sel.from), pointAlong(geo.coords, geo.cum, sel.to)];
    const id = route.id;
    setTimeout(() => ironOut(ui.map, () => ironLine(id, ends)), IRON_DELAY_MS);
  }
  clearSelection();
  let routes = withRoute(route.id, { waypoints });
  if (split) routes = [...routes, newRoute(split)];
  const changes = { routes };
  if (dropMarkers && dropMarkers.size) changes.markers = doc().markers.filter((m) => !dropMarkers.has(m.id));
  commit(changes);
  return true;
}

function ironLine(id, ends) {
  const geo = state.geometry.get(id);
  if (!geo || geo.coords.length < 2) return null;
  const [a, b] = ends.map((p) => nearestAlong(geo.coords, geo.cum, p).along);
  return sliceAlong(geo.coords, geo.cum, Math.min(a, b), Math.max(a, b));
}

export function splitSelection() {
  const route = activeRoute();
  const geo = geometryOf(route);
  const sel = state.selection;
  const line = geo && sel ? sliceAlong(geo.coords, geo.cum, sel.from, sel.to) : null;
  snip();
  cheer('Snip!');
  const color = route?.color;
  if (!editSelection('split')) return;
  if (line) springApart(ui.map, line, color, casingFor(color));
}

function clickLngLat(e) {
  return [e.lngLat.lng, e.lngLat.lat];
}

export function cutAt(e) {
  const id = lineAt(e.point, REACH.cut);
  if (id == null) return;
  const route = routeOf(id);
  const geo = geometryOf(route);
  if (!geo) return;
  const { along } = nearestAlong(geo.coords, geo.cum, clickLngLat(e));
  const total = geo.cum[geo.cum.length - 1];
  if (along < CUT_END_M || along > total - CUT_END_M) {
    say('Cut somewhere along the route, not at its ends');
    return;
  }
  state.activeId = id;
  state.selection = { from: along, to: along };
  snip();
  cheer('Snip!');
  const at = pointAlong(geo.coords, geo.cum, along);
  sparks(ui.map, [at[0], at[1]], ['#fff', '#c9ccd1', '#1b1420']);
  editSelection('split');
}

// Joins the clicked route's start onto the end of the active route.
export function joinClicked(id) {
  const a = activeRoute();
  const b = routeOf(id);
  if (!a || !b || a === b || !a.waypoints.length || !b.waypoints.length) return;
  const end = a.waypoints[a.waypoints.length - 1];
  const start = b.waypoints[0];
  thwock();
  cheer('Joined!');
  zipJoin(ui.map, [end.lng, end.lat], [start.lng, start.lat], [start.lng, start.lat]);
  commit({ routes: joinedRoutes(doc().routes, a.id, b.id) });
}

export function startNewRoute() {
  const route = newRoute([]);
  state.activeId = route.id;
  commit({ routes: [...doc().routes, route] });
}

// Plays the clear animation over what goes, then removes exactly that in one commit.
export function clearAway(routes, markers) {
  const gone = new Set(routes.map((r) => r.id));
  const goneMarkers = new Set(markers.map((m) => m.id));
  const lines = [];
  for (const r of routes) {
    const geo = state.geometry.get(r.id);
    if (geo && geo.coords.length >= 2) lines.push({ coords: geo.coords, color: r.color, casing: casingFor(r.color) });
  }
  playClear(ui.map, lines, markers.map((m) => ({ lngLat: [m.lng, m.lat], color: waypointColor(m.kind) })));
  const d = doc();
  commit({
    routes: d.routes.filter((r) => !gone.has(r.id)),
    markers: d.markers.filter((m) => !goneMarkers.has(m.id)),
  });
}

export function dynamiteAt(e) {
  const id = lineAt(e.point, REACH.cut);
  const route = id == null ? null : routeOf(id);
  if (!route) {
    if (id == null) say('Click a route to blow it up');
    return;
  }
  kaboom();
  cheer('KABOOM!');
  const attached = doc().markers.filter((m) => attachment(m, state.geometry)?.routeId === id);
  clearAway([route], attached);
  if (!doc().routes.length) backToLastMode();
}

export function bombAt() {
  const d = doc();
  bigBoom();
  cheer('BOOM! All clear');
  clearAway(d.routes, d.markers);
  backToLastMode();
}

export function runClear(action) {
  action = checkedClearAction(action);
  state.clearAction = action;
  try { remember('clearAction', action); } catch { /* not kept */ }
  setButtonIcon($('clear'), CLEAR_ICONS[action]);
  toggleTool(CLEAR_TOOLS[action]);
}

export function repeatClear() {
  runClear(state.clearAction);
}

export function installSelectionBar() {
  $('sel-reroute')?.addEventListener('click', () => editSelection('reroute'));
  $('sel-split')?.addEventListener('click', () => splitSelection());
  $('sel-alternatives')?.addEventListener('click', () => showAlternatives());
  $('sel-clear')?.addEventListener('click', () => clearSelection());
  $('clear')?.addEventListener('click', () => repeatClear());
  for (const [id, action] of Object.entries(CLEAR_BUTTONS)) {
    const b = $(id);
    b?.addEventListener('click', (e) => {
      e.stopPropagation();
      runClear(action);
      b.closest('.flyout')?.classList.add('chosen');
    });
  }
  $('new-route')?.addEventListener('click', () => startNewRoute());
  state.clearAction = checkedClearAction(state.clearAction);
  setButtonIcon($('clear'), CLEAR_ICONS[state.clearAction]);
}
