import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import * as rw from '../../../web/rwgps.js';
import { createFakeRwgps, FAKE_TOKEN, FAKE_CLIENT } from '../harness/fake-rwgps.js';
import { encodeFields } from '../harness/polyline.js';

let fake;
let sleeps;
beforeEach(() => {
  fake = createFakeRwgps();
  sleeps = [];
  rw.configure({ fetch: fake.fetch, sleep: async (ms) => { sleeps.push(ms); } });
});
const auth = { accessToken: FAKE_TOKEN };
const a = { lat: 45.5, lng: -122.6 };
const b = { lat: 45.51234567, lng: -122.65 };

function rejectsWith(p, message, status) {
  return assert.rejects(p, (err) => {
    assert.equal(err.message, message);
    if (status !== undefined) assert.equal(err.status, status);
    return true;
  });
}

test('decodePolyline: the classic vector, scaled fields and surface codes', () => {
  assert.deepEqual(rw.decodePolyline('_p~iF~ps|U_ulLnnqC_mqNvxq`@', ['y', 'x']),
    [[-120.2, 38.5], [-120.95, 40.7], [-126.453, 43.252]]);
  const pts = [
    { y: 45.5, x: -122.6, e: 31.25, S: 6.2, Q: 7 },
    { y: 45.50011, x: -122.60013, e: -1.5, S: 55, Q: -300 },
    { y: 44.9, x: -121.99999, e: 1234.56, S: 72, Q: 99999 },
  ];
  for (const attrs of [['x', 'y', 'e', 'S'], ['y', 'x', 'd', 'Q', 'S'], ['Q', 'y', 'RE', 'x']]) {
    const got = rw.decodePolyline(encodeFields(pts, attrs), attrs);
    const want = pts.map((p) => [p.x, p.y]);
    assert.equal(got.length, 3, attrs.join());
    got.forEach((g, i) => {
      assert.ok(Math.abs(g[0] - want[i][0]) < 1e-9 && Math.abs(g[1] - want[i][1]) < 1e-9, `${attrs} ${i}`);
      if (attrs.includes('S')) assert.equal(g[2], Math.round(pts[i].S), `S ${attrs} ${i}`);
      else assert.equal(g.length, 2);
    });
  }
});

test('decodePolyline: text cut short completes the last point', () => {
  const text = encodeFields([{ y: 10, x: 20 }, { y: 10.5, x: -20.25 }], ['y', 'x']);
  const whole = rw.decodePolyline(text, ['y', 'x']);
  // Cut after the second point's y: x adds nothing.
  const yLen = encodeFields([{ y: 10, x: 20 }], ['y', 'x']).length + encodeFields([{ y: 0.5 }], ['y']).length;
  const cut = rw.decodePolyline(text.slice(0, yLen), ['y', 'x']);
  assert.equal(cut.length, 2);
  assert.deepEqual(cut[1], [20, whole[1][1]]);
  // Cut inside an integer: the bits read so far count, and nothing throws.
  const mid = rw.decodePolyline(text.slice(0, text.length - 1), ['y', 'x']);
  assert.equal(mid.length, 2);
  assert.ok(mid[1].every(Number.isFinite));
  assert.deepEqual(rw.decodePolyline('', ['y', 'x']), []);
  // A run of continuation characters longer than 32 bits keeps only the low 32.
  // (Seven empty chunks, then a 1 at bit 35: it is dropped, not wrapped round to bit 3.)
  assert.deepEqual(rw.decodePolyline(`${'_'.repeat(7)}@?`, ['y', 'x']), [[0, 0]]);
  assert.deepEqual(rw.decodePolyline('abc', []), []);
});

test('routeCoords joins segments, a shared point twice', () => {
  const seg = (pts) => ({ points: encodeFields(pts.map(([x, y]) => ({ x, y })), ['y', 'x']), point_attributes: ['y', 'x'] });
  const route = { segments: [seg([[1, 1], [2, 2]]), seg([[2, 2], [3, 3]])] };
  assert.deepEqual(rw.routeCoords(route), [[1, 1], [2, 2], [2, 2], [3, 3]]);
  assert.deepEqual(rw.routeCoords({}), []);
});

