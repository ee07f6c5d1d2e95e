// Stretch selection, stretch tools, joins and clears. Placeholder until the tools land.
export function clearSelection() {}
export function onStripSelect(_stretch) {}
export function runClear(_action) {}
export function repeatClear() {}
export function hasSelection() { return false; }
export function installSelectionBar() {}
