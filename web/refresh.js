// The one redraw: the draft, the buttons, every route's geometry, the map sources, the
// panels and the elevation profile, all from the Document at the cursor.
import { state, ui, doc, keepDraft } from './state.js';
import { computeGeometry, surfaceSlices } from './legs.js';
import { distance, setMetric } from './units.js';
import { ROUTE_COLORS, RAINBOW, casingFor, solid } from './palette.js';
import { renderMarkers } from './markers.js';
import { renderRoutesPane } from './routesPane.js';
import { renderStops } from './stops.js';
import { clearSelection } from './selection.js';
import { celebrate } from './fx.js';
import { distanceMarkers } from './mapmath.js';

let generation = 0;
// The profile key of the last redraw that landed: the active id and its line.
let lastProfile = null;

// The next redraw sends the active line to the profile whatever it is (units change).
export function forgetProfile() {
  lastProfile = null;
}

export function setUnits(units) {
  setMetric(units === 'metric');
  forgetProfile();
  return refresh();
}

// One module's fault must not stop the redraw of everything else.
function safely(fn, ...args) {
  try {
    return fn(...args);
  } catch (err) {
    console.error(err);
    return undefined;
  }
}

function el(id) {
  return globalThis.document?.getElementById?.(id) ?? null;
}

function setDisabled(id, on) {
  const e = el(id);
  if (e) e.disabled = !!on;
}

function setText(id, text) {
  const e = el(id);
  if (e) e.textContent = text;
}

function setSource(id, data) {
  const src = ui.map?.getSource?.(id);
  if (src && typeof src.setData === 'function') safely(() => src.setData(data));
}

// Geometry of a route whose legs all routed never changes: the cache keeps fulfilled
// legs for good, and unchanged routes are the same objects from Document to Document.
// Kept for the routes of the last landed redraw only, so the history holds no geometry.
let landed = new Map();
const slicesOf = new WeakMap();

function geometryOf(route) {
  return landed.get(route) ?? computeGeometry(route);
}

function slices(geo) {
  let s = slicesOf.get(geo);
  if (!s) {
    s = surfaceSlices(geo.coords);
    slicesOf.set(geo, s);
  }
  return s;
}

const ll = (c) => [c[0], c[1]];
const collection = (features) => ({ type: 'FeatureCollection', features });
const lineFeature = (coordinates, properties) => ({ type: 'Feature', properties, geometry: { type: 'LineString', coordinates } });
const pointFeature = (c, properties) => ({ type: 'Feature', properties, geometry: { type: 'Point', coordinates: ll(c) } });

export function routeSources(routes, geometry, activeId) {
  const route = [];
  const rainbow = [];
  const surfaces = [];
  const ends = [];
  const waypoints = [];
  for (const r of routes) {
    const g = geometry.get(r.id);
    if (!g) continue;
    const active = r.id === activeId;
    const n = r.waypoints.length;
    if (n >= 2) {
      route.push(lineFeature(g.coords, { id: r.id, color: r.color, casing: casingFor(r.color), active }));
      if (r.color === RAINBOW) rainbow.push(lineFeature(g.coords, { id: r.id, active }));
    }
    for (const s of slices(g)) surfaces.push(lineFeature(s.coords, { group: s.group, active }));
    if (g.coords.length) ends.push(pointFeature(g.coords[0], { id: r.id, end: 'start', idx: 0, active }));
    if (n >= 2) ends.push(pointFeature(g.coords[g.coords.length - 1], { id: r.id, end: 'end', idx: n - 1, active }));
    if (active) {
      for (let i = 1; i < n - 1; i++) {
        if (r.waypoints[i].shape) continue;
        const c = g.coords[g.legEnds[i]];
        if (c) waypoints.push(pointFeature(c, { color: solid(r.color), idx: i }));
      }
    }
  }
  return {
    route: collection(route),
    'route-rainbow': collection(rainbow),
    surfaces: collection(surfaces),
    ends: collection(ends),
    waypoints: collection(waypoints),
  };
}

function sameLine(a, b) {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const p = a[i];
    const q = b[i];
    if (p === q) continue;
    if (p.length !== q.length) return false;
    for (let k = 0; k < p.length; k++) if (p[k] !== q[k]) return false;
  }
  return true;
}

const EMPTY_LINE = Object.freeze([]);

// Settles once this redraw is done, or once its routing finished and a newer one had
// started; resolves to whether its result landed.
export async function refresh() {
  const gen = ++generation;
  const d = doc();
  const routes = d.routes;
  if (!routes.some((r) => r.id === state.activeId)) {
    state.activeId = routes.length ? routes[routes.length - 1].id : null;
  }
  keepDraft();

  const drawn = routes.some((r) => r.waypoints.length >= 2);
  const empty = routes.length === 0 && d.markers.length === 0;
  setDisabled('undo', state.cursor <= 0);
  setDisabled('redo', state.cursor >= state.history.length - 1);
  setDisabled('clear-route', !drawn);
  setDisabled('clear-cut', !drawn);
  setDisabled('clear-all', empty);
  setDisabled('clear-erase', empty);
  setDisabled('clear', empty);

  safely(renderMarkers);
  safely(renderRoutesPane);
  setText('status', drawn ? 'Routing…' : '');

  const geos = await Promise.all(routes.map(geometryOf));
  if (gen !== generation) return false;

  const geometry = new Map();
  const keep = new Map();
  routes.forEach((r, i) => {
    geometry.set(r.id, geos[i]);
    if (geos[i].failed === 0) keep.set(r, geos[i]);
  });
  landed = keep;
  state.geometry = geometry;
  safely(celebrate, state);

  const activeId = state.activeId;
  if (ui.map) {
    const sources = routeSources(routes, geometry, activeId);
    for (const id of Object.keys(sources)) setSource(id, sources[id]);
  }
  safely(renderStops);

  const active = routes.find((r) => r.id === activeId) ?? null;
  const geo = active ? geometry.get(active.id) : null;
  const line = geo && geo.coords.length >= 2 ? geo.coords : EMPTY_LINE;
  if (ui.strip) safely(() => ui.strip.setColor(active ? active.color : ROUTE_COLORS[0]));
  setText('distance', distance(line.length >= 2 ? geo.cum[geo.cum.length - 1] : 0));
  setDisabled('save', line.length < 2);
  const failed = geo ? geo.failed : 0;
  setText('status', failed ? `${failed} leg${failed > 1 ? 's' : ''} couldn't snap to roads` : '');
  if (ui.map) setSource('distance', safely(distanceMarkers, geo ?? null) ?? collection([]));

  safely(renderRoutesPane);
  safely(renderMarkers);

  if (!lastProfile || lastProfile.id !== activeId || !sameLine(lastProfile.line, line)) {
    lastProfile = { id: activeId, line };
    safely(clearSelection);
    if (ui.strip) safely(() => ui.strip.update(line));
  }
  return true;
}
