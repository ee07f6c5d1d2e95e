// Toasts: the page's one way to talk to the rider.
import { toastText } from './keys.js';

export const MAX_TOASTS = 4;
export const TOAST_MS = 2200;
const LEAVE_MS = 200;

export const CANT_ROUTE = [
  "Can't route there!",
  'No roads that way',
  'Hmm, no way through',
  "Even a gravel bike can't go there",
];

let funToasts = globalThis.window?.tavioFunToasts !== false;
const timers = new WeakMap();
const texts = new WeakMap();

export function setFunToasts(on) { funToasts = !!on; }
export function funToastsOn() { return funToasts; }

export function say(text) {
  const box = document.getElementById('toasts');
  if (!box) return;
  const shown = toastText(text);
  let toast = [...box.children].find((el) => texts.get(el) === shown && !el.classList.contains('leaving'));
  if (!toast) {
    toast = document.createElement('div');
    toast.className = 'toast';
    toast.textContent = shown;
    texts.set(toast, shown);
    box.append(toast);
    const el = toast;
    requestAnimationFrame(() => { if (!el.classList.contains('leaving')) el.classList.add('show'); });
    while (box.children.length > MAX_TOASTS) box.firstElementChild.remove();
  }
  clearTimeout(timers.get(toast));
  const el = toast;
  timers.set(el, setTimeout(() => {
    el.classList.add('leaving');
    el.classList.remove('show');
    setTimeout(() => el.remove(), LEAVE_MS);
  }, TOAST_MS));
}

export function cheer(text) {
  if (funToasts) say(text);
}

export function cantRoute() {
  const map = document.getElementById('map');
  if (map) {
    map.classList.remove('shake-no');
    void map.offsetWidth;
    map.classList.add('shake-no');
  }
  say(CANT_ROUTE[Math.floor(Math.random() * CANT_ROUTE.length)]);
}
