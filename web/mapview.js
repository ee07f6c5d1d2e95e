// The map: style, camera, controls, the page's sources and layers, overlays and 3D.
import * as maplibregl from './vendor/maplibre-gl.mjs';
import { STYLE_URL, VECTOR_HOST } from './rwgps.js';
import { saved, remember } from './store.js';
import { GHOST } from './palette.js';
import { rainbowGradient, swoopCamera, easeHeight, swoopGoesOn, SWOOP_PITCH } from './mapmath.js';
import { say, cheer } from './toasts.js';
import * as sfx from './sfx.js';
import * as markers from './markers.js';

export { ROUTE_PALETTE, ROUTE_COLORS, RAINBOW, GHOST, ALT_COLORS, casingFor, solid } from './palette.js';
export { distanceMarkers, rainbowGradient } from './mapmath.js';

export const DEFAULT_VIEW = Object.freeze({ center: [-122.6587, 45.5122], zoom: 12, bearing: 0, pitch: 0 });
export const MAX_PITCH = 80;
export const EXAGGERATION = 1.4;
export const RAINBOW_STEP_MS = 90;
export const STYLE_RETRY_MS = 30000;
const MARKER_IMAGES_WAIT_MS = 8000;

export const MTB_LAYERS = ['mtb_casing', 'mtb_imba', 'mtb_sts_to_imba', 'label_mtb_imba', 'label_mtb_sts_to_imba'];
export const ROUTE_LAYERS = ['route-casing', 'route', 'route-rainbow', 'selection', 'waypoints', 'ends'];
const OVERLAY_LAYERS = {
  arrows: ['route-arrows'],
  surface: ['surface-unpaved', 'surface-unknown'],
  distance: ['distance-dots', 'distance-labels'],
};

export const OVERLAY_DEFAULTS = Object.freeze({ arrows: false, surface: true, highlights: false, distance: false, mtb: false });
export const overlays = { ...OVERLAY_DEFAULTS };

const EMPTY = () => ({ type: 'FeatureCollection', features: [] });
const EMPTY_LINE = () => ({ type: 'Feature', properties: {}, geometry: { type: 'LineString', coordinates: [] } });
const ACTIVE = ['boolean', ['get', 'active'], false];
const ghost = ['case', ACTIVE, 1, GHOST];
const byActive = (on, off) => ['case', ACTIVE, on, off];
const ROUND = { 'line-join': 'round', 'line-cap': 'round' };

