// Toasts. Placeholder until the page shell lands.
export function say(_text) {}
export function cheer(_text) {}
export function cantRoute(_text) {}
