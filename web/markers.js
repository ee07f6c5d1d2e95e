// Markers on the map. Placeholder until the markers land.
export function renderMarkers() {}
export function markerAt(_point) { return null; }
export function openDetails(_id) {}
export function closeDetails() {}
export function select(_id, _fly) {}
// A click with the POI tool: drops a marker of the chosen kind at the waypoint-like `at`.
export function placeMarker(_at) {}
export function attachment(_marker, _geometries) { return null; }
export function markerFeatures(_markers, _selectedId, _geometries) { return { type: 'FeatureCollection', features: [] }; }
export function waypointColor(_kind) { return '#212121'; }
