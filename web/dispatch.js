// What one map click or press does. Pure: the caller passes the page's situation and a
// `hit(name)` lookup that asks the map lazily, so a click costs only the queries it needs.
//
// hit names and what they give:
//   marker     the id of the marker under the point itself, or null
//   highlight  the Highlight feature within 6 px, or null
//   way        the index of the candidate way within 4 px, or null
//   control    the active route's control point within 6 px: { start } (true for its first point), or null
//   otherEnd   an end within 6 px of a route other than the active one: { id, end: 'start'|'end' }, or null
//   otherLine  the id of a route line within 4 px other than the active one, or null
//   activeLine true when the active route's line lies within 4 px
//   anyControl true when any route end or control point lies within 6 px

export const SIDE_TOOLS = ['stamp', 'erase', 'cut', 'dynamite', 'bomb'];
export const DRAWING_MODES = ['direct', 'alternatives', 'scribble', 'hand'];
export const TOOLS = ['click', 'scribble', 'hand', ...SIDE_TOOLS];

export function isSideTool(tool) {
  return SIDE_TOOLS.includes(tool);
}

// ctx: { riding, shift, tool, routeMode, hasActive, activePoints }
export function decideClick(ctx, hit) {
  if (ctx.riding) return { do: 'dare' };
  if (ctx.shift || ctx.tool === 'hand') return { do: 'none' };
  const marker = hit('marker');
  if (marker != null) return { do: 'openMarker', id: marker };
  if (ctx.tool !== 'scribble') {
    const feature = hit('highlight');
    if (feature) return { do: 'highlight', feature };
  }
  const way = hit('way');
  if (way != null) return { do: 'way', i: way };
  if (ctx.tool === 'cut' || ctx.tool === 'dynamite' || ctx.tool === 'bomb') return { do: ctx.tool };
  const control = hit('control');
  if (control && !control.start) return { do: 'none' };
  if (ctx.tool === 'stamp') return { do: 'stamp' };
  if (ctx.tool !== 'click') return { do: 'none' };
  const end = hit('otherEnd');
  if (end) {
    if (end.end === 'start' && ctx.hasActive && ctx.activePoints > 0) return { do: 'join', id: end.id };
    return { do: 'activate', id: end.id };
  }
  const line = hit('otherLine');
  if (line != null) return { do: 'activate', id: line };
  if (!ctx.hasActive) return { do: 'newRoute' };
  if (ctx.activePoints > 0 && ctx.routeMode === 'alternatives') return { do: 'propose' };
  return { do: 'add' };
}

// ctx: { button, shiftHand, tool, riding }
export function decidePress(ctx, hit) {
  if (ctx.button !== 0 || ctx.shiftHand || ctx.tool === 'hand' || ctx.riding) return null;
  if (ctx.tool !== 'scribble') {
    const marker = hit('marker');
    if (marker != null) return { do: 'markerDrag', id: marker };
  }
  if (ctx.tool === 'click' || ctx.tool === 'scribble') {
    const control = hit('control');
    if (control) return { do: 'pointDrag', idx: control.idx };
  }
  if (ctx.tool === 'erase') return { do: 'erase' };
  if (ctx.tool === 'scribble') return { do: 'scribble' };
  if (ctx.tool === 'click' && hit('activeLine') && !hit('anyControl')) return { do: 'lineDrag' };
  return null;
}

// The canvas cursor of its own while no gesture runs: 'grab' over what a press would grab, else ''.
export function hoverCursor(ctx, hit) {
  if (ctx.shiftHand || ctx.tool === 'hand' || ctx.riding) return '';
  if (ctx.tool !== 'scribble' && hit('marker') != null) return 'grab';
  if ((ctx.tool === 'click' || ctx.tool === 'scribble') && hit('control')) return 'grab';
  if (ctx.tool === 'click' && hit('activeLine')) return 'grab';
  return '';
}

// A stored drawing mode, checked: anything unknown gives the fallback.
export function checkedMode(value, fallback = 'alternatives') {
  return DRAWING_MODES.includes(value) ? value : fallback;
}
