// Drawing modes, side tools, the surface preference and the map's click dispatcher.
import { state, ui, doc, commit, withRoute, routeOf, activeRoute, activate, newRoute, point } from './state.js';
import { savedText, rememberText, saved, remember } from './store.js';
import { routable, leg } from './legs.js';
import { spurFix } from './spur.js';
import { cantRoute } from './toasts.js';
import { markerAt, openDetails, placeMarker } from './markers.js';
import { showHighlight } from './stops.js';
import { decideClick, isSideTool, checkedMode, DRAWING_MODES } from './dispatch.js';
import { hitAt, activeControlAt, otherEndAt, lineAt, wayAt, REACH } from './hit.js';
import { proposeWays, pickWay, cancelPending, installPickBar } from './ways.js';
import { cutAt, dynamiteAt, bombAt, joinClicked, applyAlternative } from './selection.js';
import { installDrags, takeSwallowedClick } from './drags.js';
import { hideBrush } from './eraser.js';

export { SIDE_TOOLS } from './dispatch.js';
export const MODE_ICONS = { direct: 'target', alternatives: 'alternatives', scribble: 'pencil', hand: 'hand' };
export const TOOL_CURSORS = {
  direct: ['target', 12, 12],
  alternatives: ['alternatives', 12, 22],
  scribble: ['pencil', 2, 21],
  hand: ['hand', 12, 12],
  stamp: ['stamp', 12, 21],
  cut: ['split', 12, 12],
  dynamite: ['dynamite', 12, 12],
  bomb: ['bomb', 12, 12],
};
export const SURFACES = ['any', 'paved', 'unpaved'];
export const SURFACE_KEY = 'surface';
const CLEAR_BUTTON_OF = { erase: 'clear-erase', cut: 'clear-cut', dynamite: 'clear-route', bomb: 'clear-all' };

// The icon images come with the pixel art; until then a cursor falls back to the tool's plain one.
let iconUrl = () => null;
export function useIcons(fn) {
  iconUrl = fn;
  applyCursor();
}

// The ride game, when one runs, takes every click.
let ride = { isOn: () => document.body.classList.contains('riding'), dare: () => {} };
export function useRide(game) {
  ride = game;
}
export function riding() {
  return !!ride.isOn();
}

const $ = (id) => document.getElementById(id);
const all = (sel) => Array.from(document.querySelectorAll(sel));

export function currentMode() {
  if (state.tool === 'click') return state.routeMode;
  if (isSideTool(state.tool)) return state.lastMode;
  return state.tool;
}

function cursorKey() {
  return state.tool === 'click' ? state.routeMode : state.tool;
}

function applyCursor() {
  const box = $('map');
  if (!box) return;
  const entry = TOOL_CURSORS[cursorKey()];
  const url = entry && iconUrl(entry[0]);
  if (url) {
    box.classList.add('tool-cursor');
    box.style.setProperty('--tool-cursor', `image-set(url("${url}") 2x) ${entry[1]} ${entry[2]}, auto`);
  } else {
    box.classList.remove('tool-cursor');
    box.style.removeProperty('--tool-cursor');
  }
}

function applyPanning() {
  const map = ui.map;
  if (!map) return;
  const off = (state.tool === 'scribble' || state.tool === 'erase') && !state.shiftHand;
  if (off) map.dragPan.disable();
  else map.dragPan.enable();
}

function applyHandClass() {
  $('map')?.classList.toggle('hand', state.tool === 'hand' || state.shiftHand);
}

