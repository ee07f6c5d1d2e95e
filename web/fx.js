// Editing effects. Placeholder: no effect plays until the effects land.
export function wobble(_map, _direction) {}
export function celebrate(_state) {}
export function sparks(_map, _lngLat, _colors) {}
export function zipJoin(_map, _aEnd, _bStart, _joinAt) {}
export function springApart(_map, _cut, _color, _casing) {}
export function ironOut(_map, _getLine) {}
// The clear animation over routes and markers about to be removed.
export function playClear(_map, _routes, _markers) {}
