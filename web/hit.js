// Hit tests on rendered map features: every "what is under or near the pointer" goes through here.
import { ui } from './state.js';

// The layers that exist yet: before map-ready there are none, and asking for a missing layer
// would make the map raise an error on every pointer move.
function present(map, layers) {
  return layers.filter((id) => map.getLayer(id));
}

// Every rendered feature of the layers inside ±pad px of the screen point, topmost first.
export function hitsAt(point, layers, pad = 4) {
  const map = ui.map;
  if (!map || !point) return [];
  const ids = present(map, layers);
  if (!ids.length) return [];
  const box = pad > 0
    ? [[point.x - pad, point.y - pad], [point.x + pad, point.y + pad]]
    : [point.x, point.y];
  return map.queryRenderedFeatures(box, { layers: ids });
}

// The topmost feature's properties (or the whole feature when `whole`), or null.
export function hitAt(point, layers, pad = 4, whole = false) {
  const f = hitsAt(point, layers, pad)[0];
  if (!f) return null;
  return whole ? f : f.properties;
}

export const LINE_LAYERS = ['route', 'route-rainbow'];
export const CONTROL_LAYERS = ['ends', 'waypoints'];

export const REACH = {
  marker: 0,
  highlight: 6,
  way: 4,
  control: 6,
  line: 4,
  cut: 8,
  eraser: 14,
  snap: 16,
};

// A control point of the active route: a `waypoints` feature (only the active route has them)
// or an `ends` feature with the active id. { idx, start } or null.
export function activeControlAt(point, activeId) {
  if (activeId == null) return null;
  for (const f of hitsAt(point, CONTROL_LAYERS, REACH.control)) {
    const p = f.properties;
    if (f.layer.id === 'waypoints') return { idx: p.idx, start: false };
    if (p.id === activeId) return { idx: p.idx, start: p.end === 'start' };
  }
  return null;
}

// The first route end within reach that belongs to another route than `activeId`.
export function otherEndAt(point, activeId, pad = REACH.control) {
  for (const f of hitsAt(point, ['ends'], pad)) {
    if (f.properties.id !== activeId) return { id: f.properties.id, end: f.properties.end, idx: f.properties.idx };
  }
  return null;
}

// The first route line within reach, optionally skipping one route. Its id, or null.
export function lineAt(point, pad = REACH.line, skipId = null) {
  for (const f of hitsAt(point, LINE_LAYERS, pad)) {
    if (f.properties.id !== skipId) return f.properties.id;
  }
  return null;
}

export function activeLineAt(point, activeId) {
  if (activeId == null) return false;
  return hitsAt(point, LINE_LAYERS, REACH.line).some((f) => f.properties.id === activeId);
}

export function wayAt(point) {
  const p = hitAt(point, ['alternatives'], REACH.way);
  return p && Number.isInteger(p.i) ? p.i : null;
}
