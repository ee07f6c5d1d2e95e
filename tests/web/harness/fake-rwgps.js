// One fake RWGPS: a table of handlers for the GIS, web and vector hosts, used as a Node
// fetch stub (fake.fetch) and through browser interception (routeFake in browser.js).
import { RWGPS_HOST, GIS_HOST, VECTOR_HOST } from '../../../web/rwgps.js';
import { encodeFields } from './polyline.js';
import { solidPng } from './png.js';

export const HOSTS = Object.freeze({ web: RWGPS_HOST, gis: GIS_HOST, vector: VECTOR_HOST });
export const FAKE_TOKEN = 'fake-access-token-7f3a';
export const FAKE_CLIENT = Object.freeze({ clientId: 'fake-client-id', clientSecret: 'fake-client-secret-91c2' });

const CORS = {
  'access-control-allow-origin': '*',
  'access-control-allow-headers': 'authorization, content-type',
  'access-control-allow-methods': 'GET, POST, PUT, DELETE, OPTIONS',
};

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const RAD = Math.PI / 180;
function metres(a, b) {
  const h = Math.sin(((b[1] - a[1]) * RAD) / 2) ** 2
    + Math.cos(a[1] * RAD) * Math.cos(b[1] * RAD) * Math.sin(((b[0] - a[0]) * RAD) / 2) ** 2;
  return 2 * 6371008.8 * Math.asin(Math.min(1, Math.sqrt(h)));
}

// A deterministic "road" from a to b ([lng, lat]): a straight line with a point about every
// spacing metres, bent sideways by bend (a fraction of the length) at its middle.
export function fakeRoad(a, b, { spacing = 10, maxPoints = 200, bend = 0, surface = () => 1 } = {}) {
  const n = Math.max(2, Math.min(maxPoints, Math.ceil(metres(a, b) / spacing) + 1));
  const out = [];
  for (let i = 0; i < n; i++) {
    const t = i / (n - 1);
    const s = bend * Math.sin(Math.PI * t);
    const lng = a[0] + (b[0] - a[0]) * t - (b[1] - a[1]) * s;
    const lat = a[1] + (b[1] - a[1]) * t + (b[0] - a[0]) * s;
    out.push([Math.round(lng * 1e5) / 1e5, Math.round(lat * 1e5) / 1e5, surface(i, n)]);
  }
  return out;
}

export function fakeHeight(lat, lng) {
  return Math.round(100 + 40 * Math.sin(lat * 300) + 25 * Math.cos(lng * 450));
}

function json(body, status = 200) {
  return { status, json: body };
}

