// The RWGPS web services: router and elevations (GIS host), place search, OAuth and the
// public API (web host), and the map style (vector host).
//
// Hosts. The web host is the service's public site. The GIS and vector hosts are the
// service's sub-hosts for routing/elevation and for map styles/tiles as its web planner
// uses them; they could not be checked from the build machines, so they stay plain
// settings here (the shell's network allowlist reads these same three names).
export const RWGPS_HOST = 'https://ridewithgps.com';
export const GIS_HOST = 'https://gis.ridewithgps.com';
export const VECTOR_HOST = 'https://vectortiles.ridewithgps.com';

export const GIS = GIS_HOST;
export const RWGPS = RWGPS_HOST;
export const API = `${RWGPS}/api/v1`;
export const STYLE_URL = `${VECTOR_HOST}/styles/rwgpscycle/style.json`;

export const OAUTH_REDIRECT = 'tavio://oauth';
export const HOME_GRID_DEG = 0.01;
export const LIBRARY_PAGE_SIZE = 50;
export const FACTOR = Object.freeze({ y: 1e-5, x: 1e-5, d: 1e-2, e: 1e-2, S: 1e-1, R: 1e-1, RE: 1 });

const POLL_LIMIT = 90;
const POLL_MS = 1000;

// Tests hand in their own fetch and sleep; the page uses the browser's.
const io = { fetch: null, sleep: (ms) => new Promise((r) => setTimeout(r, ms)) };
export function configure({ fetch, sleep } = {}) {
  if (fetch !== undefined) io.fetch = fetch;
  if (sleep !== undefined) io.sleep = sleep;
}

function send(url, init) {
  const f = io.fetch ?? globalThis.fetch;
  return f(url, init);
}

export function rwgpsError(message, status, extra) {
  const err = new Error(message);
  if (status !== undefined) err.status = status;
  if (extra) Object.assign(err, extra);
  return err;
}

// A rejected login, whichever call saw it.
export function isLoginRejected(err) {
  if (!err) return false;
  if (err.status === 401) return true;
  return /401|unauthor|authenticat/i.test(String(err.message ?? ''));
}

