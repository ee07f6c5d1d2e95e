// Test-side encoder for the router's multi-field polylines.
const SCALE = { y: 1e5, x: 1e5, d: 1e2, e: 1e2, S: 10, R: 10, RE: 1 };

function encodeInt(v, out) {
  let n = v < 0 ? ~(v << 1) : v << 1;
  while (n >= 0x20) {
    out.push(String.fromCharCode((0x20 | (n & 0x1f)) + 63));
    n >>>= 5;
  }
  out.push(String.fromCharCode(n + 63));
}

// values: one object per point, { y, x, e, S, ... } in real units; fields not given are 0.
export function encodeFields(values, attrs) {
  const out = [];
  const prev = attrs.map(() => 0);
  for (const p of values) {
    attrs.forEach((f, i) => {
      const v = Math.round((p[f] ?? 0) * (SCALE[f] ?? 1));
      encodeInt(v - prev[i], out);
      prev[i] = v;
    });
  }
  return out.join('');
}

// coords: [lng, lat] or [lng, lat, surface code].
export function encodePolyline(coords, attrs = ['y', 'x', 'e', 'S']) {
  return encodeFields(coords.map((c) => ({ x: c[0], y: c[1], S: c[2] ?? 0, e: 0 })), attrs);
}
