// Page preferences in web storage, each under coursemill.<key>.
const PREFIX = 'coursemill.';
let override = null;

function storage() {
  return override ?? globalThis.localStorage ?? null;
}

// Tests and benchmarks outside a browser hand in a Storage-like object.
export function useStorage(s) {
  override = s;
}

export function savedText(key, fallback = null) {
  try {
    const v = storage()?.getItem(PREFIX + key);
    return v === null || v === undefined ? fallback : v;
  } catch {
    return fallback;
  }
}

// Throws when the storage refuses the write; callers decide what that means.
export function rememberText(key, text) {
  const s = storage();
  if (!s) throw new Error('No web storage');
  s.setItem(PREFIX + key, String(text));
}

export function saved(key, fallback = null) {
  const text = savedText(key, null);
  if (text === null) return fallback;
  try {
    const v = JSON.parse(text);
    return v === null ? fallback : v;
  } catch {
    return fallback;
  }
}

export function remember(key, value) {
  rememberText(key, JSON.stringify(value));
}

export function forget(key) {
  try {
    storage()?.removeItem(PREFIX + key);
  } catch {
    // nothing to do: the key stays
  }
}
