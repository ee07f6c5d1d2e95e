// Pure helpers of the map presentation. Placeholder until the map lands.
export function distanceMarkers(_geometry) { return { type: 'FeatureCollection', features: [] }; }
