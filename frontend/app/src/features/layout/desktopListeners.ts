// The root's native wiring for opening documents: the start-up file handed over once by the
// shell, "open-file" from a second start, the shell's file-drop event, and the refresh of the
// tabs restored from the last session. Returns the disposer that removes every listener.
import { isDesktopShell, listenDesktopEvent } from "../../bridge/bridge";
import { takePendingFile } from "../../bridge/commands";
import type { AppStoreHook } from "../../state/appStore";
import { describeError } from "../../state/describeError";

/** The shell's event for files dropped on the window; payload {paths: string[]}. */
export const FILE_DROP_EVENT = "file-drop";

const isPdfPath = (value: unknown): value is string =>
  typeof value === "string" && value !== "" && value.toLowerCase().endsWith(".pdf");

export function startDesktopListeners(store: AppStoreHook): () => void {
  if (!isDesktopShell()) return () => {};
  let disposed = false;
  const open = (path: string) => void store.getState().openFileFromPath(path);

  void store.getState().refreshRestoredTabs();

  const disposers = [
    listenDesktopEvent<unknown>("open-file", (payload) => {
      if (isPdfPath(payload)) open(payload);
    }),
    listenDesktopEvent<{ paths?: unknown }>(FILE_DROP_EVENT, (payload) => {
      const paths = Array.isArray(payload?.paths) ? payload.paths : [];
      const first = paths.find(isPdfPath);
      if (first) open(first);
    }),
  ];

  takePendingFile().then(
    (path) => {
      if (!disposed && isPdfPath(path)) open(path);
    },
    (error) => console.error("Pending file handoff failed:", describeError(error)),
  );

  return () => {
    disposed = true;
    for (const dispose of disposers) dispose();
  };
}
