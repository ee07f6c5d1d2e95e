// Keyboard map, shortcut labels and the toast text rule. Pure: no DOM, no storage.

export const isMac = (platform) => String(platform ?? '').includes('Mac');

// The key that shows the shortcut tags: Alt off the Mac, Control on it.
export const tagsKey = (mac) => (mac ? 'Control' : 'Alt');

// Off the Mac the command key is Ctrl; labels are written for the Mac.
export function rewriteShortcut(text) {
  return String(text).replace('⇧⌘', 'Ctrl+Shift+').replaceAll('⌘', 'Ctrl+').replaceAll('Cmd+', 'Ctrl+');
}

// The pixel font draws "fi" and "fl" wrongly; a zero-width non-joiner keeps them apart.
export function toastText(text) {
  return String(text ?? '').replace(/f(?=[il])/g, 'f\u200C');
}

const MODE_KEYS = { 1: 'direct', 2: 'alternatives', 3: 'scribble', 4: 'hand' };
const LETTER_KEYS = { n: 'newRoute', t: 'threeD', p: 'party', e: 'erase', c: 'cut', r: 'ride', h: 'highlights' };

// What a keydown does. `key` is KeyboardEvent.key; ctx: { mac, inText, riding }.
// Returns { action, arg?, prevent } or null when the key is left alone.
export function keyAction(ev, ctx = {}) {
  if (ctx.inText) return null;
  const key = ev.key;
  if (ctx.riding) {
    if (key === ' ' || key === 'Spacebar') return { action: 'hop', prevent: true };
    if (key === 'Escape') return { action: 'stopRide', prevent: true };
    return { action: null, prevent: true };
  }
  const cmd = ctx.mac ? ev.metaKey : ev.ctrlKey;
  const k = typeof key === 'string' && key.length === 1 ? key.toLowerCase() : key;
  if (cmd) {
    if (k === 'z') return { action: ev.shiftKey ? 'redo' : 'undo', prevent: true };
    if (k === 's') return { action: 'save', prevent: true };
    if (k === 'f') return { action: 'search', prevent: true };
    return null;
  }
  if (k === '/') return { action: 'search', prevent: true };
  if (MODE_KEYS[k]) return { action: 'mode', arg: MODE_KEYS[k], prevent: false };
  if (k === '5') return { action: 'stamp', prevent: false };
  if (LETTER_KEYS[k]) return { action: LETTER_KEYS[k], prevent: false };
  if (key === 'Delete' || key === 'Backspace') return { action: 'deleteMarker', prevent: false };
  if (key === 'Escape') return { action: 'escape', prevent: false };
  return null;
}

// Focus in one of these takes every key as typing.
export const isTextTarget = (tagName) => ['INPUT', 'TEXTAREA', 'SELECT'].includes(String(tagName ?? '').toUpperCase());
