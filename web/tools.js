// Drawing modes, side tools and the click dispatcher. Placeholder until the tools land.
export function installToolbarTools() {}
export function installTools(_map) {}
export function setMode(_mode) {}
export function backToLastMode() {}
export function setSurface(_surface) {}
export function setTool(_tool) {}
export function cancelPick() { return false; }
export function setShiftHand(_on) {}
export function toggleTool(_tool) {}
export function currentMode() { return 'direct'; }
