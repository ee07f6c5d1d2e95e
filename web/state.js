// The page's one state: the undo history of Documents, its cursor, the active route,
// the leg cache and the derived geometry; the id and name counters; the stored draft,
// resume record and camera.
import { ROUTE_COLORS } from './palette.js';
import { saved, savedText, remember, rememberText, forget } from './store.js';
import { refresh } from './refresh.js';
import { uhOh, yeah } from './sfx.js';
import { wobble } from './fx.js';
import { cheer } from './toasts.js';

export const RESUME_STEPS = 50;
export const SURFACES = Object.freeze(['any', 'paved', 'unpaved']);
export const DEFAULT_VIEW = Object.freeze({ center: Object.freeze([-122.6587, 45.5122]), zoom: 12, bearing: 0, pitch: 0 });

export const emptyDoc = Object.freeze({ routes: Object.freeze([]), markers: Object.freeze([]) });

// Handles app.js fills once they exist: the map and the elevation strip.
export const ui = { map: null, strip: null };

export const state = {
  history: [emptyDoc],
  cursor: 0,
  activeId: null,
  legs: new Map(),
  geometry: new Map(),
  nextId: 1,
  routesMade: 0,
  view: DEFAULT_VIEW,
  tool: 'click',
  surface: 'any',
  routeMode: 'alternatives',
  lastMode: 'alternatives',
  pending: null,
  stampKind: 'poi:coffee',
  recentKinds: [],
  selectedId: null,
  selection: null,
  alternatives: [],
  clearAction: 'erase',
  shiftHand: false,
};

// What the tour set aside while it plays ({ history, cursor, activeId, nextId,
// routesMade, camera }), else null.
let touringRecord = null;
export function touring() {
  return touringRecord;
}
export function setTouring(record) {
  touringRecord = record ?? null;
}

export function doc() {
  return state.history[state.cursor];
}

export function commit(changes) {
  const next = { ...doc(), ...changes };
  state.history.length = state.cursor + 1;
  state.history.push(next);
  state.cursor = state.history.length - 1;
  return refresh();
}

// Sound, fun toast and wobble of an undo or redo; none of them may stop the step.
function cue(sound, toast, text, direction) {
  for (const run of [() => sound(), () => toast(text), () => wobble(ui.map, direction)]) {
    try {
      run();
    } catch (err) {
      console.error(err);
    }
  }
}

export function undo() {
  if (state.cursor <= 0) return Promise.resolve();
  cue(uhOh, cheer, 'Uh-oh!', 'back');
  state.cursor--;
  return refresh();
}

export function redo() {
  if (state.cursor >= state.history.length - 1) return Promise.resolve();
  cue(yeah, cheer, 'Yeah!', 'forward');
  state.cursor++;
  return refresh();
}

// A new routes array with one route's fields replaced; the caller commits it.
export function withRoute(id, changes) {
  return doc().routes.map((r) => (r.id === id ? { ...r, ...changes } : r));
}

export function updateMarker(id, changes) {
  return commit({ markers: doc().markers.map((m) => (m.id === id ? { ...m, ...changes } : m)) });
}

export function routeOf(id) {
  return doc().routes.find((r) => r.id === id) ?? null;
}

export function activeRoute() {
  return state.activeId === null ? null : routeOf(state.activeId);
}

export function activeGeometry() {
  return state.activeId === null ? null : state.geometry.get(state.activeId) ?? null;
}

export function activate(id) {
  if (id === state.activeId) return Promise.resolve();
  state.activeId = id;
  return refresh();
}

// The next id of a route or marker; ids are never given twice in a run.
export function takeId() {
  return state.nextId++;
}

export function newRoute(waypoints = []) {
  state.routesMade++;
  return {
    id: takeId(),
    name: `Route ${state.routesMade}`,
    color: ROUTE_COLORS[(state.routesMade - 1) % ROUTE_COLORS.length],
    waypoints,
  };
}

function lngLat(ll) {
  return Array.isArray(ll) ? { lng: ll[0], lat: ll[1] } : { lng: ll.lng, lat: ll.lat };
}

export function point(ll) {
  const { lng, lat } = lngLat(ll);
  return { lat, lng, surface: state.surface };
}

export function shapePoint(ll) {
  return { ...point(ll), shape: true };
}

// ---- counters ----

const ROUTE_NAME = /^Route (\d+)$/;

export function countersOf(history) {
  let maxId = 0;
  let made = 0;
  for (const d of history) {
    for (const r of d.routes) {
      if (r.id > maxId) maxId = r.id;
      const m = ROUTE_NAME.exec(r.name);
      if (m && Number(m[1]) > made) made = Number(m[1]);
    }
    for (const mk of d.markers) if (mk.id > maxId) maxId = mk.id;
  }
  return { nextId: maxId + 1, routesMade: made };
}

// ---- draft ----

// Each route's JSON text is kept per route object, for the routes of the last draft only:
// unchanged routes are shared between Documents, so a redraw writes out only what changed.
let routeJson = new Map();
let lastDraft = null;

export function docText(d, cache = null) {
  const next = cache ?? new Map();
  let t = '{"routes":[';
  for (let i = 0; i < d.routes.length; i++) {
    const r = d.routes[i];
    let rt = next.get(r) ?? routeJson.get(r);
    if (rt === undefined) rt = JSON.stringify(r);
    next.set(r, rt);
    t += (i ? ',' : '') + rt;
  }
  t += '],"markers":' + JSON.stringify(d.markers);
  for (const k of Object.keys(d)) {
    if (k !== 'routes' && k !== 'markers' && d[k] !== undefined) t += `,${JSON.stringify(k)}:${JSON.stringify(d[k])}`;
  }
  return t + '}';
}