export function createFakeRwgps() {
  const fake = {
    hosts: HOSTS,
    token: FAKE_TOKEN,
    client: FAKE_CLIENT,
    log: [],
    // Router shape: field order of each segment, point spacing, surface code per point.
    router: { attrs: ['y', 'x', 'e', 'S'], spacing: 10, maxPoints: 200, surface: () => 1 },
    heights: fakeHeight,
    // Upload tasks complete after this many polls; taskStatus is the status while pending.
    upload: { pollsToComplete: 2, taskStatus: 'queued', itemType: 'Route' },
    user: { id: 4242, name: 'Fake Rider', email: 'rider@example.test' },
    store: { routes: new Map(), events: new Map(), tasks: new Map(), trips: [], nextId: 9000 },
    steps: new Map(),
    handlers: [],
  };

  // Queue per-request behaviour for a handler name: each step is used by one request, in
  // order. A step: { delay, status, json, body, abort, wait (a promise), reply(req) }.
  fake.script = (name, ...steps) => {
    const q = fake.steps.get(name) ?? [];
    q.push(...steps);
    fake.steps.set(name, q);
    return fake;
  };
  fake.requests = (name) => fake.log.filter((e) => e.name === name);
  fake.reset = () => {
    fake.log.length = 0;
    fake.steps.clear();
  };
  fake.owns = (url) => Object.values(HOSTS).includes(new URL(url).origin);

  const on = (name, method, host, path, reply) => fake.handlers.push({ name, method, host, path, reply });
  const authed = (req) => req.headers.authorization === `Bearer ${fake.token}`;

  // ---- GIS host ----
  const routeBody = (coords) => ({
    segments: [{ points: encodeFields(coords.map((c) => ({ x: c[0], y: c[1], S: c[2], e: 0 })), fake.router.attrs), point_attributes: fake.router.attrs }],
  });
  on('directions', 'GET', 'gis', '/directions', (req) => {
    const pts = (req.query.get('points') ?? '').split(';').map((p) => p.split(',').map(Number));
    if (pts.length < 2 || pts.some((p) => p.length !== 2 || !p.every(Number.isFinite))) return json({ error: 'bad points' }, 400);
    const a = [pts[0][1], pts[0][0]];
    const b = [pts[1][1], pts[1][0]];
    const opts = { spacing: fake.router.spacing, maxPoints: fake.router.maxPoints, surface: fake.router.surface };
    if (!req.query.has('alternatives')) return json(routeBody(fakeRoad(a, b, opts)));
    const count = Number(req.query.get('alternatives')) || 3;
    const bends = [0, 0.15, -0.15, 0.3, -0.3];
    return json({ routes: bends.slice(0, count).map((bend) => routeBody(fakeRoad(a, b, { ...opts, bend }))) });
  });
  on('get_eles', 'POST', 'gis', '/get_eles', (req) => {
    const form = new URLSearchParams(req.body.toString("utf8"));
    const lats = (form.get('lats') ?? '').split(',').filter(Boolean).map(Number);
    const lngs = (form.get('lngs') ?? '').split(',').filter(Boolean).map(Number);
    if (lats.length !== lngs.length) return json({ error: 'lats and lngs differ' }, 400);
    return json(lats.map((lat, i) => fake.heights(lat, lngs[i])));
  });

  // ---- vector host ----
  on('style', 'GET', 'vector', '/styles/rwgpscycle/style.json', () => json({
    version: 8,
    name: 'fake rwgpscycle',
    sources: {
      hillshade: { type: 'raster-dem', tiles: [`${HOSTS.vector}/fake/dem/{z}/{x}/{y}.png`], tileSize: 256, encoding: 'mapbox', maxzoom: 12 },
    },
    glyphs: `${HOSTS.vector}/fake/fonts/{fontstack}/{range}.pbf`,
    layers: [{ id: 'background', type: 'background', paint: { 'background-color': '#efe9dc' } }],
  }));
  // Mapbox terrain-RGB for 0 m everywhere.
  const dem = solidPng(256, [1, 134, 160]);
  on('dem', 'GET', 'vector', /^\/fake\/dem\//, () => ({ status: 200, body: dem, type: 'image/png' }));
  // An empty protobuf is a valid glyph range with no glyphs, and a valid empty tile.
  on('glyphs', 'GET', 'vector', /^\/fake\/fonts\//, () => ({ status: 200, body: Buffer.alloc(0), type: 'application/x-protobuf' }));
  on('highlights', 'GET', 'vector', '/data/community_poi.json', () => json({
    tilejson: '2.2.0',
    tiles: [`${HOSTS.vector}/fake/poi/{z}/{x}/{y}.pbf`],
    minzoom: 6,
    maxzoom: 14,
    vector_layers: [{ id: 'community_poi', fields: { id: 'Number', name: 'String', poi_type_name: 'String', score: 'Number' } }],
  }));
  on('highlight_tile', 'GET', 'vector', /^\/fake\/poi\//, () => ({ status: 200, body: Buffer.alloc(0), type: 'application/x-protobuf' }));

  // ---- web host: places ----
  on('locations', 'GET', 'web', '/locations.json', (req) => {
    const q = req.query.get('q') ?? '';
    const m = /^(-?\d+(?:\.\d+)?),(-?\d+(?:\.\d+)?)$/.exec(q);
    if (m) {
      return json({ locations: [{ source: 'coordinates', title: q, country_code: 'US', administrative_area: 'OR', center: { lat: Number(m[1]), lng: Number(m[2]) } }] });
    }
    if (!q) return json({ locations: [] });
    return json({
      locations: [
        { title: q, subtitle: 'Portland, OR', center: { lat: 45.52, lng: -122.68 }, bounding_box: [[-122.69, 45.51], [-122.67, 45.53]] },
        { title: `${q} Street`, subtitle: 'Portland, OR', retrieve_url: '/locations/2.json' },
      ],
    });
  });
  on('location', 'GET', 'web', /^\/locations\/([^/]+)\.json$/, () => json({
    location: { center: { lat: 45.5, lng: -122.65 }, bounding_box: [[-122.66, 45.49], [-122.64, 45.51]] },
  }));

  // ---- web host: OAuth ----
  on('oauth_token', 'POST', 'web', '/oauth/token.json', (req) => {
    const b = req.json ?? {};
    if (b.client_secret !== fake.client.clientSecret || b.client_id !== fake.client.clientId) {
      return json({ error: 'invalid_client', error_description: 'Client authentication failed' }, 401);
    }
    if (!b.code) return json({ error: 'invalid_grant' }, 400);
    return json({ access_token: fake.token, token_type: 'Bearer' });
  });
  on('oauth_revoke', 'POST', 'web', '/oauth/revoke.json', () => json({}));

  // ---- API ----
  const api = (name, method, path, reply) => on(name, method, 'web', typeof path === 'string' ? `/api/v1${path}` : new RegExp(`^/api/v1${path.source}`), (req, m) => {
    if (!authed(req)) return json({ error: 'Unauthorized' }, 401);
    return reply(req, m);
  });
  const routeList = () => [...fake.store.routes.values()].sort((a, b) => b.id - a.id);
  api('users_current', 'GET', '/users/current.json', () => json({ user: fake.user }));
  api('trips', 'GET', '/trips.json', () => json({ trips: fake.store.trips }));
  api('routes_list', 'GET', '/routes.json', (req) => {
    const size = Number(req.query.get('page_size')) || 20;
    const page = Number(req.query.get('page')) || 1;
    const name = req.query.get('name');
    const all = routeList().filter((r) => !name || r.name.toLowerCase().includes(name.toLowerCase()));
    const routes = all.slice((page - 1) * size, page * size);
    const more = page * size < all.length;
    return json({ routes, meta: { pagination: { next_page_url: more ? `/api/v1/routes.json?page=${page + 1}` : null } } });
  });
  api('routes_create', 'POST', '/routes.json', (req) => {
    const text = req.body.toString('utf8');
    const name = /name="name"\r\n\r\n([^\r]*)\r\n/.exec(text)?.[1] ?? '';
    const filename = /name="file"; filename="([^"]*)"/.exec(text)?.[1] ?? '';
    const id = ++fake.store.nextId;
    const task = { id: ++fake.store.nextId, status: fake.upload.taskStatus, items: [], errors: [], polls: 0, routeId: id, name, filename };
    fake.store.tasks.set(String(task.id), task);
    fake.store.routes.set(id, { id, name, visibility: 'public', filename, first_lat: 45.52, first_lng: -122.68 });
    return json({ task: publicTask(task) });
  });
  const publicTask = (t) => ({ id: t.id, status: t.status, items: t.items, errors: t.errors });
  api('task', 'GET', /\/tasks\/([^/]+)\.json$/, (req, m) => {
    const task = fake.store.tasks.get(decodeURIComponent(m[1]));
    if (!task) return json({ errors: ['Not found'] }, 404);
    task.polls++;
    if (task.polls >= fake.upload.pollsToComplete) {
      task.status = 'completed';
      task.items = [{ item_type: fake.upload.itemType, item_id: task.routeId }];
    }
    return json({ task: publicTask(task) });
  });
  api('route_get', 'GET', /\/routes\/([^/]+)\.json$/, (req, m) => {
    const r = fake.store.routes.get(Number(decodeURIComponent(m[1])));
    if (!r) return json({ errors: ['Not found'] }, 404);
    return json({ route: { track_points: [], points_of_interest: [], ...r } });
  });
  api('route_put', 'PUT', /\/routes\/([^/]+)\.json$/, (req, m) => {
    const r = fake.store.routes.get(Number(decodeURIComponent(m[1])));
    if (!r) return json({ errors: ['Not found'] }, 404);
    Object.assign(r, req.json?.route ?? {});
    return json({ route: r });
  });
  api('events_list', 'GET', '/events.json', () => json({ events: [...fake.store.events.values()] }));
  api('events_create', 'POST', '/events.json', (req) => {
    const e = req.json?.event ?? {};
    const id = ++fake.store.nextId;
    const event = { id, name: e.name, start_date: e.start_date, visibility: e.visibility, user_id: fake.user.id, archived: false, routes: (e.route_ids ?? []).map((rid) => ({ id: rid })) };
    fake.store.events.set(id, event);
    return json({ event });
  });
  api('event_get', 'GET', /\/events\/([^/]+)\.json$/, (req, m) => {
    const e = fake.store.events.get(Number(decodeURIComponent(m[1])));
    return e ? json({ event: e }) : json({ errors: ['Not found'] }, 404);
  });
  api('event_put', 'PUT', /\/events\/([^/]+)\.json$/, (req, m) => {
    const e = fake.store.events.get(Number(decodeURIComponent(m[1])));
    if (!e) return json({ errors: ['Not found'] }, 404);
    e.routes = (req.json?.event?.route_ids ?? []).map((rid) => ({ id: rid }));
    return json({ event: e });
  });

  function match(req) {
    for (const h of fake.handlers) {
      if (h.method !== req.method || HOSTS[h.host] !== req.origin) continue;
      if (typeof h.path === 'string') {
        if (h.path === req.path) return { h, m: null };
      } else {
        const m = h.path.exec(req.path);
        if (m) return { h, m };
      }
    }
    return null;
  }

  // req: { method, url, headers (lower-case names), body (Buffer or text) }.
  // Answers { status, headers, body } or { abort: true }.
  fake.handle = async ({ method, url, headers = {}, body }) => {
    const u = new URL(url);
    const buf = body == null ? Buffer.alloc(0) : Buffer.isBuffer(body) ? body : Buffer.from(body);
    const h = Object.fromEntries(Object.entries(headers).map(([k, v]) => [k.toLowerCase(), v]));
    if (method === 'OPTIONS') return { status: 204, headers: { ...CORS }, body: Buffer.alloc(0) };
    const req = { method, url, origin: u.origin, path: u.pathname, query: u.searchParams, headers: h, body: buf };
    if (/json/.test(h['content-type'] ?? '')) {
      try { req.json = JSON.parse(buf.toString('utf8')); } catch { req.json = undefined; }
    }
    const found = match(req);
    const name = found?.h.name ?? 'unknown';
    fake.log.push({ name, method, url, path: u.pathname, query: Object.fromEntries(u.searchParams), headers: h, body: buf.toString('utf8') });
    const step = fake.steps.get(name)?.shift() ?? {};
    if (step.wait) await step.wait;
    if (step.delay) await sleep(step.delay);
    if (step.abort) return { abort: true };
    let out;
    if (step.reply) out = await step.reply(req);
    else if (step.status !== undefined || step.json !== undefined || step.body !== undefined) {
      out = { status: step.status ?? 200, json: step.json, body: step.body, type: step.type };
    } else if (found) out = found.h.reply(req, found.m);
    else out = { status: 404, json: { error: 'no such fake endpoint' } };
    let payload = out.body;
    let type = out.type ?? 'text/plain';
    if (out.json !== undefined) {
      payload = JSON.stringify(out.json);
      type = 'application/json';
    }
    return { status: out.status ?? 200, headers: { 'content-type': type, ...CORS }, body: payload === undefined ? Buffer.alloc(0) : Buffer.from(payload) };
  };

  // A fetch for Node tests. Addresses outside the fake fail like a network error.
  fake.fetch = async (input, init) => {
    const request = new Request(input, init);
    if (!fake.owns(request.url)) throw new TypeError(`fetch outside the fake: ${new URL(request.url).origin}`);
    const body = Buffer.from(await request.arrayBuffer());
    const res = await fake.handle({ method: request.method, url: request.url, headers: Object.fromEntries(request.headers), body });
    if (res.abort) throw new TypeError('Failed to fetch');
    const empty = res.status === 204 || res.status === 304;
    return new Response(empty ? null : res.body, { status: res.status, headers: res.headers });
  };

  return fake;
}
