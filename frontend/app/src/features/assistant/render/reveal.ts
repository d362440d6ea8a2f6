// The pace at which streamed text is shown, and the reveal of a whole answer.

export const WPS_KEY = "bremtal.stream.wps";
export const WPS_EVENT = "bremtal:stream-prefs";
const DEFAULT_WPS = 22;

/** Words per second: a number from 6 to 200, else 22. */
export function wordsPerSecond(value: unknown): number {
  const n = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return typeof n === "number" && Number.isFinite(n) && n >= 6 && n <= 200 ? n : DEFAULT_WPS;
}

export function storedWordsPerSecond(): number {
  try {
    return wordsPerSecond(localStorage.getItem(WPS_KEY));
  } catch {
    return DEFAULT_WPS;
  }
}

/**
 * The shown length after one frame: at base speed c = wps × 6 characters per second, faster
 * in proportion to a backlog of more than 1.2 s of text, at least one character, never past
 * the received text.
 */
export function revealStep(shown: number, received: number, dtMs: number, wps: number): number {
  if (shown >= received) return received;
  const c = Math.max(1, wps) * 6;
  const dt = Math.min(100, dtMs);
  const backlog = (received - shown) / c;
  const factor = backlog > 1.2 ? backlog / 1.2 : 1;
  return Math.min(received, shown + Math.max(1, Math.round((c * factor * dt) / 1000)));
}

/**
 * Code points of a whole answer of n code points shown t ms after the reveal began (which
 * itself starts 80 ms late): 35 ms each, but all of it within 4 s; above 1200 at once.
 */
export function wholeRevealCount(n: number, t: number): number {
  if (n > 1200) return n;
  if (t <= 0) return 0;
  return Math.min(n, Math.ceil(t * Math.max(1 / 35, n / 4000)));
}