async function readJson(res) {
  if (res.status === 204) return null;
  const text = await res.text();
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// Shortest decimal text that reads back to the same number, never in exponent form.
export function numText(n) {
  const s = String(n);
  if (!/e/i.test(s)) return s;
  const neg = n < 0;
  const [mant, expText] = String(Math.abs(n)).split(/e/i);
  const exp = Number(expText);
  const [ip, fp = ''] = mant.split('.');
  let digits = ip + fp;
  let point = ip.length + exp;
  let out;
  if (point <= 0) out = `0.${'0'.repeat(-point)}${digits}`;
  else if (point >= digits.length) out = digits + '0'.repeat(point - digits.length);
  else out = `${digits.slice(0, point)}.${digits.slice(point)}`;
  return (neg ? '-' : '') + out;
}

// ---- polyline ----

// Encoded Polyline Algorithm Format, several fields per point, named by point_attributes.
export function decodePolyline(text, attrs) {
  const out = [];
  if (typeof text !== 'string' || !Array.isArray(attrs) || attrs.length === 0) return out;
  const sums = new Array(attrs.length).fill(0);
  const ix = attrs.indexOf('x');
  const iy = attrs.indexOf('y');
  const iS = attrs.indexOf('S');
  if (ix < 0 || iy < 0) return out;
  const div = attrs.map((f) => (f in FACTOR ? Math.round(1 / FACTOR[f]) : 0));
  let pos = 0;
  const len = text.length;
  while (pos < len) {
    for (let f = 0; f < attrs.length; f++) {
      let result = 0;
      let shift = 0;
      let chunk;
      do {
        if (pos >= len) break;
        chunk = text.charCodeAt(pos++) - 63;
        if (shift < 32) result |= (chunk & 0x1f) << shift; // bits past 32 are dropped
        shift += 5;
      } while (chunk >= 0x20);
      sums[f] = (sums[f] + ((result & 1) ? ~(result >> 1) : (result >> 1))) | 0;
    }
    // Dividing by the scale's reciprocal keeps decimal text clean (-126.453, not -126.45300000000002).
    const x = sums[ix] / div[ix];
    const y = sums[iy] / div[iy];
    out.push(iS >= 0 ? [x, y, Math.round(sums[iS] / div[iS])] : [x, y]);
  }
  return out;
}

export function routeCoords(route) {
  const coords = [];
  const segments = route && Array.isArray(route.segments) ? route.segments : [];
  for (const seg of segments) {
    if (!seg) continue;
    const attrs = Array.isArray(seg.point_attributes) ? seg.point_attributes : ['y', 'x'];
    for (const p of decodePolyline(seg.points, attrs)) coords.push(p);
  }
  return coords;
}

// ---- router and elevations ----

function directionsUrl(a, b, surface, alternatives) {
  const q = new URLSearchParams();
  q.set('activity', 'cycling');
  q.set('surface', surface || 'any');
  q.set('points', `${numText(a.lat)},${numText(a.lng)};${numText(b.lat)},${numText(b.lng)}`);
  q.set('version', '2');
  if (alternatives !== undefined) q.set('alternatives', String(alternatives));
  return `${GIS}/directions?${q}`;
}

async function routerReply(url) {
  const res = await send(url);
  if (!res.ok) throw rwgpsError(`Routing failed (${res.status})`, res.status);
  const body = await readJson(res);
  if (!body || typeof body !== 'object') throw rwgpsError('Routing failed (unreadable reply)', res.status);
  return { body, status: res.status };
}

export async function fetchLeg(a, b, surface) {
  const { body, status } = await routerReply(directionsUrl(a, b, surface));
  const coords = routeCoords(body);
  if (coords.length < 2) throw rwgpsError('No route found', status);
  return coords;
}

export async function fetchAlternatives(a, b, surface, count = 3) {
  const { body } = await routerReply(directionsUrl(a, b, surface, count));
  const routes = Array.isArray(body.routes) ? body.routes : [body];
  const lines = [];
  for (const r of routes) {
    if (lines.length >= count) break;
    const c = routeCoords(r);
    if (c.length >= 2) lines.push(c);
  }
  return lines;
}

export async function fetchElevations(coords) {
  const lats = coords.map((c) => numText(Number(c[1].toFixed(6)))).join(',');
  const lngs = coords.map((c) => numText(Number(c[0].toFixed(6)))).join(',');
  const body = new URLSearchParams();
  body.set('lats', lats);
  body.set('lngs', lngs);
  const res = await send(`${GIS}/get_eles`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: body.toString(),
  });
  if (!res.ok) throw rwgpsError(`Elevation failed (${res.status})`, res.status);
  const heights = await readJson(res);
  if (!Array.isArray(heights) || heights.length !== coords.length
      || !heights.every((h) => typeof h === 'number' && Number.isFinite(h))) {
    throw rwgpsError('Elevation failed (unreadable reply)', res.status);
  }
  return heights;
}

// ---- places ----

export async function searchPlaces(q, [west, south, east, north]) {
  const p = new URLSearchParams();
  p.set('q', q);
  p.set('context', 'home');
  p.set('bounding_box', `${south},${west},${north},${east}`);
  const res = await send(`${RWGPS}/locations.json?${p}`);
  if (!res.ok) throw rwgpsError(`Search failed (${res.status})`, res.status);
  const body = await readJson(res);
  return Array.isArray(body?.locations) ? body.locations : [];
}

// Only a path on the web host is followed: the address comes from a reply.
function placeAddress(retrieveUrl) {
  if (typeof retrieveUrl !== 'string' || !retrieveUrl) return null;
  let url;
  try {
    url = new URL(retrieveUrl, RWGPS);
  } catch {
    return null;
  }
  return url.origin === new URL(RWGPS).origin ? url.href : null;
}

export async function fetchPlace(place) {
  if (place.center) return place;
  const url = placeAddress(place.retrieve_url);
  if (!url) throw rwgpsError('Place lookup failed (no address)');
  const res = await send(url);
  if (!res.ok) throw rwgpsError(`Place lookup failed (${res.status})`, res.status);
  const body = await readJson(res);
  const loc = body?.location;
  return loc && typeof loc === 'object' ? { ...place, ...loc } : place;
}

export async function placeRegion({ lat, lng }) {
  const p = new URLSearchParams();
  p.set('q', `${lat.toFixed(4)},${lng.toFixed(4)}`);
  const res = await send(`${RWGPS}/locations.json?${p}`);
  if (!res.ok) throw rwgpsError(`Region lookup failed (${res.status})`, res.status);
  const body = await readJson(res);
  const first = Array.isArray(body?.locations) ? body.locations[0] : undefined;
  return first && first.source === 'coordinates' ? first : undefined;
}

