// Calls the shell's library in the page's own process answers (shell/web_process): present in
// the desktop shell, absent in a plain browser and in unit tests.

declare global {
  interface Window {
    quivaCollectGarbage?: () => boolean;
  }
}

/**
 * Asks for a full collection of the page's JavaScript heap; false where there is no such call or
 * the process declined (one collection at most every two seconds).
 */
export function collectGarbage(): boolean {
  const collect = typeof window === "undefined" ? undefined : window.quivaCollectGarbage;
  return typeof collect === "function" ? collect() === true : false;
}