export function setTool(tool) {
  state.tool = tool;
  if (!isSideTool(tool)) {
    state.lastMode = tool === 'click' ? state.routeMode : tool;
    try { remember('mode', state.lastMode); } catch { /* storage full: the mode is not kept */ }
  }
  for (const b of all('[data-tool]')) b.classList.toggle('active', b.dataset.tool === tool);
  const box = $('map');
  if (box) {
    box.classList.toggle('scribble', tool === 'scribble');
    box.classList.toggle('stamping', tool === 'stamp');
    box.classList.toggle('erasing', tool === 'erase');
  }
  const palette = $('stamp-palette');
  if (palette) palette.hidden = tool !== 'stamp';
  const markers = $('markers');
  if (markers) markers.hidden = tool !== 'stamp';
  if (tool !== 'erase') hideBrush();
  applyCursor();
  let anyClear = false;
  for (const [t, id] of Object.entries(CLEAR_BUTTON_OF)) {
    const on = t === tool;
    anyClear ||= on;
    $(id)?.classList.toggle('active', on);
  }
  $('clear')?.classList.toggle('active', anyClear);
  applyPanning();
  applyHandClass();
  const side = isSideTool(tool);
  const mode = currentMode();
  const current = $('route-mode-current');
  if (current) {
    current.dataset.icon = MODE_ICONS[mode] || 'target';
    const img = current.querySelector('img');
    const url = iconUrl(current.dataset.icon);
    if (img && url) img.src = url;
    current.classList.toggle('active', !side);
  }
  for (const b of all('[data-mode]')) b.classList.toggle('active', !side && b.dataset.mode === mode);
}

export function setMode(mode) {
  if (mode === 'direct' || mode === 'alternatives') {
    state.routeMode = mode;
    try { rememberText('routeMode', mode); } catch { /* not kept */ }
    setTool('click');
  } else {
    setTool(mode);
  }
  if (mode !== 'alternatives') cancelPending();
}

export function backToLastMode() {
  setMode(state.lastMode);
}

export function toggleTool(tool) {
  if (isSideTool(tool) && state.tool === tool) backToLastMode();
  else setTool(tool);
}

export function setSurface(surface) {
  if (!SURFACES.includes(surface)) surface = 'any';
  state.surface = surface;
  try { rememberText(SURFACE_KEY, surface); } catch { /* not kept */ }
  const button = document.querySelector(`[data-surface="${surface}"]`);
  const current = $('surface-current');
  if (button && current) {
    const src = button.querySelector('img')?.getAttribute('src');
    const img = current.querySelector('img');
    if (img && src) img.setAttribute('src', src);
    current.title = `${button.title} (hover to change)`;
  }
  for (const b of all('[data-surface]')) b.classList.toggle('active', b.dataset.surface === surface);
}

export function cancelPick() {
  return cancelPending();
}

export function setShiftHand(on) {
  state.shiftHand = !!on;
  applyHandClass();
  applyPanning();
}

// Stored preferences, checked: anything unknown gives the default.
export function storedSurface() {
  const s = savedText(SURFACE_KEY, null);
  return SURFACES.includes(s) ? s : 'any';
}
export function storedRouteMode() {
  return savedText('routeMode', null) === 'direct' ? 'direct' : 'alternatives';
}

function chooseIn(flyout) {
  if (!flyout) return;
  flyout.classList.add('chosen');
}

export function installToolbarTools() {
  for (const f of all('.flyout')) {
    if (f.dataset.chosenWired) continue;
    f.dataset.chosenWired = '1';
    f.addEventListener('mouseleave', () => f.classList.remove('chosen'));
  }
  $('route-mode-current')?.addEventListener('click', () => setMode(state.lastMode));
  for (const b of all('[data-mode]')) {
    b.addEventListener('click', () => {
      setMode(b.dataset.mode);
      chooseIn(b.closest('.flyout'));
    });
  }
  for (const b of all('[data-surface]')) {
    b.addEventListener('click', () => {
      setSurface(b.dataset.surface);
      chooseIn(b.closest('.flyout'));
    });
  }
  for (const b of all('[data-tool]')) b.addEventListener('click', () => toggleTool(b.dataset.tool));
  installPickBar();
  state.routeMode = storedRouteMode();
  setSurface(storedSurface());
  setMode(checkedMode(saved('mode', 'alternatives')));
}

// --- Direct mode ---

// Adds run one after another per route, so fast clicks land in the order they were made.
const addQueues = new Map();

export function addIfRoutable(route, at) {
  const id = route.id;
  const prior = addQueues.get(id) || Promise.resolve();
  const mine = prior.then(() => addNow(id, at)).catch((err) => console.error(err));
  addQueues.set(id, mine);
  mine.then(() => { if (addQueues.get(id) === mine) addQueues.delete(id); });
  return mine;
}

