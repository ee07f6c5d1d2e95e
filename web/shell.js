// The page's frame: keyboard, Shift hand, Space peek, shortcut tags, flyouts, toolbar side, update banner.
import { keyAction, rewriteShortcut, isMac, tagsKey, isTextTarget } from './keys.js';
import { savedText, rememberText } from './store.js';
import { say } from './toasts.js';

// Features that land later plug in here; until then their keys do nothing.
export const hooks = {
  riding: () => false,
  touring: () => false,
  hop() {},
  stopRide() {},
  openSave() {},
  closeSave() {},
  openSearch() {},
  toggleParty() {},
  ride() {},
  deleteSelectedMarker() {},
  deselectMarker() {},
};

export const MAC = isMac(globalThis.navigator?.platform);
const $ = (id) => document.getElementById(id);

function inTextField(target) {
  return !!target && isTextTarget(target.tagName);
}

// Toolbar side: "left" puts it on the left, anything else on top.
export function applyToolbarSide(side) {
  document.body.classList.toggle('toolbar-left', side === 'left');
}

export function setToolbarSide(side) {
  applyToolbarSide(side);
  try { rememberText('toolbarSide', side); } catch { /* storage refused: the side holds for this run */ }
}

export function applyStoredToolbarSide() {
  applyToolbarSide(savedText('toolbarSide', 'top'));
}

// Off the Mac every tag and title reads Ctrl instead of the command key.
export function rewriteLabels(root = document) {
  if (MAC) return;
  for (const el of root.querySelectorAll('[data-shortcut], [title]')) {
    if (el.dataset.shortcut !== undefined) el.dataset.shortcut = rewriteShortcut(el.dataset.shortcut);
    if (el.hasAttribute('title')) el.title = rewriteShortcut(el.title);
  }
}

// Each data-icon control gets its picture once the pixel icons exist; until then it keeps its name as text.
export function fillIcons(iconUrl) {
  if (typeof iconUrl !== 'function') return;
  for (const el of document.querySelectorAll('[data-icon]')) {
    const url = iconUrl(el.dataset.icon);
    if (!url) continue;
    const img = document.createElement('img');
    img.src = url;
    img.alt = '';
    el.replaceChildren(img);
  }
  const routes = document.querySelector('.routes-icon');
  const url = iconUrl('routes');
  if (routes && url) routes.src = url;
}

// Flyouts: a pick in a `chosen` flyout keeps its menu shut until the pointer leaves.
export function installFlyouts() {
  for (const fly of document.querySelectorAll('.flyout')) {
    fly.addEventListener('mouseleave', () => fly.classList.remove('chosen'));
  }
}

function showTags(on) {
  document.body.classList.toggle('show-keys', on);
  for (const fly of document.querySelectorAll('.flyout')) {
    fly.classList.toggle('tags-open', on && !!fly.querySelector('.flyout-menu [data-shortcut]'));
  }
}

// Installs the Shift, Space and tags listeners and then the one keydown listener.
// `actions` maps each key action to a function; `setShiftHand` and `peek` come from the tools and the map.
export function installKeys({ actions, setShiftHand, peek }) {
  const tags = tagsKey(MAC);
  let hand = false;
  let peeking = false;

  const handOff = () => { if (hand) { hand = false; setShiftHand?.(false); } };
  const peekOff = () => { if (peeking) { peeking = false; peek?.(false); } };

  window.addEventListener('keydown', (e) => {
    if (e.key !== 'Shift' || inTextField(e.target) || hand) return;
    hand = true;
    setShiftHand?.(true);
  });
  window.addEventListener('keyup', (e) => { if (e.key === 'Shift') handOff(); });

  window.addEventListener('keydown', (e) => {
    if (e.key !== ' ' || inTextField(e.target)) return;
    if (hooks.riding()) return;
    e.preventDefault();
    if (peeking || e.repeat) return;
    if (peek?.(true)) peeking = true;
  });
  window.addEventListener('keyup', (e) => {
    if (e.key !== ' ' || inTextField(e.target)) return;
    e.preventDefault();
    peekOff();
  });

  window.addEventListener('keydown', (e) => {
    if (e.key !== tags) return;
    if (!MAC) e.preventDefault();
    showTags(true);
  });
  window.addEventListener('keyup', (e) => {
    if (e.key !== tags) return;
    if (!MAC) e.preventDefault();
    showTags(false);
  });

  window.addEventListener('blur', () => { showTags(false); handOff(); peekOff(); });

  window.addEventListener('keydown', (e) => {
    if (hooks.touring()) return;
    const r = keyAction(e, { mac: MAC, inText: inTextField(e.target), riding: hooks.riding() });
    if (!r) return;
    if (r.prevent) e.preventDefault();
    if (r.action) actions[r.action]?.(r.arg);
  });
}

const handler = () => window.webkit?.messageHandlers?.tavioUpdate;

function post(message) {
  const h = handler();
  if (!h) return null;
  try {
    return Promise.resolve(h.postMessage(message));
  } catch (err) {
    return Promise.reject(err);
  }
}

// The update banner and the start-up check. Returns the two page functions the shell calls.
export function installUpdateBanner({ keepForUpdate } = {}) {
  const banner = $('update');
  const text = banner?.querySelector('.update-text');
  const go = $('update-go');
  const later = $('update-later');

  function showUpdate(version) {
    if (!banner) return;
    text.textContent = `Tavio ${version ?? ''} is out`;
    banner.hidden = false;
  }

  function updateFailed(reason) {
    if (go) { go.textContent = 'Update'; go.disabled = false; }
    say(reason ? String(reason) : "Couldn't update. Try again later");
  }

  go?.addEventListener('click', () => {
    try { keepForUpdate?.(); } catch { /* the update goes on without the kept history */ }
    go.disabled = true;
    go.textContent = 'Updating…';
    const sent = post({ action: 'install' });
    if (!sent) updateFailed();
    else sent.catch(() => updateFailed());
  });
  later?.addEventListener('click', () => { banner.hidden = true; });

  post({ action: 'check' })?.catch(() => {});
  return { showUpdate, updateFailed };
}