export function keepDraft() {
  if (touringRecord) return;
  const d = doc();
  if (d !== lastDraft) {
    try {
      const cache = new Map();
      rememberText('draft', docText(d, cache));
      routeJson = cache;
      lastDraft = d;
    } catch {
      // storage full: the draft stored before stays
    }
  }
  try {
    remember('draftActive', state.activeId);
  } catch {
    // as above
  }
}

export function keepCamera(camera) {
  const c = camera?.center;
  const center = Array.isArray(c) ? [c[0], c[1]] : c && typeof c === 'object' ? [c.lng, c.lat] : c;
  try {
    remember('view', { ...camera, center });
    return true;
  } catch {
    return false;
  }
}

export function resumeWindow(history, cursor) {
  const start = Math.max(0, Math.min(cursor, history.length - RESUME_STEPS));
  return { history: history.slice(start, start + RESUME_STEPS), cursor: cursor - start };
}

export function keepForUpdate() {
  const src = touringRecord
    ? { history: touringRecord.history, cursor: touringRecord.cursor, camera: touringRecord.camera }
    : { history: state.history, cursor: state.cursor, camera: null };
  try {
    const rec = resumeWindow(src.history, src.cursor);
    const cache = new Map();
    rememberText('resume', `{"history":[${rec.history.map((d) => docText(d, cache)).join(',')}],"cursor":${rec.cursor}}`);
  } catch {
    // the draft alone comes back at the next start
  }
  if (src.camera) keepCamera(src.camera);
}

// ---- stored values, checked on read ----

const finite = Number.isFinite;
const isId = (v) => Number.isInteger(v);

function isCoord(c) {
  return Array.isArray(c) && (c.length === 2 || c.length === 3) && c.every(finite);
}

function isWaypoint(w) {
  if (!w || typeof w !== 'object' || !finite(w.lat) || !finite(w.lng)) return false;
  if (w.leg === undefined) return true;
  return Array.isArray(w.leg) && w.leg.length >= 2 && w.leg.every(isCoord);
}

export function isDocument(d) {
  if (!d || typeof d !== 'object' || !Array.isArray(d.routes) || !Array.isArray(d.markers)) return false;
  for (const r of d.routes) {
    if (!r || typeof r !== 'object' || !isId(r.id) || !Array.isArray(r.waypoints)) return false;
    if (!r.waypoints.every(isWaypoint)) return false;
  }
  for (const m of d.markers) {
    if (!m || typeof m !== 'object' || !isId(m.id) || !finite(m.lat) || !finite(m.lng)) return false;
  }
  return true;
}

function isCamera(v) {
  return v && typeof v === 'object' && isCoord(v.center) && v.center.length === 2
    && finite(v.zoom) && finite(v.bearing ?? 0) && finite(v.pitch ?? 0);
}

function readDraft() {
  const text = savedText('draft', null);
  if (text === null) return emptyDoc;
  let d;
  try {
    d = JSON.parse(text);
  } catch {
    d = undefined;
  }
  if (d === null) return emptyDoc;
  if (isDocument(d)) return d;
  // Keep what the rider drew where nothing overwrites it unseen.
  try {
    rememberText('draftBroken', text);
  } catch {
    // nothing more to do
  }
  return emptyDoc;
}

function readResume() {
  const rec = saved('resume', null);
  forget('resume');
  if (!rec || typeof rec !== 'object' || !Array.isArray(rec.history) || !rec.history.length) return null;
  if (!Number.isInteger(rec.cursor) || rec.cursor < 0) return null;
  if (!rec.history.every(isDocument)) return null;
  return { history: rec.history, cursor: Math.min(rec.cursor, rec.history.length - 1) };
}

// The stored reads at page start, in order: camera, resume record, history, active
// route, counters, then the other stored preferences of the state.
export function startState() {
  const view = saved('view', null);
  state.view = isCamera(view)
    ? { center: [view.center[0], view.center[1]], zoom: view.zoom, bearing: view.bearing ?? 0, pitch: view.pitch ?? 0 }
    : { ...DEFAULT_VIEW, center: [...DEFAULT_VIEW.center] };

  const resume = readResume();
  const draft = readDraft();
  // A resume record counts only while nothing was drawn after it was made.
  if (resume && docText(resume.history[resume.cursor]) === docText(draft)) {
    state.history = resume.history;
    state.cursor = resume.cursor;
  } else {
    state.history = [draft];
    state.cursor = 0;
  }

  const active = saved('draftActive', null);
  state.activeId = isId(active) ? active : null;

  const counters = countersOf(state.history);
  state.nextId = counters.nextId;
  state.routesMade = counters.routesMade;

  const surface = savedText('surface', null);
  state.surface = SURFACES.includes(surface) ? surface : 'any';
  state.routeMode = savedText('routeMode', null) === 'direct' ? 'direct' : 'alternatives';
  const kinds = saved('recentKinds', []);
  state.recentKinds = Array.isArray(kinds) ? kinds.filter((k) => typeof k === 'string') : [];
  const clear = saved('clearAction', 'erase');
  state.clearAction = typeof clear === 'string' ? clear : 'erase';
  lastDraft = null;
  return state;
}
