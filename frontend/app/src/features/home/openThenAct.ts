// "Open a document, then act": the recommended actions first let the user pick a document and
// run their action once it is open.
import type { AppStoreHook } from "../../state/appStore";

const POLL_MS = 100;
const MAX_CHECKS = 51;
const ACT_DELAY_MS = 200;

/**
 * Runs the file dialog; once a document other than the one open before is current (checked
 * every 100 ms, at most 51 times), runs `action` 200 ms later. Nothing happens when none opens.
 */
export function openThenAct(store: AppStoreHook, action: () => void): void {
  const before = store.getState().currentFile;
  void store.getState().openFile();
  let checks = 0;
  const check = () => {
    checks++;
    const current = store.getState().currentFile;
    if (current !== null && current !== before) {
      window.setTimeout(action, ACT_DELAY_MS);
      return;
    }
    if (checks < MAX_CHECKS) window.setTimeout(check, POLL_MS);
  };
  window.setTimeout(check, POLL_MS);
}
