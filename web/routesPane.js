// Routes panel and colour picker. Placeholder until the panel lands.
export function renderRoutesPane() {}
// Wires the panel head's buttons (called once by app.js at start).
export function installRoutesPane() {}
