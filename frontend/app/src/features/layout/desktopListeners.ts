// The root's native wiring for opening documents: the start-up file handed over once by the
// shell, "open-file" from a second start, the shell's file-drop event, and the refresh of the
// tabs restored from the last session. Returns the disposer that removes every listener.
// `beginStartupDocument` takes the start-up file earlier, before the window's first render, so
// that the document opens and its first page renders while the page builds its first screen
// (the page's boot may have taken it already, for the start-up preview: both read one answer).
import { isDesktopShell, listenDesktopEvent } from "../../bridge/bridge";
import { forgetStartupFileForTests, isPdfPath, takeStartupFile } from "../../bridge/startupFile";
import type { AppStoreHook } from "../../state/appStore";
import { describeError } from "../../state/describeError";
import { prefetchFirstPage, settleStartupFirstPage } from "../viewer/firstPage";
import { releaseStartupPreview } from "../viewer/startupPreview";
import { markFirstScreenAfterPaint, startFirstScreenLimit } from "../../state/firstScreen";

/** The shell's event for files dropped on the window; payload {paths: string[]}. */
export const FILE_DROP_EVENT = "file-drop";

let startupTaken = false;

/**
 * Takes the start-up file from the shell and opens it at once; the first page's image is asked
 * for as soon as the document's summary is in the store, before the viewer is drawn. Without a
 * start-up file (or when it cannot be opened) the first screen is the window as first drawn.
 */
export function beginStartupDocument(store: AppStoreHook): void {
  if (!isDesktopShell() || startupTaken) return settleStartupFirstPage();
  startupTaken = true;
  startFirstScreenLimit();
  // The tabs restored from the last session are read again first, before this run adds its own.
  void store.getState().refreshRestoredTabs();
  takeStartupFile().then(
    (path) => {
      if (!isPdfPath(path)) {
        releaseStartupPreview();
        settleStartupFirstPage();
        return markFirstScreenAfterPaint();
      }
      prefetchFirstPage(store, path);
      void store.getState().openFileFromPath(path);
    },
    (error) => {
      console.error("Pending file handoff failed:", describeError(error));
      releaseStartupPreview();
      settleStartupFirstPage();
      markFirstScreenAfterPaint();
    },
  );
}

/** Lets a test begin again. */
export function resetStartupForTests(): void {
  startupTaken = false;
  forgetStartupFileForTests();
}

export function startDesktopListeners(store: AppStoreHook): () => void {
  if (!isDesktopShell()) return () => {};
  let disposed = false;
  const open = (path: string) => void store.getState().openFileFromPath(path);

  if (!startupTaken) void store.getState().refreshRestoredTabs();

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

  // The start-up file, unless beginStartupDocument has taken it (and read the restored tabs).
  if (!startupTaken) {
    takeStartupFile().then(
      (path) => {
        if (!disposed && isPdfPath(path)) open(path);
      },
      (error) => console.error("Pending file handoff failed:", describeError(error)),
    );
  }

  return () => {
    disposed = true;
    for (const dispose of disposers) dispose();
  };
}