function routeLayers() {
  return [
    { id: 'route-casing', type: 'line', source: 'route', layout: ROUND,
      paint: { 'line-color': ['get', 'casing'], 'line-width': byActive(5.5, 4), 'line-opacity': ghost } },
    { id: 'selection', type: 'line', source: 'selection', layout: ROUND,
      paint: { 'line-color': '#212121', 'line-width': 9, 'line-opacity': 0.35 } },
    { id: 'erase-trail', type: 'line', source: 'erase-trail', layout: ROUND,
      paint: { 'line-color': '#212121', 'line-width': 28, 'line-opacity': 0.14 } },
    { id: 'erase-trail-start', type: 'circle', source: 'erase-trail', filter: ['==', ['geometry-type'], 'Point'],
      paint: { 'circle-color': '#212121', 'circle-radius': 14, 'circle-opacity': 0.14 } },
    { id: 'erase-preview', type: 'line', source: 'erase-preview', layout: ROUND,
      paint: { 'line-color': '#e03131', 'line-width': 10, 'line-opacity': 0.45 } },
    { id: 'route', type: 'line', source: 'route', filter: ['!=', ['get', 'color'], 'rainbow'], layout: ROUND,
      paint: { 'line-color': ['get', 'color'], 'line-width': byActive(3.25, 2.25), 'line-opacity': ghost } },
    { id: 'route-rainbow', type: 'line', source: 'route-rainbow', layout: ROUND,
      paint: { 'line-gradient': rainbowGradient(0), 'line-width': byActive(3.25, 2.25), 'line-opacity': ghost } },
    { id: 'surface-unpaved', type: 'line', source: 'surfaces', filter: ['==', ['get', 'group'], 'unpaved'],
      layout: { 'line-join': 'bevel', 'line-cap': 'square' },
      paint: { 'line-color': '#ffffff', 'line-width': byActive(1.4, 1), 'line-dasharray': [2, 1.5], 'line-opacity': ghost } },
    { id: 'surface-unknown', type: 'line', source: 'surfaces', filter: ['==', ['get', 'group'], 'unknown'], layout: ROUND,
      paint: { 'line-color': '#ffffff', 'line-width': byActive(0.9, 0.7), 'line-opacity': ghost } },
    { id: 'alternatives', type: 'line', source: 'alternatives', layout: ROUND,
      paint: { 'line-color': ['get', 'color'], 'line-width': 4, 'line-dasharray': [2, 1.5] } },
    { id: 'scribble', type: 'line', source: 'scribble', layout: ROUND,
      paint: { 'line-color': '#212121', 'line-width': 3, 'line-dasharray': [1, 1.5], 'line-opacity': 0.7 } },
    { id: 'waypoints', type: 'circle', source: 'waypoints',
      paint: { 'circle-radius': 4, 'circle-color': '#ffffff', 'circle-stroke-width': 2, 'circle-stroke-color': ['get', 'color'] } },
    { id: 'ends', type: 'circle', source: 'ends',
      paint: {
        'circle-radius': byActive(7, 6),
        'circle-color': ['match', ['get', 'end'], 'start', '#2f9e44', '#e03131'],
        'circle-stroke-width': 2, 'circle-stroke-color': '#ffffff',
        'circle-opacity': ghost, 'circle-stroke-opacity': ghost,
      } },
    { id: 'stop-pins', type: 'circle', source: 'stops',
      paint: { 'circle-radius': 9, 'circle-color': ['get', 'color'], 'circle-stroke-width': 2, 'circle-stroke-color': '#ffffff' } },
    { id: 'stop-letters', type: 'symbol', source: 'stops',
      layout: { 'text-field': ['get', 'letter'], 'text-font': ['Noto Sans Regular'], 'text-size': 11,
        'text-allow-overlap': true, 'text-ignore-placement': true },
      paint: { 'text-color': '#ffffff' } },
    { id: 'drag', type: 'circle', source: 'drag',
      paint: { 'circle-radius': 6, 'circle-color': '#ffffff', 'circle-stroke-width': 2, 'circle-stroke-color': '#212121' } },
    { id: 'marker-halo', type: 'circle', source: 'markers',
      filter: ['all', ['==', ['get', 'selected'], true], ['!=', ['get', 'waypoint'], true]],
      paint: { 'circle-radius': 22, 'circle-color': '#ffffff', 'circle-stroke-width': 2, 'circle-stroke-color': '#212121' } },
    { id: 'markers', type: 'symbol', source: 'markers',
      layout: {
        'icon-image': ['case', ['==', ['get', 'waypoint'], true], ['concat', 'wp:', ['get', 'kind']], ['get', 'kind']],
        'icon-anchor': ['case', ['==', ['get', 'waypoint'], true], 'bottom', 'center'],
        'icon-size': ['case', ['all', ['==', ['get', 'waypoint'], true], ['==', ['get', 'selected'], true]], 1.25, 1],
        'icon-allow-overlap': true, 'icon-ignore-placement': true,
      } },
    { id: 'scrub-shadow', type: 'circle', source: 'scrub',
      paint: { 'circle-radius': 6, 'circle-color': '#000000', 'circle-opacity': 0.25, 'circle-blur': 0.6 } },
    { id: 'scrub', type: 'circle', source: 'scrub',
      paint: { 'circle-radius': 6, 'circle-color': '#ffd400', 'circle-stroke-width': 3, 'circle-stroke-color': '#1b1420' } },
  ];
}

