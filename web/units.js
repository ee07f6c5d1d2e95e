// Distances and heights as the rider reads them.
export const M_PER_MI = 1609.344;
export const FT_PER_M = 3.28084;

let metric = globalThis.tavioUnits === 'metric';

export function setMetric(on) {
  metric = !!on;
}

export function isMetric() {
  return metric;
}

export function distanceUnit() {
  return metric ? 1000 : M_PER_MI;
}

export function distance(m) {
  return `${(m / distanceUnit()).toFixed(1)} ${metric ? 'km' : 'mi'}`;
}

export function height(m) {
  const v = Math.round(metric ? m : m * FT_PER_M) || 0; // never "-0"
  return `${v.toLocaleString()} ${metric ? 'm' : 'ft'}`;
}
