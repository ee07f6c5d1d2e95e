// The eraser: rubbing over a route takes out that stretch, and the markers under the brush.
import { state, ui, doc, commit, routeOf } from './state.js';
import { nearestAlong, sliceAlong } from './geo.js';
import { cheer } from './toasts.js';
import { scritch, poof } from './sfx.js';
import { hitAt, hitsAt, LINE_LAYERS, REACH } from './hit.js';
import { editSelection } from './selection.js';

export const ERASER_RADIUS = 14;
const ERASE_MIN_M = 5;
const RUB_SOUND_GAP_MS = 70;
// Moves shorter than this add nothing the previous rub did not already take.
const RUB_MIN_PX = 2;

let erasing = null;

const emptyLine = () => ({ type: 'Feature', properties: {}, geometry: { type: 'LineString', coordinates: [] } });

function setSource(id, data) {
  ui.map?.getSource(id)?.setData(data);
}

export function moveBrush(e) {
  const brush = document.getElementById('eraser-brush');
  if (!brush) return;
  if (state.tool !== 'erase') { brush.hidden = true; return; }
  const oe = e.originalEvent;
  brush.hidden = false;
  brush.style.left = `${oe.clientX - ERASER_RADIUS}px`;
  brush.style.top = `${oe.clientY - ERASER_RADIUS}px`;
}

export function hideBrush() {
  const brush = document.getElementById('eraser-brush');
  if (brush) brush.hidden = true;
}

export function startErase(e) {
  erasing = { routeId: null, from: Infinity, to: -Infinity, markers: new Set(), trail: [], scritchAt: -Infinity, last: null };
  rub(e, true);
}

export function rub(e, force = false) {
  const g = erasing;
  if (!g) return;
  const pt = e.point;
  if (!force && g.last && Math.hypot(pt.x - g.last.x, pt.y - g.last.y) < RUB_MIN_PX) return;
  g.last = { x: pt.x, y: pt.y };
  const now = performance.now();
  if (now - g.scritchAt > RUB_SOUND_GAP_MS) {
    scritch();
    g.scritchAt = now;
  }
  g.trail.push([e.lngLat.lng, e.lngLat.lat]);
  setSource('erase-trail', {
    type: 'Feature',
    properties: {},
    geometry: g.trail.length === 1
      ? { type: 'Point', coordinates: g.trail[0] }
      : { type: 'LineString', coordinates: g.trail },
  });
  const m = hitAt(pt, ['markers'], REACH.eraser);
  if (m && m.id != null) g.markers.add(m.id);
  const f = hitsAt(pt, LINE_LAYERS, REACH.eraser)[0];
  if (!f) return;
  const id = f.properties.id;
  if (g.routeId !== null && id !== g.routeId) return;
  const route = routeOf(id);
  const geo = route && state.geometry.get(id);
  if (!geo || geo.coords.length < 2) return;
  g.routeId = id;
  const { along } = nearestAlong(geo.coords, geo.cum, [e.lngLat.lng, e.lngLat.lat]);
  g.from = Math.min(g.from, along);
  g.to = Math.max(g.to, along);
  setSource('erase-preview', { ...emptyLine(), geometry: { type: 'LineString', coordinates: sliceAlong(geo.coords, geo.cum, g.from, g.to) } });
}

// Ends the stroke; true when it changed something.
export function endErase() {
  const g = erasing;
  erasing = null;
  setSource('erase-preview', emptyLine());
  setSource('erase-trail', emptyLine());
  if (!g) return false;
  const long = g.routeId !== null && g.to - g.from > ERASE_MIN_M && !!routeOf(g.routeId);
  if (!long && !g.markers.size) return false;
  poof();
  cheer('Poof!');
  if (long) {
    state.activeId = g.routeId;
    state.selection = { from: g.from, to: g.to };
    if (editSelection('split', null, g.markers)) return true;
    state.selection = null;
  }
  if (!g.markers.size) return false;
  commit({ markers: doc().markers.filter((m) => !g.markers.has(m.id)) });
  return true;
}