test('fetchLeg: request shape, full precision, decoded line', async () => {
  const line = await rw.fetchLeg(a, b, 'paved');
  const [req] = fake.log;
  assert.equal(req.method, 'GET');
  assert.equal(req.url.split('?')[0], `${rw.GIS}/directions`);
  assert.equal(req.url.split('?')[1], 'activity=cycling&surface=paved&points=45.5%2C-122.6%3B45.51234567%2C-122.65&version=2');
  assert.equal(req.headers.authorization, undefined);
  assert.ok(line.length >= 2);
  assert.deepEqual(line[0].slice(0, 2), [-122.6, 45.5]);
  assert.equal(line[0].length, 3, 'surface code kept');
  await rw.fetchLeg({ lat: 1e-7, lng: -2e-8 }, b, 'any');
  assert.match(fake.log[1].query.points, /^0\.0000001,-0\.00000002;/);
});

test('router failures', async () => {
  fake.script('directions', { status: 503 }, { json: { routes: [] } }, { json: { segments: [{ points: 12 }, null, { points: '??', point_attributes: ['e'] }] } },
    { body: 'not json' }, { abort: true });
  await rejectsWith(rw.fetchLeg(a, b, 'any'), 'Routing failed (503)', 503);
  await rejectsWith(rw.fetchLeg(a, b, 'any'), 'No route found', 200);
  await rejectsWith(rw.fetchLeg(a, b, 'any'), 'No route found', 200);
  await assert.rejects(rw.fetchLeg(a, b, 'any'), (e) => e.status === 200);
  await assert.rejects(rw.fetchLeg(a, b, 'any'), /Failed to fetch/);
});

test('fetchAlternatives', async () => {
  const three = await rw.fetchAlternatives(a, b, 'unpaved');
  assert.equal(three.length, 3);
  assert.equal(new URL(fake.log[0].url).search, '?activity=cycling&surface=unpaved&points=45.5%2C-122.6%3B45.51234567%2C-122.65&version=2&alternatives=3');
  const enc = (pts) => ({ segments: [{ points: encodeFields(pts.map(([x, y]) => ({ x, y })), ['y', 'x']), point_attributes: ['y', 'x'] }] });
  fake.script('directions',
    { json: enc([[1, 1], [2, 2]]) },
    { json: { routes: [{}, enc([[1, 1], [3, 3]]), enc([[1, 1]]), enc([[4, 4], [5, 5]])] } });
  assert.deepEqual(await rw.fetchAlternatives(a, b, 'any', 2), [[[1, 1], [2, 2]]]);
  assert.deepEqual(await rw.fetchAlternatives(a, b, 'any', 5), [[[1, 1], [3, 3]], [[4, 4], [5, 5]]]);
  assert.equal(fake.log.at(-1).query.alternatives, '5');
});

test('fetchElevations: form body and checked reply', async () => {
  const coords = [[-122.6, 45.5], [-122.1234567, 45.50000049, 3]];
  const h = await rw.fetchElevations(coords);
  const req = fake.log[0];
  assert.equal(req.method, 'POST');
  assert.equal(req.headers['content-type'], 'application/x-www-form-urlencoded');
  assert.equal(req.body, 'lats=45.5%2C45.5&lngs=-122.6%2C-122.123457');
  assert.equal(h.length, 2);
  fake.script('get_eles', { status: 500 }, { json: [1] }, { json: [1, 'x'] }, { json: { a: 1 } });
  await rejectsWith(rw.fetchElevations(coords), 'Elevation failed (500)', 500);
  for (let i = 0; i < 3; i++) await assert.rejects(rw.fetchElevations(coords), /^Error: Elevation failed/);
});

