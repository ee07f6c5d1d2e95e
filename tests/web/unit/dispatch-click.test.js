import test from 'node:test';
import assert from 'node:assert/strict';
import { decideClick, decidePress, hoverCursor, checkedMode } from '../../../web/dispatch.js';

const base = { riding: false, shift: false, tool: 'click', routeMode: 'direct', hasActive: true, activePoints: 3 };

// Each row: the situation, what lies under the click, and the one action expected.
const clickRows = [
  ['ride game takes every click', { riding: true, tool: 'bomb' }, { marker: 7 }, { do: 'dare' }],
  ['shift does nothing with the click tool', { shift: true }, {}, { do: 'none' }],
  ['shift does nothing with the bomb', { shift: true, tool: 'bomb' }, { marker: 7 }, { do: 'none' }],
  ['shift does nothing with the stamp', { shift: true, tool: 'stamp' }, {}, { do: 'none' }],
  ['hand does nothing', { tool: 'hand' }, { marker: 7 }, { do: 'none' }],
  ['marker before the cut', { tool: 'cut' }, { marker: 7 }, { do: 'openMarker', id: 7 }],
  ['marker before the bomb', { tool: 'bomb' }, { marker: 7, way: 1 }, { do: 'openMarker', id: 7 }],
  ['highlight opens its card', {}, { highlight: { id: 1 } }, { do: 'highlight', feature: { id: 1 } }],
  ['pencil ignores highlights', { tool: 'scribble' }, { highlight: { id: 1 } }, { do: 'none' }],
  ['candidate way before the tools', { tool: 'dynamite' }, { way: 2 }, { do: 'way', i: 2 }],
  ['cut', { tool: 'cut' }, { otherLine: 4 }, { do: 'cut' }],
  ['dynamite', { tool: 'dynamite' }, {}, { do: 'dynamite' }],
  ['bomb fires on an empty spot', { tool: 'bomb' }, {}, { do: 'bomb' }],
  ['active route end is a grab, not an add', {}, { control: { start: false, idx: 2 } }, { do: 'none' }],
  ['active route start closes a loop', {}, { control: { start: true, idx: 0 } }, { do: 'add' }],
  ['stamp drops a marker', { tool: 'stamp' }, { otherEnd: { id: 4, end: 'start' } }, { do: 'stamp' }],
  ['stamp on a control point does nothing', { tool: 'stamp' }, { control: { start: false, idx: 1 } }, { do: 'none' }],
  ['eraser click does nothing', { tool: 'erase' }, { otherLine: 4 }, { do: 'none' }],
  ['pencil click does nothing', { tool: 'scribble' }, {}, { do: 'none' }],
  ['another start joins when the active route has points', {}, { otherEnd: { id: 4, end: 'start' } }, { do: 'join', id: 4 }],
  ['another start only activates from an empty route', { activePoints: 0 }, { otherEnd: { id: 4, end: 'start' } }, { do: 'activate', id: 4 }],
  ['another start only activates without an active route', { hasActive: false, activePoints: 0 }, { otherEnd: { id: 4, end: 'start' } }, { do: 'activate', id: 4 }],
  ['another end only activates', {}, { otherEnd: { id: 4, end: 'end' } }, { do: 'activate', id: 4 }],
  ['another line activates', {}, { otherLine: 5 }, { do: 'activate', id: 5 }],
  ['no active route makes one', { hasActive: false, activePoints: 0 }, {}, { do: 'newRoute' }],
  ['alternatives proposes ways', { routeMode: 'alternatives' }, {}, { do: 'propose' }],
  ['alternatives adds the first point at once', { routeMode: 'alternatives', activePoints: 0 }, {}, { do: 'add' }],
  ['direct adds', {}, {}, { do: 'add' }],
];

for (const [name, ctx, hits, want] of clickRows) {
  test(`click: ${name}`, () => {
    const asked = [];
    const hit = (k) => { asked.push(k); return k in hits ? hits[k] : null; };
    assert.deepEqual(decideClick({ ...base, ...ctx }, hit), want);
  });
}

test('click: a bomb click asks only what comes before it', () => {
  const asked = [];
  decideClick({ ...base, tool: 'bomb' }, (k) => { asked.push(k); return null; });
  assert.deepEqual(asked, ['marker', 'highlight', 'way']);
});

const pressBase = { button: 0, shiftHand: false, tool: 'click', riding: false };
const pressRows = [
  ['right button', { button: 2 }, { marker: 1 }, null],
  ['shift hand pans', { shiftHand: true }, { marker: 1 }, null],
  ['hand pans', { tool: 'hand' }, { marker: 1 }, null],
  ['riding', { riding: true }, { control: { idx: 1 } }, null],
  ['marker drag with the eraser', { tool: 'erase' }, { marker: 1 }, { do: 'markerDrag', id: 1 }],
  ['pencil never drags markers', { tool: 'scribble' }, { marker: 1 }, { do: 'scribble' }],
  ['point drag with the click tool', {}, { control: { idx: 2 } }, { do: 'pointDrag', idx: 2 }],
  ['point drag with the pencil', { tool: 'scribble' }, { control: { idx: 0 } }, { do: 'pointDrag', idx: 0 }],
  ['eraser stroke', { tool: 'erase' }, { activeLine: true }, { do: 'erase' }],
  ['line drag', {}, { activeLine: true }, { do: 'lineDrag' }],
  ['no line drag beside another route end', {}, { activeLine: true, anyControl: true }, null],
  ['cut tool press pans', { tool: 'cut' }, { activeLine: true }, null],
];
for (const [name, ctx, hits, want] of pressRows) {
  test(`press: ${name}`, () => {
    assert.deepEqual(decidePress({ ...pressBase, ...ctx }, (k) => (k in hits ? hits[k] : null)), want);
  });
}

test('hover cursor grabs what a press would drag', () => {
  const c = (ctx, hits) => hoverCursor({ ...pressBase, ...ctx }, (k) => (k in hits ? hits[k] : null));
  assert.equal(c({}, { activeLine: true }), 'grab');
  assert.equal(c({ tool: 'scribble' }, { activeLine: true }), '');
  assert.equal(c({ tool: 'scribble' }, { marker: 3 }), '');
  assert.equal(c({ tool: 'stamp' }, { marker: 3 }), 'grab');
  assert.equal(c({ tool: 'scribble' }, { control: { idx: 1 } }), 'grab');
  assert.equal(c({}, {}), '');
});

test('stored modes are checked', () => {
  assert.equal(checkedMode('scribble'), 'scribble');
  assert.equal(checkedMode('stamp'), 'alternatives');
  assert.equal(checkedMode('bogus'), 'alternatives');
  assert.equal(checkedMode(null), 'alternatives');
});