const arrowsLayer = () => ({
  id: 'route-arrows', type: 'symbol', source: 'route',
  layout: { 'symbol-placement': 'line', 'symbol-spacing': 90, 'icon-image': 'route-arrow',
    'icon-allow-overlap': true, 'icon-rotation-alignment': 'map' },
  paint: { 'icon-opacity': ghost },
});

const distanceLayers = () => [
  { id: 'distance-dots', type: 'circle', source: 'distance',
    paint: { 'circle-radius': 9, 'circle-color': '#ffffff', 'circle-stroke-width': 2, 'circle-stroke-color': '#212121' } },
  { id: 'distance-labels', type: 'symbol', source: 'distance',
    layout: { 'text-field': ['get', 'label'], 'text-font': ['Noto Sans Bold'], 'text-size': 10, 'text-allow-overlap': true },
    paint: { 'text-color': '#212121' } },
];

// RWGPS Highlights: the tile source and its two layers, hidden until the overlay is on.
function addHighlights(map) {
  map.addSource('highlights', { type: 'vector', url: `${VECTOR_HOST}/data/community_poi.json`, minzoom: 6, maxzoom: 14 });
  map.addLayer({ id: 'highlights', type: 'symbol', source: 'highlights', 'source-layer': 'community_poi',
    layout: { visibility: 'none', 'icon-image': ['concat', 'cpoi:', ['get', 'poi_type_name']], 'icon-allow-overlap': true,
      'symbol-sort-key': ['-', 0, ['to-number', ['get', 'score'], 0]],
      'text-field': ['coalesce', ['get', 'name'], ''], 'text-font': ['Noto Sans Regular'], 'text-size': 12,
      'text-anchor': 'top', 'text-offset': [0, 0.8], 'text-optional': true },
    paint: { 'text-color': '#424242', 'text-halo-color': '#fff', 'text-halo-width': 1 } });
  map.addLayer({ id: 'highlight-selected', type: 'symbol', source: 'highlights', 'source-layer': 'community_poi',
    filter: ['==', ['get', 'id'], -1],
    layout: { visibility: 'none', 'icon-image': ['concat', 'cpoi:', ['get', 'poi_type_name'], ':selected'],
      'icon-anchor': 'bottom', 'icon-allow-overlap': true } });
}

// A chevron, 32 x 32 shown at pixel ratio 2: a dark stroke under a white one, so it reads on any route colour.
export function arrowImage() {
  const c = document.createElement('canvas');
  c.width = 32; c.height = 32;
  const g = c.getContext('2d');
  g.lineCap = 'round'; g.lineJoin = 'round';
  const chevron = () => { g.beginPath(); g.moveTo(11, 7); g.lineTo(21, 16); g.lineTo(11, 25); g.stroke(); };
  g.strokeStyle = 'rgba(0,0,0,0.5)'; g.lineWidth = 8; chevron();
  g.strokeStyle = '#ffffff'; g.lineWidth = 4; chevron();
  return g.getImageData(0, 0, 32, 32);
}

// Stand-in for the pixel house until the pixel art lands.
function homeImage() {
  const c = document.createElement('canvas');
  c.width = 40; c.height = 40;
  const g = c.getContext('2d');
  g.fillStyle = '#1b1420';
  g.fillRect(6, 18, 28, 20); g.beginPath(); g.moveTo(2, 20); g.lineTo(20, 4); g.lineTo(38, 20); g.fill();
  g.fillStyle = '#ffd400'; g.fillRect(10, 21, 20, 14);
  g.fillStyle = '#1b1420'; g.fillRect(17, 26, 6, 9);
  return g.getImageData(0, 0, 40, 40);
}