test('places', async () => {
  const found = await rw.searchPlaces('Cafe & Co', [-123, 45, -122, 46]);
  assert.equal(found.length, 2);
  assert.equal(new URL(fake.log[0].url).search, '?q=Cafe+%26+Co&context=home&bounding_box=45%2C-123%2C46%2C-122');
  fake.script('locations', { status: 502 }, { json: {} });
  await rejectsWith(rw.searchPlaces('x', [0, 0, 1, 1]), 'Search failed (502)', 502);
  assert.deepEqual(await rw.searchPlaces('x', [0, 0, 1, 1]), []);

  const withCenter = { title: 'A', center: { lat: 1, lng: 2 } };
  const n = fake.log.length;
  assert.equal(await rw.fetchPlace(withCenter), withCenter);
  assert.equal(fake.log.length, n, 'no request for a place with a centre');
  const filled = await rw.fetchPlace({ title: 'B', retrieve_url: '/locations/2.json' });
  assert.equal(filled.title, 'B');
  assert.deepEqual(filled.center, { lat: 45.5, lng: -122.65 });
  for (const bad of ['https://evil.example/x.json', '//evil.example/x', 'javascript:alert(1)', undefined]) {
    await assert.rejects(rw.fetchPlace({ title: 'C', retrieve_url: bad }), /Place lookup failed/, String(bad));
  }
  assert.equal(fake.log.filter((e) => !e.url.startsWith(rw.RWGPS)).length, 0);

  const region = await rw.placeRegion({ lat: 45.123456, lng: -122.98765 });
  assert.equal(region.source, 'coordinates');
  assert.equal(fake.log.at(-1).query.q, '45.1235,-122.9877');
  fake.script('locations', { json: { locations: [{ source: 'geocoder' }] } }, { status: 500 });
  assert.equal(await rw.placeRegion({ lat: 0, lng: -30 }), undefined);
  await rejectsWith(rw.placeRegion({ lat: 0, lng: 0 }), 'Region lookup failed (500)', 500);
});

test('apiFetch: headers, 204 and error precedence', async () => {
  const cases = [
    [{ status: 422, json: { errors: ['Name is taken', 'x'], error: 'no' } }, 'Name is taken'],
    [{ status: 422, json: { errors: [{ message: 'Bad file' }], error: 'no' } }, 'Bad file'],
    [{ status: 403, json: { error: 'Forbidden' } }, 'Forbidden'],
    [{ status: 401, body: '' }, 'RWGPS said 401'],
    [{ status: 500, body: '<html>' }, 'RWGPS said 500'],
  ];
  for (const [step, message] of cases) {
    fake.script('users_current', step);
    await rejectsWith(rw.apiFetch('/users/current.json', { accessToken: FAKE_TOKEN }), message, step.status);
  }
  fake.script('users_current', { status: 204 }, { status: 200, body: 'garbage' });
  assert.equal(await rw.apiFetch('/users/current.json', { accessToken: FAKE_TOKEN }), null);
  assert.equal(await rw.apiFetch('/users/current.json', { accessToken: FAKE_TOKEN }), null);
  await rw.apiFetch('/users/current.json', { accessToken: FAKE_TOKEN, headers: { 'x-extra': '1' } });
  const req = fake.log.at(-1);
  assert.equal(req.headers.authorization, `Bearer ${FAKE_TOKEN}`);
  assert.equal(req.headers['x-extra'], '1');
  assert.ok(rw.isLoginRejected(Object.assign(new Error('invalid_token'), { status: 401 })));
  assert.ok(rw.isLoginRejected(new Error('RWGPS said 401')));
  assert.ok(!rw.isLoginRejected(Object.assign(new Error('nope'), { status: 500 })));
});

