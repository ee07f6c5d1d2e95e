// Markers on the map. Placeholder until the markers land.
export function renderMarkers() {}
export function markerAt(_point) { return null; }
