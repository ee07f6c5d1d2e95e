// Editing effects. Placeholder: no effect plays until the effects land.
export function wobble(_map, _direction) {}
export function celebrate(_state) {}