test('fetchHome: trips, then routes; busiest square, first on a tie', async () => {
  const s = (lat, lng) => ({ first_lat: lat, first_lng: lng });
  const cases = [
    ['trips', { trips: [s(45.5, -122.6), s(45.501, -122.601), s(40, -100), s(45.502, -122.602)] }, null, { lat: 45.501, lng: -122.601 }],
    ['routes only', { trips: [] }, { routes: [{ first_lat: 1 }, s(10, 20)] }, { lat: 10, lng: 20 }],
    ['tie', { trips: [s(1, 1), s(2, 2), s(2, 2.001), s(1, 1.001)] }, null, { lat: 1, lng: 1.0005 }],
    ['half rounds up', { trips: [s(0.005, 0), s(0.014, 0), s(0.0049, 0)] }, null, { lat: 0.0095, lng: 0 }],
    ['neither', { trips: [] }, { routes: [] }, undefined],
  ];
  for (const [name, trips, routes, want] of cases) {
    fake.script('trips', { json: trips });
    if (routes) fake.script('routes_list', { json: routes });
    const got = await rw.fetchHome(auth);
    if (want === undefined) assert.equal(got, undefined, name);
    else {
      assert.ok(Math.abs(got.lat - want.lat) < 1e-9 && Math.abs(got.lng - want.lng) < 1e-9, `${name}: ${JSON.stringify(got)}`);
    }
    fake.steps.clear();
  }
  fake.script('trips', { status: 500 }, { abort: true });
  fake.script('routes_list', { json: { routes: [s(3, 4)] } }, { status: 401 });
  assert.deepEqual(await rw.fetchHome(auth), { lat: 3, lng: 4 });
  assert.equal(await rw.fetchHome(auth), undefined);
  assert.equal(fake.log.filter((e) => e.name === 'routes_list').at(-1).url, `${rw.API}/routes.json`);
});

test('listRoutes, fetchRouteDetail, events', async () => {
  fake.script('routes_list', { json: { routes: [{ id: 1 }], meta: { pagination: { next_page_url: '/x?page=2' } } } },
    { json: { routes: [], meta: { pagination: { next_page_url: null } } } }, { json: {} });
  assert.deepEqual(await rw.listRoutes(auth, { name: 'Hill', page: 2 }), { routes: [{ id: 1 }], more: true });
  assert.equal(new URL(fake.log.at(-1).url).search, '?page=2&page_size=50&name=Hill');
  assert.deepEqual(await rw.listRoutes(auth, { name: '' }), { routes: [], more: false });
  assert.equal(new URL(fake.log.at(-1).url).search, '?page=1&page_size=50');
  assert.deepEqual(await rw.listRoutes(auth), { routes: [], more: false });

  fake.store.routes.set(77, { id: 77, name: 'R' });
  assert.equal((await rw.fetchRouteDetail(auth, 77)).name, 'R');
  await assert.rejects(rw.fetchRouteDetail(auth, '../users/current'), (e) => e.status === 404);
  assert.equal(fake.log.at(-1).path, '/api/v1/routes/..%2Fusers%2Fcurrent.json');
  fake.script('route_get', { json: {} });
  await assert.rejects(rw.fetchRouteDetail(auth, 77), /RWGPS sent no route/);

  fake.script('events_list', { json: { events: [
    { id: 1, user_id: '4242', archived: false }, { id: 2, user_id: 1 }, { id: 3, user_id: 4242, archived: true }, { id: 4, user_id: 4242 },
  ] } });
  assert.deepEqual((await rw.listMyEvents(auth, 4242)).map((e) => e.id), [1, 4]);
  assert.equal(new URL(fake.log.at(-1).url).search, '?page_size=50');

  const ev = await rw.createEvent(auth, { name: 'Ride', startDate: '2026-12-20', visibility: 'public', routeIds: [3, 1] });
  const post = fake.log.at(-1);
  assert.equal(post.headers['content-type'], 'application/json');
  assert.deepEqual(JSON.parse(post.body), { event: { name: 'Ride', start_date: '2026-12-20', visibility: 'public', route_ids: [3, 1] } });
  const put = await rw.addRoutesToEvent(auth, ev.id, [1, 5, 5]);
  assert.deepEqual(JSON.parse(fake.log.at(-1).body), { event: { route_ids: [3, 1, 5] } });
  assert.deepEqual(put.routes.map((r) => r.id), [3, 1, 5]);
});

