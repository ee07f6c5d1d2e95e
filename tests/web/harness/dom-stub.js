// A permissive stand-in for the DOM in Node tests of modules that the page's DOM modules
// are imported beside: every element exists, takes any property and answers any call.
// Elements by id are kept, so tests can read what was written (textContent, disabled).
const NONE = new Set(['firstChild', 'lastChild', 'firstElementChild', 'lastElementChild', 'nextSibling',
  'previousSibling', 'nextElementSibling', 'previousElementSibling', 'parentNode', 'parentElement',
  'activeElement', 'offsetParent']);

function anything(props = {}) {
  const fn = function () {};
  return new Proxy(fn, {
    get(t, k) {
      if (k in props) return props[k];
      if (NONE.has(k)) return null;
      if (k === Symbol.toPrimitive) return () => '';
      if (k === 'then') return undefined;
      if (k === Symbol.iterator) return function* () {};
      if (k === 'length') return 0;
      if (typeof k === 'symbol') return undefined;
      props[k] = anything();
      return props[k];
    },
    set(t, k, v) { props[k] = v; return true; },
    apply() { return anything(); },
    construct() { return anything(); },
    has(t, k) { return k in props; },
  });
}

export function installDomStub() {
  const byId = new Map();
  const element = (id) => {
    if (!byId.has(id)) byId.set(id, anything({ id, textContent: '', disabled: false, hidden: false, children: [], classList: anything() }));
    return byId.get(id);
  };
  const document = anything({
    getElementById: element,
    querySelector: () => null,
    querySelectorAll: () => [],
    createElement: () => anything({ children: [], textContent: '' }),
    body: element('body'),
    documentElement: element('html'),
  });
  globalThis.document = document;
  if (!globalThis.window) globalThis.window = globalThis;
  globalThis.requestAnimationFrame ??= () => 0;
  globalThis.cancelAnimationFrame ??= () => {};
  globalThis.getComputedStyle ??= () => anything();
  return { document, element, byId };
}
