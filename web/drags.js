// Presses on the map: marker, point and line drags, and the start of pencil and eraser strokes.
// One gesture runs at a time and ends with at most one commit.
import { state, ui, doc, commit, withRoute, routeOf, activeRoute, point, updateMarker } from './state.js';
import { routable } from './legs.js';
import { nearestAlong } from './geo.js';
import { cantRoute } from './toasts.js';
import { markerAt, closeDetails, select, markerFeatures } from './markers.js';
import { decidePress, hoverCursor } from './dispatch.js';
import { hitAt, activeControlAt, activeLineAt, CONTROL_LAYERS, REACH } from './hit.js';
import { pointDragList, dragGate, insertionIndex, lineDragList } from './edits.js';
import { riding } from './tools.js';
import { startScribble, extendScribble, endScribble } from './pencil.js';
import { startErase, rub, endErase, moveBrush, hideBrush } from './eraser.js';

// A press that moves no more than this is a click.
export const CLICK_PX = 3;

let gesture = null;
let swallow = false;

// True once for the click that follows a gesture that did something.
export function takeSwallowedClick() {
  const s = swallow;
  swallow = false;
  return s;
}

function swallowNextClick() {
  swallow = true;
  // The click, if the browser sends one, comes in the same task as the release.
  setTimeout(() => { swallow = false; }, 0);
}

export function gestureKind() {
  return gesture?.kind ?? null;
}

function pointSource(ll) {
  ui.map?.getSource('drag')?.setData(ll
    ? { type: 'FeatureCollection', features: [{ type: 'Feature', properties: {}, geometry: { type: 'Point', coordinates: [ll.lng, ll.lat] } }] }
    : { type: 'FeatureCollection', features: [] });
}

function setCanvasCursor(c) {
  const canvas = ui.map?.getCanvas();
  if (canvas && canvas.style.cursor !== c) canvas.style.cursor = c;
}

function pressHits(pt) {
  const activeId = activeRoute()?.id ?? null;
  return (name) => {
    switch (name) {
      case 'marker': return markerAt(pt) ?? null;
      case 'control': return activeControlAt(pt, activeId);
      case 'activeLine': return activeLineAt(pt, activeId);
      case 'anyControl': return !!hitAt(pt, CONTROL_LAYERS, REACH.control);
      default: return null;
    }
  };
}

function pressContext(e) {
  return { button: e.originalEvent.button, shiftHand: state.shiftHand, tool: state.tool, riding: riding() };
}

const ll = (e) => ({ lat: e.lngLat.lat, lng: e.lngLat.lng });

function onPress(e) {
  if (gesture) return;
  const action = decidePress(pressContext(e), pressHits(e.point));
  if (!action) return;
  const base = { start: e.point, moved: false, at: null };
  switch (action.do) {
    case 'markerDrag':
      e.preventDefault();
      closeDetails();
      select(action.id, false);
      gesture = { kind: 'marker', id: action.id, ...base };
      break;
    case 'pointDrag':
      e.preventDefault();
      gesture = { kind: 'point', idx: action.idx, routeId: state.activeId, ...base };
      break;
    case 'erase':
      e.preventDefault();
      gesture = { kind: 'erase', ...base };
      startErase(e);
      break;
    case 'scribble':
      e.preventDefault();
      gesture = { kind: 'scribble', ...base };
      startScribble(e);
      break;
    case 'lineDrag':
      e.preventDefault();
      gesture = { kind: 'line', from: ll(e), routeId: state.activeId, ...base };
      break;
    default:
      break;
  }
}

function farEnough(g, pt) {
  if (g.moved) return true;
  const dx = pt.x - g.start.x;
  const dy = pt.y - g.start.y;
  g.moved = dx * dx + dy * dy > CLICK_PX * CLICK_PX;
  return g.moved;
}

// Hover tests run at most once per frame.
let hoverPoint = null;
let hoverQueued = false;
function hover() {
  hoverQueued = false;
  if (gesture || !hoverPoint) return;
  const activeId = activeRoute()?.id ?? null;
  const c = hoverCursor({ shiftHand: state.shiftHand, tool: state.tool, riding: riding() }, (name) => {
    switch (name) {
      case 'marker': return markerAt(hoverPoint) ?? null;
      case 'control': return activeControlAt(hoverPoint, activeId);
      case 'activeLine': return activeLineAt(hoverPoint, activeId);
      default: return null;
    }
  });
  setCanvasCursor(c);
}

function onMove(e) {
  moveBrush(e);
  const g = gesture;
  if (!g) {
    hoverPoint = e.point;
    if (!hoverQueued) {
      hoverQueued = true;
      requestAnimationFrame(hover);
    }
    return;
  }
  if (g.kind === 'erase') { rub(e); return; }
  if (g.kind === 'scribble') { farEnough(g, e.point); extendScribble(e); return; }
  setCanvasCursor('grabbing');
  if (!farEnough(g, e.point)) return;
  g.at = ll(e);
  if (g.kind === 'marker') {
    const d = doc();
    const markers = d.markers.map((m) => (m.id === g.id ? { ...m, lat: g.at.lat, lng: g.at.lng } : m));
    ui.map?.getSource('markers')?.setData(markerFeatures(markers, state.selectedId, state.geometry));
  } else {
    pointSource(g.at);
  }
}

function onRelease() {
  const g = gesture;
  if (!g) return;
  gesture = null;
  setCanvasCursor('');
  let acted = g.moved;
  if (g.kind === 'marker') {
    if (g.moved && g.at) updateMarker(g.id, { lat: g.at.lat, lng: g.at.lng });
  } else if (g.kind === 'erase') {
    acted = endErase() || acted;
  } else if (g.kind === 'point') {
    endPointDrag(g);
  } else if (g.kind === 'line') {
    endLineDrag(g);
  } else if (g.kind === 'scribble') {
    endScribble();
  }
  if (acted) swallowNextClick();
}

// The route a drag started on, only while the Document still holds the same points.
function unchanged(routeId, waypoints) {
  const now = routeOf(routeId);
  return now && now.waypoints === waypoints ? now : null;
}

export async function endPointDrag(g) {
  pointSource(null);
  if (!g.moved || !g.at) return;
  const route = routeOf(g.routeId);
  if (!route || g.idx < 0 || g.idx >= route.waypoints.length) return;
  const before = route.waypoints;
  const list = pointDragList(before, g.idx, g.at, state.surface);
  if (!await routable(dragGate(list, g.idx))) { cantRoute(); return; }
  if (!unchanged(route.id, before)) return;
  commit({ routes: withRoute(route.id, { waypoints: list }) });
}

export async function endLineDrag(g) {
  pointSource(null);
  if (!g.moved || !g.at) return;
  const route = routeOf(g.routeId);
  const geo = route && state.geometry.get(route.id);
  if (!route || !geo || geo.coords.length < 2 || geo.wpAlong.length !== route.waypoints.length) return;
  const before = route.waypoints;
  const { along } = nearestAlong(geo.coords, geo.cum, [g.from.lng, g.from.lat]);
  const i = insertionIndex(geo.wpAlong, along);
  if (i >= before.length - 1) return;
  const list = lineDragList(before, i, point(g.at));
  if (!await routable(list.slice(i, i + 3))) { cantRoute(); return; }
  if (!unchanged(route.id, before)) return;
  commit({ routes: withRoute(route.id, { waypoints: list }) });
}

export function installDrags(map) {
  map.on('mousedown', onPress);
  map.on('mousemove', onMove);
  window.addEventListener('mouseup', onRelease);
  map.getCanvas().addEventListener('mouseleave', () => hideBrush());
}