function storedView() {
  const v = saved('view', null);
  const ok = v && Array.isArray(v.center) && v.center.length >= 2 && v.center.every(Number.isFinite) &&
    Number.isFinite(v.zoom);
  if (!ok) return { ...DEFAULT_VIEW };
  return { center: [v.center[0], v.center[1]], zoom: v.zoom,
    bearing: Number.isFinite(v.bearing) ? v.bearing : 0, pitch: Number.isFinite(v.pitch) ? v.pitch : 0 };
}

function storedOverlays() {
  const s = saved('overlays', null);
  const out = { ...OVERLAY_DEFAULTS };
  if (s && typeof s === 'object' && !Array.isArray(s)) {
    for (const k of Object.keys(OVERLAY_DEFAULTS)) if (typeof s[k] === 'boolean') out[k] = s[k];
  }
  return out;
}

const quietly = (fn) => { try { fn(); } catch { /* storage refused: nothing to keep */ } };

let map = null;
let ready = false;
let styleReady = false;
let hooks = {};
let rainbowShift = 0;

export const getMap = () => map;

// Makes the map in `container`. `opts.onReady` runs once the page's layers exist;
// `opts.hasRainbow` tells the drift whether any route is a rainbow; `opts.onStyleFailed` on a style that cannot load.
export function createMap(container, opts = {}) {
  hooks = opts;
  maplibregl.setWorkerUrl(new URL('./vendor/maplibre-gl-worker.mjs', import.meta.url).href);
  Object.assign(overlays, storedOverlays());
  const view = opts.view ?? storedView();
  map = new maplibregl.Map({
    container,
    style: opts.style ?? STYLE_URL,
    center: view.center, zoom: view.zoom, bearing: view.bearing, pitch: view.pitch,
    maxPitch: MAX_PITCH,
    boxZoom: false,
    attributionControl: false,
  });
  map.addControl(new maplibregl.AttributionControl({ compact: true }), 'bottom-right');
  map.addControl(new maplibregl.NavigationControl({ showZoom: false, showCompass: true, visualizePitch: false }), 'bottom-right');

  map.on('moveend', () => {
    const c = map.getCenter();
    const camera = { center: [c.lng, c.lat], zoom: map.getZoom(), bearing: map.getBearing(), pitch: map.getPitch() };
    if (opts.keepCamera) opts.keepCamera(camera);
    else quietly(() => remember('view', camera));
  });
  map.on('style.load', () => { styleReady = true; stopRetry(); });
  map.on('error', (e) => {
    if (styleReady) return;
    // A failed style leaves the map without layers; everything else on the page keeps working.
    if (!toldFailure) {
      toldFailure = true;
      if (hooks.onStyleFailed) hooks.onStyleFailed(e);
      else say("Couldn't load the map");
    }
    scheduleRetry(opts.style ?? STYLE_URL);
  });
  map.once('load', () => { setUp().catch(() => {}); });

  for (const ev of ['rotatestart', 'pitchstart']) {
    map.on(ev, (e) => {
      // A compass click also turns the map, but it is not the rider tilting it by hand.
      if (e.originalEvent && e.originalEvent.type !== 'click' && ready && !map.getTerrain()) set3d(true, { tilt: false });
    });
  }
  return map;
}

let retryTimer = null;
let toldFailure = false;
let onlineHandler = null;
function scheduleRetry(style) {
  if (retryTimer) return;
  const retry = () => {
    stopRetry();
    if (!styleReady) map.setStyle(style, { diff: false });
  };
  retryTimer = setTimeout(retry, STYLE_RETRY_MS);
  onlineHandler = retry;
  window.addEventListener('online', onlineHandler);
}
function stopRetry() {
  clearTimeout(retryTimer);
  retryTimer = null;
  if (onlineHandler) window.removeEventListener('online', onlineHandler);
  onlineHandler = null;
}

// Each step stands on its own: one that fails leaves the others to run.
function step(fn) {
  try { fn(); } catch (err) { console.error(err); }
}

