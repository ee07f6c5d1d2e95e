// The planner page: start-up in order, the wiring between modules and the page API.
import { SPLASH_MS } from './splash.js';
import { state, ui, doc, undo, redo, startState, keepForUpdate, keepCamera } from './state.js';
import { refresh, setUnits } from './refresh.js';
import { setMetric } from './units.js';
import { RAINBOW } from './palette.js';
import {
  createMap, setOverlay, overlays, toggleHighlights, toggle3d, peekUnderRoutes, getMap,
} from './mapview.js';
import { say, setFunToasts } from './toasts.js';
import {
  hooks, applyStoredToolbarSide, setToolbarSide, installKeys, rewriteLabels, fillIcons, installUpdateBanner,
} from './shell.js';
import { installProfile } from './elevation.js';
import { installRoutesPane } from './routesPane.js';
import {
  installToolbarTools, installTools, setMode, toggleTool, cancelPick, setShiftHand, riding,
} from './tools.js';
import { installSelectionBar, clearSelection, runClear, startNewRoute } from './selection.js';
import * as sfx from './sfx.js';

const startedAt = performance.now();

// Hands the screen over from the splash, never sooner than its minimum time.
let splashLeft = null;
function leaveSplash() {
  splashLeft ??= new Promise((resolve) => {
    setTimeout(() => {
      const splash = document.getElementById('splash');
      if (splash) {
        splash.addEventListener('transitionend', () => splash.remove(), { once: true });
        splash.classList.add('done');
        // No transition (reduced motion, hidden tab): it still goes.
        setTimeout(() => splash.remove(), 1500);
      }
      resolve();
    }, Math.max(0, SPLASH_MS - (performance.now() - startedAt)));
  });
  return splashLeft;
}

function safely(fn) {
  try { return fn(); } catch (err) { console.error(err); return undefined; }
}

startState();
setMetric(window.tavioUnits === 'metric');
applyStoredToolbarSide();

// Without WebGL there is no map, but the rest of the page still starts.
const map = safely(() => createMap('map', {
  view: state.view,
  keepCamera,
  hasRainbow: () => doc().routes.some((r) => r.color === RAINBOW),
  onSurfaceOverlay: (on) => ui.strip?.setSurfaceVisible?.(on),
  onStyleFailed: () => leaveSplash().then(() => say("Couldn't load the map")),
  onReady: (m) => {
    safely(() => installTools(m));
    refresh().catch((err) => console.error(err));
  },
})) ?? null;
ui.map = map;
if (map) map.once('load', leaveSplash);
else leaveSplash().then(() => say("Couldn't load the map"));
// Whatever the network does, the splash never stays up for good.
setTimeout(leaveSplash, SPLASH_MS + 8000);

safely(installProfile);
safely(() => ui.strip?.setSurfaceVisible?.(overlays.surface));
safely(installRoutesPane);
safely(installToolbarTools);
safely(installSelectionBar);

const $ = (id) => document.getElementById(id);
$('undo')?.addEventListener('click', () => undo());
$('redo')?.addEventListener('click', () => redo());
$('three-d')?.addEventListener('click', () => toggle3d());
$('search-toggle')?.addEventListener('click', () => hooks.openSearch());
$('save')?.addEventListener('click', () => hooks.openSave());
$('party')?.addEventListener('click', () => hooks.toggleParty());
$('fun-ride')?.addEventListener('click', () => hooks.ride());
for (const b of document.querySelectorAll('[data-overlay]')) {
  b.addEventListener('click', () => setOverlay(b.dataset.overlay, !overlays[b.dataset.overlay]));
}

hooks.riding = riding;
installKeys({
  setShiftHand,
  peek: (on) => peekUnderRoutes(on),
  actions: {
    undo: () => undo(),
    redo: () => redo(),
    save: () => hooks.openSave(),
    search: () => hooks.openSearch(),
    mode: (m) => setMode(m),
    stamp: () => toggleTool('stamp'),
    newRoute: () => startNewRoute(),
    threeD: () => toggle3d(),
    party: () => hooks.toggleParty(),
    erase: () => runClear('erase'),
    cut: () => runClear('cut'),
    ride: () => hooks.ride(),
    highlights: () => toggleHighlights(),
    deleteMarker: () => hooks.deleteSelectedMarker(),
    escape: () => {
      safely(cancelPick);
      safely(() => hooks.closeSave());
      safely(() => hooks.deselectMarker());
      safely(clearSelection);
    },
    hop: () => hooks.hop(),
    stopRide: () => hooks.stopRide(),
  },
});
map?.boxZoom?.disable();

rewriteLabels();
fillIcons(null);
const { showUpdate, updateFailed } = installUpdateBanner({ keepForUpdate });

window.coursemill = {
  setUnits(units) {
    return setUnits(units);
  },
  setSound(on) { sfx.setSound?.(!!on); },
  setFunToasts(on) { setFunToasts(on); },
  setToolbarSide,
  tour() { hooks.tour?.(); },
  oauthResult(code, error, st) { hooks.oauthResult?.(code, error, st); },
  showUpdate,
  updateFailed,
  get map() { return getMap(); },
  state,
  doc,
};
