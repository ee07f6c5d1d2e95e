// Elevation profile: the small profile in the panel head, the chart in its body, pointer
// readout, stretch selection, peek and pin, and the page's bouncing scrub dot.
import { cumulativeDistances, pointAlong } from './geo.js';
import { distance, height } from './units.js';
import { fetchElevations } from './rwgps.js';
import { savedText, rememberText } from './store.js';
import { state, ui } from './state.js';
import { onStripSelect } from './selection.js';
import {
  CHART_PAD, MINI_PAD, MIN_SPAN_M, sampleLine, fillHeights, climbOf, heightRange, eleAt, gradeAt,
  gradeText, alongAtX, surfaceRuns, keptStretch, rainbowStops,
} from './profile.js';

export const PEEK_DELAY_MS = 150;
const PIN_KEY = 'elevationPinned';
const INK = '#212121';
const LABEL = '#757575';
const CHART = {
  pad: CHART_PAD, fill: 0.18, labels: true, surfaces: true, pointer: true, markHalf: 7, markTop: 2,
};
const MINI = {
  pad: MINI_PAD, fill: 0.15, labels: false, surfaces: false, pointer: false, markHalf: 5, markTop: 1,
};

// `cumOf` (optional) gives the known cumulative distances of a line the page has already
// measured, so a long imported line is not measured twice.
export function createElevationStrip({
  onScrub = () => {}, onLayoutChange = () => {}, onSelect = () => {}, onClimb, cumOf = () => null,
} = {}) {
  const panel = document.getElementById('elevation');
  const mini = document.getElementById('mini');
  const chart = document.getElementById('profile');
  const readout = document.getElementById('readout');
  const pin = document.getElementById('pin');
  const climbUp = document.querySelector('#climb .up');
  const climbDown = document.querySelector('#climb .down');

  // The current line; `eles` stays null until its heights arrive (status "pending") or when
  // they could not be had ("failed"). `shown` is the last profile with heights, drawn while
  // the current one is pending.
  let profile = null;
  let shown = null;
  let generation = 0;
  let selection = null;
  let dragFrom = null;
  let dragTo = null;
  let pointer = null;
  let pointerX = null;
  let color = '#FF3940';
  let surfaceOn = true;
  let marks = [];
  let peekTimer = null;
  let pinned = false;

  function figures(up, down) {
    if (climbUp) climbUp.textContent = up;
    if (climbDown) climbDown.textContent = down;
  }

  function update(coords) {
    const gen = ++generation;
    dragFrom = dragTo = null;
    selection = null;
    if (!coords || coords.length < 2) {
      profile = null;
      shown = null;
      figures('', '');
      panel?.classList.add('empty');
      if (pointer !== null) onScrub(null);
      setPointer(null);
      draw();
      return;
    }
    panel?.classList.remove('empty');
    const known = cumOf(coords);
    const cum = known && known.length === coords.length ? known : cumulativeDistances(coords);
    const { points, dists, total } = sampleLine(coords, cum);
    if (profile?.eles) shown = profile;
    profile = {
      route: coords, cum, total, dists, eles: null, min: 0, max: 0,
      surfaces: surfaceRuns(coords, cum), status: 'pending',
    };
    const current = profile;
    figures('↑ …', '↓ …');
    if (pointerX !== null) movePointer(pointerX);
    else draw();
    const failed = () => {
      if (gen !== generation) return;
      current.status = 'failed';
      shown = null;
      figures('no elevation', '');
      refreshPointer();
    };
    Promise.resolve()
      .then(() => fetchElevations(points))
      .then((raw) => {
        if (gen !== generation) return;
        if (!Array.isArray(raw) || raw.length !== points.length) {
          failed();
          return;
        }
        const eles = fillHeights(raw);
        Object.assign(current, heightRange(eles), { eles, status: 'ready' });
        shown = null;
        const { up, down } = climbOf(eles);
        figures(`↑ ${height(up)}`, `↓ ${height(down)}`);
        refreshPointer();
        if (onClimb) {
          try {
            onClimb(up);
          } catch (err) {
            console.error(err);
          }
        }
      }, failed);
  }

  function setSelection(stretch) {
    selection = stretch ? { from: stretch.from, to: stretch.to } : null;
    draw();
  }

  function setWaypoints(list) {
    marks = Array.isArray(list) ? list : [];
    draw();
  }

  function setSurfaceVisible(on) {
    surfaceOn = !!on;
    draw();
  }

  function setColor(c) {
    if (c === color) return;
    color = c;
    draw();
  }

  // ---- drawing ----

  function prepare(canvas) {
    const w = canvas.clientWidth;
    const h = canvas.clientHeight;
    const dpr = window.devicePixelRatio || 1;
    const pw = Math.round(w * dpr);
    const ph = Math.round(h * dpr);
    if (canvas.width !== pw) canvas.width = pw;
    if (canvas.height !== ph) canvas.height = ph;
    const ctx = canvas.getContext('2d');
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    return { ctx, w, h };
  }

  function paint(ctx, w) {
    if (color !== 'rainbow') return color;
    const g = ctx.createLinearGradient(0, 0, w, 0);
    for (const [at, c] of rainbowStops(1)) g.addColorStop(at, c);
    return g;
  }

  function drawCanvas(canvas, look) {
    if (!canvas) return;
    const { ctx, w, h } = prepare(canvas);
    if (!profile || w <= 0 || h <= 0) return;
    const { pad } = look;
    const innerW = w - pad.left - pad.right;
    const innerH = h - pad.top - pad.bottom;
    const xOf = (d, total) => pad.left + (total > 0 ? d / total : 0) * innerW;
    const x = (d) => xOf(d, profile.total);
    const view = profile.eles ? profile : profile.status === 'pending' ? shown : null;
    const stroke = paint(ctx, w);

    if (view) {
      const span = Math.max(view.max - view.min, MIN_SPAN_M);
      const y = (e) => pad.top + (1 - (e - view.min) / span) * innerH;
      const vx = (d) => xOf(d, view.total);
      const { dists, eles } = view;
      ctx.beginPath();
      ctx.moveTo(vx(0), h - pad.bottom);
      for (let i = 0; i < dists.length; i++) ctx.lineTo(vx(dists[i]), y(eles[i]));
      ctx.lineTo(vx(view.total), h - pad.bottom);
      ctx.closePath();
      ctx.globalAlpha = look.fill;
      ctx.fillStyle = stroke;
      ctx.fill();
      ctx.globalAlpha = 1;
      const marked = look.surfaces && surfaceOn && view.surfaces.length > 0;
      ctx.beginPath();
      for (let i = 0; i < dists.length; i++) ctx.lineTo(vx(dists[i]), y(eles[i]));
      ctx.lineWidth = marked ? 3.5 : 1.5;
      ctx.lineJoin = 'round';
      ctx.strokeStyle = stroke;
      ctx.stroke();

      if (look.labels) {
        ctx.fillStyle = LABEL;
        ctx.font = '11px -apple-system, sans-serif';
        ctx.textBaseline = 'middle';
        ctx.textAlign = 'left';
        ctx.fillText(height(view.min + span), 4, pad.top);
        ctx.fillText(height(view.min), 4, h - pad.bottom);
      }
      if (marked) {
        ctx.strokeStyle = '#fff';
        ctx.lineCap = 'butt';
        ctx.lineJoin = 'round';
        for (const run of view.surfaces) {
          ctx.beginPath();
          let n = 0;
          for (let i = 0; i < dists.length; i++) {
            if (dists[i] < run.from || dists[i] > run.to) continue;
            ctx.lineTo(vx(dists[i]), y(eles[i]));
            n++;
          }
          if (n === 0) continue;
          if (run.group === 'unpaved') {
            ctx.lineWidth = 1.5;
            ctx.setLineDash([3, 3]);
          } else {
            ctx.lineWidth = 1;
            ctx.setLineDash([]);
          }
          ctx.stroke();
        }
        ctx.setLineDash([]);
      }
    }

    if (selection) {
      const a = x(selection.from);
      const b = x(selection.to);
      ctx.globalAlpha = 0.16;
      ctx.fillStyle = INK;
      ctx.fillRect(Math.min(a, b), 0, Math.abs(b - a), h);
      ctx.globalAlpha = 1;
      ctx.fillRect(a - 1, 0, 2, h);
      ctx.fillRect(b - 1, 0, 2, h);
    }

    const half = look.markHalf;
    for (const m of marks) {
      const mx = x(m.along);
      ctx.beginPath();
      ctx.moveTo(mx - half, look.markTop);
      ctx.lineTo(mx + half, look.markTop);
      ctx.lineTo(mx, look.markTop + 1.7 * half);
      ctx.closePath();
      ctx.fillStyle = m.color;
      ctx.fill();
      ctx.lineWidth = 1;
      ctx.strokeStyle = '#fff';
      ctx.stroke();
    }

    if (look.pointer && pointer !== null) {
      const px = x(pointer);
      ctx.fillStyle = INK;
      ctx.fillRect(px - 0.5, 0, 1, h);
      if (profile.eles) {
        const span = Math.max(profile.max - profile.min, MIN_SPAN_M);
        const py = pad.top + (1 - (eleAt(profile, pointer) - profile.min) / span) * innerH;
        ctx.beginPath();
        ctx.arc(px, py, 4, 0, Math.PI * 2);
        ctx.fillStyle = '#fff';
        ctx.fill();
        ctx.lineWidth = 2;
        ctx.strokeStyle = color === 'rainbow' ? INK : color;
        ctx.stroke();
      }
    }
  }

  function draw() {
    drawCanvas(mini, MINI);
    drawCanvas(chart, CHART);
  }

  // ---- pointer and selection ----

  function setPointer(d) {
    pointer = d;
    if (d === null) {
      pointerX = null;
      if (readout) readout.textContent = '';
      return;
    }
    if (!readout) return;
    readout.textContent = profile.eles
      ? `${distance(d)} · ${height(eleAt(profile, d))} · ${gradeText(gradeAt(profile, d))}%`
      : distance(d);
  }

  function alongAt(clientX) {
    const r = chart.getBoundingClientRect();
    return alongAtX(clientX, r.left, r.width, profile.total);
  }

  function movePointer(clientX) {
    if (!profile) return;
    pointerX = clientX;
    const d = alongAt(clientX);
    setPointer(d);
    const at = pointAlong(profile.route, profile.cum, d);
    onScrub([at[0], at[1]]);
    draw();
  }

  // Heights arrived or failed: rewrite the readout for the same spot.
  function refreshPointer() {
    if (pointer !== null && profile) setPointer(pointer);
    draw();
  }

  function dragMove(clientX) {
    if (dragFrom === null || !profile) return;
    dragTo = alongAt(clientX);
    selection = { from: Math.min(dragFrom, dragTo), to: Math.max(dragFrom, dragTo) };
    draw();
  }

  if (chart) {
    chart.addEventListener('mousemove', (e) => {
      if (!profile) return;
      movePointer(e.clientX);
    });
    chart.addEventListener('mouseleave', () => {
      if (pointer === null && pointerX === null) return;
      setPointer(null);
      onScrub(null);
      draw();
    });
    chart.addEventListener('mousedown', (e) => {
      if (e.button !== 0 || !profile || profile.status === 'pending') return;
      e.preventDefault();
      dragFrom = dragTo = alongAt(e.clientX);
      selection = { from: dragFrom, to: dragFrom };
      draw();
    });
  }
  window.addEventListener('mousemove', (e) => {
    if (dragFrom !== null) dragMove(e.clientX);
  });
  window.addEventListener('mouseup', (e) => {
    if (dragFrom === null) return;
    if (profile) dragTo = alongAt(e.clientX);
    const stretch = profile ? keptStretch(dragFrom, dragTo, profile.total) : null;
    dragFrom = dragTo = null;
    selection = stretch;
    draw();
    onSelect(stretch);
  });

  // ---- peek and pin ----

  function setPinned(on) {
    pinned = on;
    panel?.classList.toggle('pinned', on);
    if (pin) {
      pin.classList.toggle('active', on);
      pin.title = on ? 'Unlock: let the profile collapse' : 'Lock the profile open';
      pin.setAttribute('aria-label', pin.title);
      pin.setAttribute('aria-pressed', String(on));
      showIcon(pin, on ? 'lock' : 'unlock');
    }
    try {
      rememberText(PIN_KEY, on ? '1' : '');
    } catch {
      // storage refused: the pin still works for this run
    }
    onLayoutChange(on);
  }

  if (panel) {
    panel.addEventListener('mouseenter', () => {
      clearTimeout(peekTimer);
      peekTimer = setTimeout(() => panel.classList.add('peek'), PEEK_DELAY_MS);
    });
    panel.addEventListener('mouseleave', () => {
      clearTimeout(peekTimer);
      peekTimer = null;
      panel.classList.remove('peek');
    });
    panel.addEventListener('transitionend', draw);
  }
  pin?.addEventListener('click', () => setPinned(!pinned));
  window.addEventListener('resize', draw);

  setPinned(!!savedText(PIN_KEY, ''));
  draw();

  return { update, setSelection, setWaypoints, setSurfaceVisible, setColor };
}

