// The splash. Its wordmark comes later; the planner waits SPLASH_MS before it leaves.
export const SPLASH_MS = 3420;
