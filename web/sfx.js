// Sound effects. Placeholder: every named sound is silent until the sound set lands.
export function uhOh() {}
export function yeah() {}
export function play() {}
export function thwock() {}
export function sigh() {}
export function snip() {}
export function kaboom() {}
export function bigBoom() {}
export function scritch() {}
export function poof() {}
export function stmp() {}
