// Elevation profile. Placeholder until the profile lands.
export function createElevationStrip(_callbacks) {
  return { update() {}, setSelection() {}, setWaypoints() {}, setSurfaceVisible() {}, setColor() {} };
}
