// When the first screen is up: the first page of the start-up document on screen, or the window
// drawn when there is none. Work the first screen does not need (the chunks of the parts it does
// not show, the assistant's panel) waits for it, so that it does not compete with the first page.
import { useSyncExternalStore } from "react";

/** The longest wait: a start-up page that never shows (an error, a slow engine) holds nothing up. */
export const FIRST_SCREEN_LIMIT_MS = 4000;

let shown = false;
const listeners = new Set<() => void>();
let limit: ReturnType<typeof setTimeout> | null = null;

export function firstScreenShown(): boolean {
  return shown;
}

/** Marks the first screen as up (later calls do nothing). */
export function markFirstScreenShown(): void {
  if (shown) return;
  shown = true;
  if (limit !== null) clearTimeout(limit);
  limit = null;
  for (const listener of [...listeners]) listener();
  listeners.clear();
}

/**
 * Marks the first screen as up once the browser has drawn the frame in which it appeared: the
 * next frame's start follows the paint of the current one.
 */
export function markFirstScreenAfterPaint(): void {
  if (shown) return;
  if (typeof requestAnimationFrame !== "function") return markFirstScreenShown();
  requestAnimationFrame(() => setTimeout(markFirstScreenShown, 0));
}

/** Starts the limit after which the first screen counts as up whatever it shows. */
export function startFirstScreenLimit(ms = FIRST_SCREEN_LIMIT_MS): void {
  if (shown || limit !== null) return;
  limit = setTimeout(markFirstScreenShown, ms);
}

/** Runs `run` once the first screen is up (at once when it already is); returns a canceller. */
export function afterFirstScreen(run: () => void): () => void {
  if (shown) {
    run();
    return () => {};
  }
  listeners.add(run);
  return () => listeners.delete(run);
}

const subscribe = (onChange: () => void) => afterFirstScreen(onChange);

/** For components: false until the first screen is up. */
export function useFirstScreenShown(): boolean {
  return useSyncExternalStore(subscribe, firstScreenShown, firstScreenShown);
}

/** Back to the start, for tests. */
export function resetFirstScreenForTests(value = true): void {
  shown = value;
  listeners.clear();
  if (limit !== null) clearTimeout(limit);
  limit = null;
}