test('saveRoute: upload, polls after each wait, visibility', async () => {
  fake.upload.pollsToComplete = 3;
  const file = { ext: 'gpx', type: 'application/gpx+xml', text: '<gpx/>' };
  const res = await rw.saveRoute(auth, { name: 'Hills', file, visibility: 'private' });
  assert.equal(fake.requests('task').length, 3);
  assert.deepEqual(sleeps, [1000, 1000, 1000]);
  const up = fake.requests('routes_create')[0];
  assert.match(up.headers['content-type'], /^multipart\/form-data; boundary=/);
  assert.match(up.body, /name="file"; filename="Hills.gpx"\r\nContent-Type: application\/gpx\+xml/);
  assert.ok(up.body.indexOf('name="file"') < up.body.indexOf('name="name"'));
  const put = fake.requests('route_put')[0];
  assert.deepEqual(JSON.parse(put.body), { route: { visibility: 'private' } });
  assert.deepEqual(res, { id: Number(put.path.match(/(\d+)\.json/)[1]), visibility: 'private' });
  assert.equal(fake.store.routes.get(res.id).visibility, 'private');

  fake.reset();
  sleeps.length = 0;
  await rw.saveRoute(auth, { name: '', file, visibility: 'public' });
  assert.match(fake.requests('routes_create')[0].body, /filename="route.gpx"/);
});

test('saveRoute waits a second before each poll (timers)', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  rw.configure({ sleep: (ms) => new Promise((r) => setTimeout(r, ms)) });
  fake.upload.pollsToComplete = 3;
  let done = false;
  const p = rw.saveRoute(auth, { name: 'T', file: { ext: 'gpx', type: 'application/gpx+xml', text: '<gpx/>' }, visibility: 'public' })
    .then((v) => { done = true; return v; });
  const idle = () => new Promise((r) => setImmediate(r));
  let seconds = 0;
  for (let i = 0; i < 10 && !done; i++) {
    for (let k = 0; k < 20 && !done; k++) await idle();
    if (done) break;
    assert.equal(fake.requests('task').length, seconds, 'no poll before its wait');
    t.mock.timers.tick(1000);
    seconds++;
  }
  await p;
  assert.equal(seconds, 3);
  assert.equal(fake.requests('task').length, 3);
});

test('saveRoute: the task outcomes', async () => {
  const file = { ext: 'tcx', type: 'application/vnd.garmin.tcx+xml', text: '<x/>' };
  const task = (t) => ({ json: { task: { id: 5, ...t } } });
  const cases = [
    ['never completes', [task({ status: 'queued' })], Array(90).fill(task({ status: 'processing' })), 'RWGPS is still processing the route; try again shortly', 90],
    ['failed status', [task({ status: 'queued' })], [task({ status: 'FAILED' })], 'RWGPS made no route from the upload', 1],
    ['errors on upload', [task({ status: 'queued', errors: [{ message: 'Not a GPX file' }] })], [], 'Not a GPX file', 0],
    ['completed without items', [task({ status: 'completed', items: [] })], [], 'RWGPS made no route from the upload', 0],
  ];
  for (const [name, upload, polls, message, pollCount] of cases) {
    fake.reset();
    sleeps.length = 0;
    fake.script('routes_create', ...upload);
    fake.script('task', ...polls);
    await assert.rejects(rw.saveRoute(auth, { name: 'x', file, visibility: 'private' }), (e) => e.message === message, name);
    assert.equal(fake.requests('task').length, pollCount, name);
    assert.equal(sleeps.length, pollCount, name);
  }
  // Item choice: the first whose type names a route.
  fake.reset();
  fake.script('routes_create', task({ status: 'completed', items: [{ item_type: 'Photo', item_id: 1 }, { item_type: 'TripOrRoute', item_id: 2 }] }));
  fake.store.routes.set(2, { id: 2 });
  assert.equal((await rw.saveRoute(auth, { name: 'x', file, visibility: 'public' })).id, 2);
  fake.script('routes_create', task({ status: 'completed', items: [{ item_type: 'Photo', item_id: 3 }] }));
  fake.store.routes.set(3, { id: 3 });
  assert.equal((await rw.saveRoute(auth, { name: 'x', file, visibility: 'public' })).id, 3);
});