function lastOf(route) {
  return route.waypoints[route.waypoints.length - 1];
}

async function addNow(id, at) {
  for (;;) {
    const route = routeOf(id);
    if (!route) return;
    const from = lastOf(route);
    if (!from) {
      commit({ routes: withRoute(id, { waypoints: [at] }) });
      return;
    }
    if (!await routable([from, at])) { cantRoute(); return; }
    let moved = null;
    if (route.waypoints.length >= 2 && !from.leg) moved = await spurMove(route.waypoints[route.waypoints.length - 2], from, at);
    const now = routeOf(id);
    if (!now) return;
    // Something else changed the end meanwhile (an undo, a drag): add again from the new end.
    if (lastOf(now) !== from) continue;
    const wps = now.waypoints;
    const next = moved ? [...wps.slice(0, -1), moved, at] : [...wps, at];
    commit({ routes: withRoute(id, { waypoints: next }) });
    return;
  }
}

async function spurMove(prev, from, at) {
  let into;
  let out;
  try {
    [into, out] = await Promise.all([leg(prev, from), leg(from, at)]);
  } catch {
    return null;
  }
  const spot = spurFix(into, out);
  if (!spot) return null;
  const moved = { ...from, lng: spot.lng, lat: spot.lat };
  return await routable([prev, moved, at]) ? moved : null;
}

// --- the click dispatcher ---

function clickContext(e) {
  const active = activeRoute();
  return {
    riding: riding(),
    shift: !!e.originalEvent?.shiftKey || state.shiftHand,
    tool: state.tool,
    routeMode: state.routeMode,
    hasActive: !!active,
    activePoints: active ? active.waypoints.length : 0,
  };
}

export function clickHits(pt) {
  const activeId = activeRoute()?.id ?? null;
  return (name) => {
    switch (name) {
      case 'marker': return markerAt(pt) ?? null;
      case 'highlight': return hitAt(pt, ['highlights'], REACH.highlight, true);
      case 'way': return wayAt(pt);
      case 'control': return activeControlAt(pt, activeId);
      case 'otherEnd': return otherEndAt(pt, activeId);
      case 'otherLine': return lineAt(pt, REACH.line, activeId);
      default: return null;
    }
  };
}

export function onMapClick(e) {
  if (takeSwallowedClick()) return;
  const pt = e.point;
  const action = decideClick(clickContext(e), clickHits(pt));
  const ll = { lat: e.lngLat.lat, lng: e.lngLat.lng };
  switch (action.do) {
    case 'dare': ride.dare([ll.lng, ll.lat]); break;
    case 'openMarker': openDetails(action.id); break;
    case 'highlight': showHighlight(action.feature); break;
    case 'way':
      if (state.pending) pickWay(action.i);
      else applyAlternative(action.i);
      break;
    case 'cut': cutAt(e); break;
    case 'dynamite': dynamiteAt(e); break;
    case 'bomb': bombAt(); break;
    case 'stamp': placeMarker(point(ll)); break;
    case 'join': joinClicked(action.id); break;
    case 'activate': if (routeOf(action.id)) activate(action.id); break;
    case 'newRoute': {
      const route = newRoute([point(ll)]);
      state.activeId = route.id;
      commit({ routes: [...doc().routes, route] });
      break;
    }
    case 'propose': proposeWays(activeRoute(), point(ll)); break;
    case 'add': addIfRoutable(activeRoute(), point(ll)); break;
    default: break;
  }
}

export function installTools(map) {
  map.doubleClickZoom?.disable();
  map.on('click', onMapClick);
  installDrags(map);
  setTool(state.tool);
}

export { DRAWING_MODES };

// Points a button's pixel icon at another icon.
export function setButtonIcon(button, name) {
  if (!button || !name) return;
  button.dataset.icon = name;
  const url = iconUrl(name);
  const img = button.querySelector('img');
  if (img && url) img.src = url;
}
