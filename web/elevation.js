// Elevation profile. Placeholder until the profile lands.
export function createElevationStrip(_callbacks) {
  return { update() {}, setSelection() {}, setWaypoints() {}, setSurfaceVisible() {}, setColor() {} };
}
// Creates the page's strip with its callbacks and sets ui.strip (called once by app.js at start).
export function installProfile() {}
