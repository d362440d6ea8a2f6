// The clean-exit marker. "false" while the page runs; a normal unload sets "true" only when no
// document holds unsaved annotations, so that an exit that drops pending work (closing the
// window never asks) is followed, at the next start, by the offer to restore them.
import { KEYS, writeRaw } from "../../state/preferences";

/** Whether the previous run ended cleanly: only an exact "true" counts. */
export const previousExitWasClean = (stored: string | null) => stored === "true";

export function startCleanExitMarker(hasUnsavedWork: () => boolean): () => void {
  const atExit = () => writeRaw(KEYS.lastExitClean, hasUnsavedWork() ? "false" : "true");
  writeRaw(KEYS.lastExitClean, "false");
  window.addEventListener("beforeunload", atExit);
  window.addEventListener("pagehide", atExit);
  return () => {
    window.removeEventListener("beforeunload", atExit);
    window.removeEventListener("pagehide", atExit);
    atExit();
  };
}