async function setUp() {
  // The marker pictures come first, but a picture that never arrives must not hold the map back.
  try {
    await Promise.race([markers.addMarkerImages?.(map), new Promise((r) => setTimeout(r, MARKER_IMAGES_WAIT_MS))]);
  } catch (err) { console.error(err); }
  step(() => {
    if (!map.hasImage('home')) map.addImage('home', homeImage(), { pixelRatio: 2 });
    map.addSource('home', { type: 'geojson', data: EMPTY() });
    map.addLayer({ id: 'home', type: 'symbol', source: 'home',
      layout: { 'icon-image': 'home', 'icon-anchor': 'bottom', 'icon-allow-overlap': true, 'icon-ignore-placement': true } });
  });
  step(() => hooks.onHome?.(map));
  step(() => {
    for (const id of ['route', 'surfaces', 'ends', 'waypoints', 'stops', 'markers', 'scrub', 'alternatives', 'drag']) {
      map.addSource(id, { type: 'geojson', data: EMPTY() });
    }
    for (const id of ['scribble', 'selection', 'erase-preview', 'erase-trail']) {
      map.addSource(id, { type: 'geojson', data: EMPTY_LINE() });
    }
  });
  step(() => addHighlights(map));
  step(() => {
    map.addSource('route-rainbow', { type: 'geojson', data: EMPTY(), lineMetrics: true });
    for (const layer of routeLayers()) map.addLayer(layer);
    startDrift();
  });
  step(() => {
    if (!map.hasImage('route-arrow')) map.addImage('route-arrow', arrowImage(), { pixelRatio: 2 });
    map.on('styleimagemissing', onMissingImage);
    map.addLayer(arrowsLayer(), 'scribble');
    map.addSource('distance', { type: 'geojson', data: EMPTY() });
    for (const layer of distanceLayers()) map.addLayer(layer, 'marker-halo');
  });
  ready = true;
  for (const name of Object.keys(overlays)) step(() => setOverlay(name, overlays[name], { store: false }));
  if (saved('threeD', false) === true) step(() => set3d(true, { tilt: false }));
  step(() => hooks.onReady?.(map));
}

async function onMissingImage(e) {
  const id = e.id;
  if (!id?.startsWith('wp:') || typeof markers.waypointImage !== 'function') return;
  try {
    const img = await markers.waypointImage(id.slice(3));
    if (img && !map.hasImage(id)) map.addImage(id, img, { pixelRatio: 2 });
  } catch { /* that kind draws no icon */ }
}

function setVisible(id, on) {
  if (map?.getLayer(id)) map.setLayoutProperty(id, 'visibility', on ? 'visible' : 'none');
}

function lightOverlayButtons() {
  for (const [name, on] of Object.entries(overlays)) {
    document.querySelector(`[data-overlay="${name}"]`)?.classList.toggle('active', !!on);
  }
  document.getElementById('overlays-toggle')?.classList.toggle('active', Object.values(overlays).some(Boolean));
}

// One overlay on or off; all overlays are stored again.
export function setOverlay(name, on, { store = true } = {}) {
  if (!(name in OVERLAY_DEFAULTS)) return;
  overlays[name] = !!on;
  if (store) quietly(() => remember('overlays', { ...overlays }));
  lightOverlayButtons();
  if (OVERLAY_LAYERS[name] && !peeking) for (const id of OVERLAY_LAYERS[name]) setVisible(id, on);
  if (name === 'surface') hooks.onSurfaceOverlay?.(!!on);
  if (name === 'highlights') {
    setVisible('highlights', on);
    setVisible('highlight-selected', on);
    if (!on) selectHighlight(null);
  }
  if (name === 'mtb') for (const id of MTB_LAYERS) setVisible(id, on);
}

export function selectHighlight(id) {
  if (map?.getLayer('highlight-selected')) map.setFilter('highlight-selected', ['==', ['get', 'id'], id ?? -1]);
}

export function toggleHighlights() {
  setOverlay('highlights', !overlays.highlights);
}

