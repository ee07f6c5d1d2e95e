// The Pencil: a scribbled stroke becomes points that snap to roads.
import { state, ui, doc, commit, withRoute, routeOf, activeRoute, newRoute } from './state.js';
import { routable, leg } from './legs.js';
import { cantRoute, cheer } from './toasts.js';
import { thwock } from './sfx.js';
import { zipJoin } from './fx.js';
import { hitAt, REACH } from './hit.js';
import { simplifyStroke, strokePoints, reachable, lastShown, pruneSpurs, joinedRoutes } from './edits.js';

let stroke = null;

function draw(lls) {
  ui.map?.getSource('scribble')?.setData({
    type: 'Feature',
    properties: {},
    geometry: { type: 'LineString', coordinates: lls.length >= 2 ? lls.map((p) => [p.lng, p.lat]) : [] },
  });
}

export function startScribble(e) {
  stroke = { pts: [], lls: [] };
  extendScribble(e);
}

export function extendScribble(e) {
  if (!stroke) return;
  stroke.pts.push({ x: e.point.x, y: e.point.y, k: stroke.pts.length });
  stroke.lls.push({ lat: e.lngLat.lat, lng: e.lngLat.lng });
  draw(stroke.lls);
}

function setStatus(text) {
  const s = document.getElementById('status');
  if (s) s.textContent = text;
}

export async function endScribble() {
  const s = stroke;
  stroke = null;
  draw([]);
  if (!s) return;
  const kept = simplifyStroke(s.pts);
  if (kept.length < 2) return;
  const first = kept[0];
  const last = kept[kept.length - 1];
  const startHit = hitAt(first, ['ends'], REACH.snap);
  const endHit = hitAt(last, ['ends'], REACH.snap);
  let targetId = startHit && startHit.end === 'end' && routeOf(startHit.id) ? startHit.id : activeRoute()?.id ?? null;
  const target = targetId == null ? null : routeOf(targetId);
  const base = target ? target.waypoints : [];
  const points = strokePoints(kept.map((p) => s.lls[p.k]), state.surface);

  setStatus('Snapping to roads…');
  let taken = await reachable(base[base.length - 1], points, routable);
  if (!taken.length || (!base.length && taken.length < 2)) {
    setStatus('');
    cantRoute();
    return;
  }
  taken = lastShown(taken);
  const list = await pruneSpurs([...base, ...taken], leg);

  // An edit that landed while the router answered wins; the stroke is dropped.
  if (target && routeOf(target.id)?.waypoints !== base) { setStatus(''); return; }
  let routes;
  if (target) {
    routes = withRoute(target.id, { waypoints: list });
  } else {
    const made = newRoute(list);
    targetId = made.id;
    routes = [...doc().routes, made];
  }
  const joinWith = endHit && endHit.end === 'start' && endHit.id !== targetId ? routes.find((r) => r.id === endHit.id) : null;
  if (joinWith && joinWith.waypoints.length) {
    const end = list[list.length - 1];
    const start = joinWith.waypoints[0];
    thwock();
    cheer('Joined!');
    zipJoin(ui.map, [end.lng, end.lat], [start.lng, start.lat], [start.lng, start.lat]);
    routes = joinedRoutes(routes, targetId, joinWith.id);
  }
  state.activeId = targetId;
  commit({ routes });
}