let iconSource = null;
// The pixel icons hand in their painter here; until then a control shows a word.
export function setIconSource(fn) {
  iconSource = fn;
}

function showIcon(el, name) {
  el.dataset.icon = name;
  const img = el.querySelector('img');
  if (img && iconSource) {
    img.src = iconSource(name);
    return;
  }
  if (!img) el.textContent = name === 'lock' ? 'Unlock' : 'Lock';
}

// ---- the page's strip ----

let bounceFrame = 0;

function scrubTo(position) {
  const map = ui.map;
  const source = map?.getSource?.('scrub');
  if (!source) return;
  if (!position) {
    source.setData({ type: 'FeatureCollection', features: [] });
    cancelAnimationFrame(bounceFrame);
    bounceFrame = 0;
    if (map.getLayer('scrub')) map.setPaintProperty('scrub', 'circle-translate', [0, 0]);
    return;
  }
  source.setData({
    type: 'FeatureCollection',
    features: [{ type: 'Feature', properties: {}, geometry: { type: 'Point', coordinates: position } }],
  });
  if (!bounceFrame) bounceFrame = requestAnimationFrame(bounce);
}

function bounce(time) {
  const map = ui.map;
  if (!map?.getLayer?.('scrub')) {
    bounceFrame = 0;
    return;
  }
  map.setPaintProperty('scrub', 'circle-translate', [0, -Math.abs(Math.sin(time / 140)) * 8]);
  bounceFrame = requestAnimationFrame(bounce);
}

export function installProfile() {
  ui.strip = createElevationStrip({
    onScrub: scrubTo,
    onLayoutChange: (pinned) => document.body.classList.toggle('pinned', pinned),
    onSelect: (stretch) => onStripSelect(stretch),
    cumOf: (coords) => {
      for (const g of state.geometry.values()) if (g.coords === coords) return g.cum;
      return null;
    },
  });
  return ui.strip;
}
