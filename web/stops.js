// Quick Stops and the place card. Placeholder until place search lands.
export function renderStops() {}
export function showHighlight(_feature) {}
