// Routes panel (the left end of the elevation panel) and the colour picker.
import { state, doc, commit, withRoute, activate, activeRoute, routeOf } from './state.js';
import { ROUTE_PALETTE, RAINBOW } from './palette.js';
import { distance } from './units.js';

const HINT_ONE = 'Press N or + to start another route.';
const HINT_NONE = 'Click the map to start a route.';
const PICKER_GAP_PX = 8;

const $ = (id) => document.getElementById(id);

// List rows by route id, updated in place so a focused name field survives every render.
const rows = new Map();
let hint = null;

function sameColor(a, b) {
  return String(a).toLowerCase() === String(b).toLowerCase();
}

function paintSwatch(el, color) {
  const rainbow = color === RAINBOW;
  el.classList.toggle('rainbow-swatch', rainbow);
  el.style.backgroundColor = rainbow ? '' : color;
}

function rename(id, input) {
  const route = routeOf(id);
  if (!route) return;
  const name = input.value.trim();
  if (!name || name === route.name) {
    input.value = route.name;
    return;
  }
  input.value = name;
  commit({ routes: withRoute(id, { name }) });
}

function remove(id) {
  commit({ routes: doc().routes.filter((r) => r.id !== id) });
}

function makeRow(id) {
  const li = document.createElement('li');
  li.className = 'route-row';
  li.dataset.id = String(id);

  const swatch = document.createElement('button');
  swatch.type = 'button';
  swatch.className = 'swatch';
  swatch.title = 'Change color';
  swatch.setAttribute('aria-label', 'Change color');
  swatch.addEventListener('click', (e) => {
    e.stopPropagation();
    const route = routeOf(id);
    if (route) openColorPicker(route, swatch);
  });

  const input = document.createElement('input');
  input.type = 'text';
  input.className = 'route-name';
  input.spellcheck = false;
  input.setAttribute('aria-label', 'Route name');
  input.addEventListener('focus', () => activate(id));
  input.addEventListener('change', () => rename(id, input));
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') input.blur();
  });

  const where = document.createElement('span');
  where.className = 'where';

  const del = document.createElement('button');
  del.type = 'button';
  del.className = 'delete';
  del.textContent = '×';
  del.title = 'Delete route';
  del.setAttribute('aria-label', 'Delete route');
  del.addEventListener('click', () => remove(id));

  li.addEventListener('click', (e) => {
    if (e.target === li) activate(id);
  });
  li.append(swatch, input, where, del);
  return { li, swatch, input, where };
}

function renderHead(routes, active) {
  const swatch = $('active-swatch');
  const name = $('active-name');
  const badge = $('route-count');
  if (swatch) {
    swatch.hidden = !active;
    if (active) paintSwatch(swatch, active.color);
    swatch.onclick = (e) => {
      e.stopPropagation();
      const now = activeRoute();
      if (now) openColorPicker(now, swatch);
    };
  }
  if (name) {
    name.textContent = active ? active.name : 'No route';
    const rainbow = active?.color === RAINBOW;
    name.classList.toggle('rainbow-text', rainbow);
    name.style.color = active && !rainbow ? active.color : '';
  }
  if (badge) {
    const many = routes.length > 1;
    badge.textContent = many ? String(routes.length) : '';
    badge.hidden = !many;
    if (many) badge.title = `${routes.length} routes`;
    else badge.removeAttribute('title');
  }
}

function renderList(routes, active) {
  const list = $('route-list');
  if (!list) return;
  if (routes.length < 2) {
    for (const row of rows.values()) row.li.remove();
    rows.clear();
    if (!hint) {
      hint = document.createElement('li');
      hint.className = 'hint';
    }
    hint.textContent = routes.length === 1 ? HINT_ONE : HINT_NONE;
    if (hint.parentNode !== list || list.children.length !== 1) list.replaceChildren(hint);
    return;
  }
  hint?.remove();
  const ids = new Set(routes.map((r) => r.id));
  for (const [id, row] of rows) {
    if (!ids.has(id)) {
      row.li.remove();
      rows.delete(id);
    }
  }
  const geometry = state.geometry;
  let before = list.firstChild;
  for (const route of routes) {
    let row = rows.get(route.id);
    if (!row) {
      row = makeRow(route.id);
      rows.set(route.id, row);
    }
    if (row.li !== before) list.insertBefore(row.li, before);
    else before = before.nextSibling;
    row.li.classList.toggle('selected', route.id === active?.id);
    paintSwatch(row.swatch, route.color);
    if (document.activeElement !== row.input && row.input.value !== route.name) row.input.value = route.name;
    const g = geometry?.get?.(route.id);
    row.where.textContent = g ? distance(g.cum.length ? g.cum[g.cum.length - 1] : 0) : '';
  }
  while (before) {
    const next = before.nextSibling;
    if (![...rows.values()].some((r) => r.li === before)) before.remove();
    before = next;
  }
}

export function renderRoutesPane() {
  const routes = doc().routes;
  const active = activeRoute() ?? null;
  renderHead(routes, active);
  renderList(routes, active);
}

// ---- colour picker ----

let picker = null;
let anchor = null;
let pickerRoute = null;
let frame = 0;
let closeOnClick = null;
let armTimer = 0;

function place() {
  frame = 0;
  if (!picker) return;
  // Its swatch left the page (a redraw) or its route is gone (undo): nothing to place it by.
  if (!anchor.isConnected || !routeOf(pickerRoute)) {
    closeColorPicker();
    return;
  }
  const r = anchor.getBoundingClientRect();
  picker.style.left = `${r.left}px`;
  picker.style.top = `${r.top - PICKER_GAP_PX - picker.offsetHeight}px`;
  frame = requestAnimationFrame(place);
}

export function openColorPicker(route, swatch) {
  closeColorPicker();
  const el = document.createElement('div');
  el.id = 'color-picker';
  el.setAttribute('role', 'dialog');
  el.setAttribute('aria-label', 'Route color');
  const choices = [...ROUTE_PALETTE.map((p) => ({ name: p.name, color: p.color })), { name: 'Rainbow', color: RAINBOW }];
  for (const c of choices) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'color-choice';
    b.title = c.name;
    b.setAttribute('aria-label', c.name);
    b.dataset.color = c.color;
    paintSwatch(b, c.color);
    if (sameColor(c.color, route.color)) b.classList.add('current');
    b.addEventListener('click', () => {
      closeColorPicker();
      const now = routeOf(route.id);
      if (now && !sameColor(now.color, c.color)) commit({ routes: withRoute(route.id, { color: c.color }) });
    });
    el.append(b);
  }
  picker = el;
  anchor = swatch;
  pickerRoute = route.id;
  document.body.append(el);
  $('elevation')?.classList.add('holding');
  place();
  // Armed one turn later so the click that opened the picker does not close it.
  armTimer = setTimeout(() => {
    armTimer = 0;
    closeOnClick = () => closeColorPicker();
    document.addEventListener('click', closeOnClick, { once: true });
  }, 0);
}

export function closeColorPicker() {
  clearTimeout(armTimer);
  armTimer = 0;
  if (closeOnClick) document.removeEventListener('click', closeOnClick);
  closeOnClick = null;
  cancelAnimationFrame(frame);
  frame = 0;
  if (!picker) return;
  picker.remove();
  picker = null;
  anchor = null;
  pickerRoute = null;
  $('elevation')?.classList.remove('holding');
}

// The new-route button belongs to the route tools; the panel draws itself once before the first redraw.
export function installRoutesPane() {
  renderRoutesPane();
}