// ---- public API ----

function errorText(body, status) {
  const first = Array.isArray(body?.errors) ? body.errors[0] : undefined;
  if (typeof first === 'string') return first;
  if (first && typeof first === 'object' && typeof first.message === 'string') return first.message;
  if (typeof body?.error === 'string') return body.error;
  return `RWGPS said ${status}`;
}

// init: fetch options plus accessToken, and json for a JSON body.
export async function apiFetch(path, init = {}) {
  const { accessToken, json, headers, ...rest } = init;
  const h = {};
  if (accessToken) h.authorization = `Bearer ${accessToken}`;
  if (json !== undefined) h['content-type'] = 'application/json';
  Object.assign(h, headers);
  const opts = { ...rest, headers: h };
  if (json !== undefined) opts.body = JSON.stringify(json);
  const res = await send(`${API}${path}`, opts);
  const body = await readJson(res);
  if (!res.ok) throw rwgpsError(errorText(body, res.status), res.status);
  return body;
}

function need(value, what) {
  if (value === undefined || value === null || typeof value !== 'object') {
    throw rwgpsError(`RWGPS sent no ${what}`);
  }
  return value;
}

const idPath = (id) => encodeURIComponent(String(id));

export async function fetchHome(auth) {
  for (const kind of ['trips', 'routes']) {
    let list = [];
    try {
      const body = await apiFetch(`/${kind}.json`, { accessToken: auth.accessToken });
      if (Array.isArray(body?.[kind])) list = body[kind];
    } catch {
      list = [];
    }
    const starts = list.filter((s) => s && Number.isFinite(s.first_lat) && Number.isFinite(s.first_lng));
    if (!starts.length) continue;
    const squares = new Map();
    for (const s of starts) {
      const key = `${Math.round(s.first_lat / HOME_GRID_DEG)},${Math.round(s.first_lng / HOME_GRID_DEG)}`;
      const sq = squares.get(key);
      if (sq) sq.push(s);
      else squares.set(key, [s]);
    }
    let best = null;
    for (const sq of squares.values()) if (!best || sq.length > best.length) best = sq;
    const mean = (k) => best.reduce((t, s) => t + s[k], 0) / best.length;
    return { lat: mean('first_lat'), lng: mean('first_lng') };
  }
  return undefined;
}

export async function listRoutes(auth, { name, page } = {}) {
  const q = new URLSearchParams();
  q.set('page', String(page ?? 1));
  q.set('page_size', String(LIBRARY_PAGE_SIZE));
  if (name) q.set('name', name);
  const body = await apiFetch(`/routes.json?${q}`, { accessToken: auth.accessToken });
  return {
    routes: Array.isArray(body?.routes) ? body.routes : [],
    more: !!body?.meta?.pagination?.next_page_url,
  };
}

export async function fetchRouteDetail(auth, id) {
  const body = await apiFetch(`/routes/${idPath(id)}.json`, { accessToken: auth.accessToken });
  return need(body?.route, 'route');
}

export async function listMyEvents(auth, userId) {
  const body = await apiFetch('/events.json?page_size=50', { accessToken: auth.accessToken });
  const events = Array.isArray(body?.events) ? body.events : [];
  return events.filter((e) => e && String(e.user_id) === String(userId) && !e.archived);
}

export async function createEvent(auth, { name, startDate, visibility, routeIds }) {
  const body = await apiFetch('/events.json', {
    method: 'POST',
    accessToken: auth.accessToken,
    json: { event: { name, start_date: startDate, visibility, route_ids: routeIds } },
  });
  return need(body?.event, 'event');
}

export async function addRoutesToEvent(auth, id, routeIds) {
  const got = await apiFetch(`/events/${idPath(id)}.json`, { accessToken: auth.accessToken });
  const event = need(got?.event, 'event');
  const ids = [];
  const seen = new Set();
  const have = Array.isArray(event.routes) ? event.routes.map((r) => r?.id) : [];
  for (const rid of [...have, ...routeIds]) {
    if (rid === undefined || rid === null || seen.has(String(rid))) continue;
    seen.add(String(rid));
    ids.push(rid);
  }
  const put = await apiFetch(`/events/${idPath(id)}.json`, {
    method: 'PUT',
    accessToken: auth.accessToken,
    json: { event: { route_ids: ids } },
  });
  return need(put?.event, 'event');
}

