// Route palette: each entry's drawn colour and its darker outline.
export const ROUTE_PALETTE = Object.freeze([
  Object.freeze({ name: 'Red', color: '#FF3940', casing: '#9C070D' }),
  Object.freeze({ name: 'Gold', color: '#EDA149', casing: '#D37509' }),
  Object.freeze({ name: 'Green', color: '#00A55F', casing: '#00522F' }),
  Object.freeze({ name: 'Sky blue', color: '#1DAFE6', casing: '#065A7A' }),
  Object.freeze({ name: 'Plum', color: '#972F91', casing: '#611E5D' }),
  Object.freeze({ name: 'Brown', color: '#AA4C0E', casing: '#6D3109' }),
  Object.freeze({ name: 'Grey', color: '#2F3C3C', casing: '#0B1C1C' }),
]);

export const ROUTE_COLORS = Object.freeze(ROUTE_PALETTE.map((p) => p.color));
export const RAINBOW = 'rainbow';
// Opacity of everything that belongs to a route other than the active one.
export const GHOST = 0.3;
export const ALT_COLORS = Object.freeze(['#7048e8', '#1098ad', '#d6336c']);

const CASING = new Map(ROUTE_PALETTE.map((p) => [p.color.toLowerCase(), p.casing]));

export function casingFor(color) {
  return (typeof color === 'string' && CASING.get(color.toLowerCase())) || '#fff';
}

export function solid(color) {
  return color === RAINBOW ? '#212121' : color;
}