test('saveRoute: privacy failure and the default look-up', async () => {
  const file = { ext: 'gpx', type: 'application/gpx+xml', text: '<gpx/>' };
  fake.upload.pollsToComplete = 1;
  fake.script('route_put', { status: 500, json: { error: 'boom' } });
  await assert.rejects(rw.saveRoute(auth, { name: 'a', file, visibility: 'private' }), (e) => {
    assert.match(e.message, /uploaded, but its privacy could not be set/);
    assert.ok(Number.isFinite(e.routeId));
    assert.equal(e.status, 500);
    return true;
  });
  const first = await rw.saveRoute(auth, { name: 'b', file, visibility: 'default' });
  assert.deepEqual(first, { id: first.id, visibility: 'public' });
  assert.equal(new URL(fake.log.at(-1).url).search, '?page_size=1');
  assert.equal(fake.requests('route_put').length, 1);
  fake.script('routes_list', { json: { routes: [{ id: -1, visibility: 'private' }] } }, { status: 503 });
  assert.equal((await rw.saveRoute(auth, { name: 'c', file, visibility: 'default' })).visibility, null);
  assert.equal((await rw.saveRoute(auth, { name: 'd', file, visibility: 'default' })).visibility, null);
});

test('OAuth: address, exchange, revoke; the secret only in their bodies', async () => {
  const url = new URL(rw.authorizeUrl(FAKE_CLIENT.clientId, 'ab12'));
  assert.equal(url.origin + url.pathname, `${rw.RWGPS}/oauth/authorize`);
  assert.equal(url.search, `?client_id=${FAKE_CLIENT.clientId}&redirect_uri=tavio%3A%2F%2Foauth&response_type=code&state=ab12`);
  const session = await rw.exchangeCode(FAKE_CLIENT, 'code-1');
  assert.deepEqual(session, { accessToken: FAKE_TOKEN, user: fake.user });
  const [tok, me] = fake.log;
  assert.equal(tok.url, `${rw.RWGPS}/oauth/token.json`);
  assert.equal(tok.headers['content-type'], 'application/json');
  assert.deepEqual(JSON.parse(tok.body), { grant_type: 'authorization_code', code: 'code-1', client_id: FAKE_CLIENT.clientId, client_secret: FAKE_CLIENT.clientSecret, redirect_uri: 'tavio://oauth' });
  assert.equal(me.headers.authorization, `Bearer ${FAKE_TOKEN}`);

  fake.script('oauth_token', { status: 400, json: { error: 'invalid_grant', error_description: 'Code expired' } }, { status: 400, json: { error: 'invalid_grant' } }, { status: 502 }, { json: {} });
  await rejectsWith(rw.exchangeCode(FAKE_CLIENT, 'c'), 'Code expired', 400);
  await rejectsWith(rw.exchangeCode(FAKE_CLIENT, 'c'), 'invalid_grant', 400);
  await rejectsWith(rw.exchangeCode(FAKE_CLIENT, 'c'), 'RWGPS said 502', 502);
  await assert.rejects(rw.exchangeCode(FAKE_CLIENT, 'c'), /access token/);

  await rw.revokeToken(FAKE_CLIENT, FAKE_TOKEN);
  assert.deepEqual(JSON.parse(fake.log.at(-1).body), { client_id: FAKE_CLIENT.clientId, client_secret: FAKE_CLIENT.clientSecret, token: FAKE_TOKEN });
  fake.script('oauth_revoke', { abort: true }, { status: 500 });
  await rw.revokeToken(FAKE_CLIENT, FAKE_TOKEN);
  await rw.revokeToken(FAKE_CLIENT, FAKE_TOKEN);

  // Across every request of this test: no token in an address, the secret only in the two bodies.
  for (const e of fake.log) {
    assert.ok(!e.url.includes(FAKE_TOKEN), e.url);
    assert.ok(!e.url.includes(FAKE_CLIENT.clientSecret), e.url);
    if (e.body.includes(FAKE_CLIENT.clientSecret)) assert.ok(['oauth_token', 'oauth_revoke'].includes(e.name), e.name);
    if (e.headers.authorization) assert.ok(e.path.startsWith('/api/v1/'), e.path);
  }
});
