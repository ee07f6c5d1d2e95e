import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keyAction, rewriteShortcut, toastText, isMac, tagsKey, isTextTarget } from '../../../web/keys.js';

const pc = { mac: false };
const act = (ev, ctx = pc) => {
  const r = keyAction({ ctrlKey: false, metaKey: false, shiftKey: false, ...ev }, ctx);
  return r && { action: r.action, arg: r.arg, prevent: r.prevent };
};

test('key to action, first match wins', () => {
  const table = [
    [{ key: 'z', ctrlKey: true }, { action: 'undo', arg: undefined, prevent: true }],
    [{ key: 'Z', ctrlKey: true, shiftKey: true }, { action: 'redo', arg: undefined, prevent: true }],
    [{ key: 's', ctrlKey: true }, { action: 'save', arg: undefined, prevent: true }],
    [{ key: 'f', ctrlKey: true }, { action: 'search', arg: undefined, prevent: true }],
    [{ key: '/' }, { action: 'search', arg: undefined, prevent: true }],
    [{ key: 'p', ctrlKey: true }, null],
    [{ key: 'c', ctrlKey: true }, null],
    [{ key: '1', ctrlKey: true }, null],
    [{ key: '1' }, { action: 'mode', arg: 'direct', prevent: false }],
    [{ key: '2' }, { action: 'mode', arg: 'alternatives', prevent: false }],
    [{ key: '3' }, { action: 'mode', arg: 'scribble', prevent: false }],
    [{ key: '4' }, { action: 'mode', arg: 'hand', prevent: false }],
    [{ key: '5' }, { action: 'stamp', arg: undefined, prevent: false }],
    [{ key: 'N', shiftKey: true }, { action: 'newRoute', arg: undefined, prevent: false }],
    [{ key: 'n' }, { action: 'newRoute', arg: undefined, prevent: false }],
    [{ key: 't' }, { action: 'threeD', arg: undefined, prevent: false }],
    [{ key: 'P' }, { action: 'party', arg: undefined, prevent: false }],
    [{ key: 'e' }, { action: 'erase', arg: undefined, prevent: false }],
    [{ key: 'c' }, { action: 'cut', arg: undefined, prevent: false }],
    [{ key: 'r' }, { action: 'ride', arg: undefined, prevent: false }],
    [{ key: 'h' }, { action: 'highlights', arg: undefined, prevent: false }],
    [{ key: 'Delete' }, { action: 'deleteMarker', arg: undefined, prevent: false }],
    [{ key: 'Backspace' }, { action: 'deleteMarker', arg: undefined, prevent: false }],
    [{ key: 'Escape' }, { action: 'escape', arg: undefined, prevent: false }],
    [{ key: 'x' }, null],
    [{ key: ' ' }, null],
    [{ key: '!', shiftKey: true }, null],
  ];
  for (const [ev, want] of table) assert.deepEqual(act(ev), want, JSON.stringify(ev));
});

test('on a Mac the command key is Meta; Ctrl there is a plain key', () => {
  assert.equal(act({ key: 'z', metaKey: true }, { mac: true }).action, 'undo');
  assert.equal(act({ key: 'z', ctrlKey: true }, { mac: true }), null);
  assert.equal(act({ key: 'z', metaKey: true }, pc), null);
});

test('text fields take every key as typing', () => {
  for (const key of ['n', '5', '/', ' ', 'Escape', 'Delete', 'z']) {
    assert.equal(keyAction({ key, ctrlKey: key === 'z' }, { inText: true }), null, key);
  }
  for (const tag of ['input', 'TEXTAREA', 'select']) assert.equal(isTextTarget(tag), true);
  for (const tag of ['button', 'DIV', undefined]) assert.equal(isTextTarget(tag), false);
});

test('while riding only Space and Escape act, every default is prevented', () => {
  const riding = { riding: true };
  assert.deepEqual(act({ key: ' ' }, riding), { action: 'hop', arg: undefined, prevent: true });
  assert.deepEqual(act({ key: 'Escape' }, riding), { action: 'stopRide', arg: undefined, prevent: true });
  for (const ev of [{ key: 'N' }, { key: '1' }, { key: 'z', ctrlKey: true }]) {
    assert.deepEqual(act(ev, riding), { action: null, arg: undefined, prevent: true });
  }
});

test('shortcut labels are rewritten for Ctrl', () => {
  const table = [
    ['⌘Z', 'Ctrl+Z'],
    ['⇧⌘Z', 'Ctrl+Shift+Z'],
    ['⌘S', 'Ctrl+S'],
    ['Save to RWGPS (⌘S)', 'Save to RWGPS (Ctrl+S)'],
    ['Redo (Cmd+Shift+Z)', 'Redo (Ctrl+Shift+Z)'],
    ['Undo (Cmd+Z)', 'Undo (Ctrl+Z)'],
    ['/ or ⌘F', '/ or Ctrl+F'],
    ['⇧⌘A ⇧⌘B', 'Ctrl+Shift+A ⇧Ctrl+B'],
    ['3D terrain (T)', '3D terrain (T)'],
  ];
  for (const [from, to] of table) assert.equal(rewriteShortcut(from), to);
});

test('platform and tags key', () => {
  assert.equal(isMac('MacIntel'), true);
  assert.equal(isMac('Linux x86_64'), false);
  assert.equal(isMac(undefined), false);
  assert.equal(tagsKey(false), 'Alt');
  assert.equal(tagsKey(true), 'Control');
});

test('toast text keeps fi and fl apart with a zero-width non-joiner', () => {
  const table = [
    ['Snip!', 'Snip!'],
    ['fine', 'f\u200Cine'],
    ['Back to flat', 'Back to f\u200Clat'],
    ['Fill fifty fluffy', 'Fill f\u200Cifty f\u200Cluffy'],
    ['off', 'off'],
    ['FI fI', 'FI fI'],
    [42, '42'],
    [undefined, ''],
  ];
  for (const [from, to] of table) assert.equal(toastText(from), to);
});
