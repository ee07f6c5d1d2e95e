// Sound effects. Placeholder: every named sound is silent until the sound set lands.
export function uhOh() {}
export function yeah() {}
export function play() {}