function taskFailure(task) {
  const errors = Array.isArray(task.errors) ? task.errors : [];
  const status = typeof task.status === 'string' ? task.status.toLowerCase() : '';
  if (!errors.length && status !== 'failed' && status !== 'error') return null;
  const first = errors[0];
  if (typeof first === 'string' && first) return first;
  if (first && typeof first.message === 'string' && first.message) return first.message;
  return 'RWGPS made no route from the upload';
}

export async function saveRoute(auth, { name, file, visibility }) {
  const token = auth.accessToken;
  const form = new FormData();
  form.append('file', new Blob([file.text], { type: file.type }), `${name || 'route'}.${file.ext}`);
  form.append('name', name);
  const posted = await apiFetch('/routes.json', { method: 'POST', accessToken: token, body: form });
  let task = need(posted?.task, 'upload task');
  let polls = 0;
  for (;;) {
    const failed = taskFailure(task);
    if (failed) throw rwgpsError(failed);
    if (task.status === 'completed' || polls >= POLL_LIMIT) break;
    await io.sleep(POLL_MS);
    polls++;
    const got = await apiFetch(`/tasks/${idPath(task.id)}.json`, { accessToken: token });
    task = need(got?.task, 'upload task');
  }
  if (task.status !== 'completed') throw rwgpsError('RWGPS is still processing the route; try again shortly');

  const items = Array.isArray(task.items) ? task.items.filter(Boolean) : [];
  const item = items.find((it) => /route/i.test(String(it.item_type ?? ''))) ?? items[0];
  const id = item?.item_id;
  if (id === undefined || id === null) {
    const first = Array.isArray(task.errors) ? task.errors[0] : undefined;
    throw rwgpsError(first?.message || 'RWGPS made no route from the upload');
  }

  if (visibility !== 'default') {
    try {
      await apiFetch(`/routes/${idPath(id)}.json`, {
        method: 'PUT',
        accessToken: token,
        json: { route: { visibility } },
      });
    } catch (err) {
      throw rwgpsError(`The route was uploaded, but its privacy could not be set: ${err.message}`,
        err.status, { routeId: id, uploaded: true });
    }
    return { id, visibility };
  }
  // The upload took the account's default privacy; the newest route tells which.
  try {
    const body = await apiFetch('/routes.json?page_size=1', { accessToken: token });
    const top = Array.isArray(body?.routes) ? body.routes[0] : undefined;
    const same = top && String(top.id) === String(id);
    return { id, visibility: same && top.visibility !== undefined ? top.visibility : null };
  } catch {
    return { id, visibility: null };
  }
}

// ---- OAuth ----

export function authorizeUrl(clientId, state) {
  const q = new URLSearchParams();
  q.set('client_id', clientId);
  q.set('redirect_uri', OAUTH_REDIRECT);
  q.set('response_type', 'code');
  q.set('state', state);
  return `${RWGPS}/oauth/authorize?${q}`;
}

export async function oauthPost(path, body) {
  const res = await send(`${RWGPS}/oauth/${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  const reply = await readJson(res);
  if (!res.ok) {
    const msg = (typeof reply?.error_description === 'string' && reply.error_description)
      || (typeof reply?.error === 'string' && reply.error)
      || `RWGPS said ${res.status}`;
    throw rwgpsError(msg, res.status);
  }
  return reply;
}

export async function exchangeCode(client, code) {
  const reply = await oauthPost('token.json', {
    grant_type: 'authorization_code',
    code,
    client_id: client.clientId,
    client_secret: client.clientSecret,
    redirect_uri: OAUTH_REDIRECT,
  });
  const accessToken = reply?.access_token;
  if (typeof accessToken !== 'string' || !accessToken) throw rwgpsError('RWGPS sent no access token');
  const me = await apiFetch('/users/current.json', { accessToken });
  return { accessToken, user: need(me?.user, 'user') };
}

export async function revokeToken(client, token) {
  try {
    await oauthPost('revoke.json', { client_id: client.clientId, client_secret: client.clientSecret, token });
  } catch {
    // a failed revoke changes nothing for the rider
  }
}
