// Quick Stops and the place card. Placeholder until place search lands.
export function renderStops() {}