// Space held: the routes and their overlays step aside to show the map under them.
let peeking = false;
export function peekUnderRoutes(on) {
  if (!map?.getLayer('route')) return false;
  if (on === peeking) return true;
  peeking = on;
  const overlayIds = Object.values(OVERLAY_LAYERS).flat();
  if (on) {
    for (const id of [...ROUTE_LAYERS, ...overlayIds]) setVisible(id, false);
  } else {
    for (const id of ROUTE_LAYERS) setVisible(id, true);
    for (const [name, ids] of Object.entries(OVERLAY_LAYERS)) for (const id of ids) setVisible(id, overlays[name]);
  }
  return true;
}

// The rainbow drift: the gradient turns only while a rainbow route exists.
function startDrift() {
  let last = 0;
  const frame = (now) => {
    if (now - last > RAINBOW_STEP_MS && hooks.hasRainbow?.()) {
      last = now;
      rainbowShift = (rainbowShift + 6) % 360;
      if (map.getLayer('route-rainbow')) map.setPaintProperty('route-rainbow', 'line-gradient', rainbowGradient(rainbowShift));
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

let swoopRun = null;

function cancelSwoop() {
  if (!swoopRun) return;
  cancelAnimationFrame(swoopRun.raf);
  swoopRun = null;
  map.setCenterClampedToGround(true);
}

export const is3d = () => !!map?.getTerrain();

// 3D terrain on or off; with `tilt` the camera eases to 60 or back to 0.
export function set3d(on, { tilt = true } = {}) {
  if (!map || !ready) return false;
  const button = document.getElementById('three-d');
  if (on) {
    if (!map.getSource('terrain-dem')) {
      const hillshade = map.getSource('hillshade');
      const dem = hillshade?.type === 'raster-dem' ? hillshade.serialize() : null;
      if (!dem) {
        button?.classList.remove('active');
        quietly(() => remember('threeD', false));
        say('3D terrain is not available on this map');
        return false;
      }
      map.addSource('terrain-dem', { ...dem });
    }
    map.setTerrain({ source: 'terrain-dem', exaggeration: EXAGGERATION });
  } else {
    cancelSwoop();
    map.setTerrain(null);
  }
  if (tilt) map.easeTo({ pitch: on ? SWOOP_PITCH : 0 });
  button?.classList.toggle('active', !!on);
  quietly(() => remember('threeD', !!on));
  return true;
}

export function toggle3d() {
  if (!map || !ready) return;
  if (!map.getTerrain()) {
    map.setCenterClampedToGround(false);
    if (!set3d(true, { tilt: false })) { map.setCenterClampedToGround(true); return; }
    sfx.wow?.();
    cheer('Wow!');
    swoop();
  } else {
    sfx.flatten?.();
    cheer('Back to flat');
    set3d(false);
  }
}

// Tilts the camera in with a little turn, following the ground's height as the tiles arrive.
export function swoop() {
  if (!map) return;
  cancelSwoop();
  map.stop();
  map.setCenterClampedToGround(false);
  const p0 = map.getPitch();
  const b0 = map.getBearing();
  let h = map.getCenterElevation?.() ?? 0;
  let start = null;
  let last = 0;
  const run = { raf: 0 };
  const frame = (now) => {
    if (swoopRun !== run) return;
    if (start === null) { start = now; last = now; }
    const elapsed = now - start;
    const g = map.queryTerrainElevation(map.getCenter()) ?? h;
    h = easeHeight(h, g, now - last);
    last = now;
    const cam = swoopCamera(p0, b0, elapsed);
    map.jumpTo({ pitch: cam.pitch, bearing: cam.bearing, elevation: h });
    if (swoopGoesOn(cam.t, h, g, elapsed)) {
      run.raf = requestAnimationFrame(frame);
    } else {
      swoopRun = null;
      map.setCenterClampedToGround(true);
    }
  };
  swoopRun = run;
  run.raf = requestAnimationFrame(frame);
}

