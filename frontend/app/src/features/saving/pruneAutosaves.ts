// At start, the auto-save records of files that are no longer there are removed: no document
// can ever be opened at their path and version again.
import { isDesktopShell } from "../../bridge/bridge";
import * as native from "../../bridge/commands";
import { pruneMissingAutosaves, type Presence } from "./autosaveRecords";

// The path policy's refusal of a path whose folder is not there (its fixed text).
const PARENT_MISSING = "Directory di destinazione non esiste";

/**
 * Asks the native side for the file's summary: "file not found", or a folder that is not there,
 * means it is gone; any other failure leaves the answer open.
 */
export async function filePresence(path: string): Promise<Presence> {
  try {
    await native.openPdf({ path });
    return "present";
  } catch (error) {
    const record = (error ?? {}) as { kind?: unknown; code?: unknown; message?: unknown };
    if (record.kind === "file_not_found" || record.code === "file_not_found") return "gone";
    return record.message === PARENT_MISSING ? "gone" : "unknown";
  }
}

export async function pruneAutosavesOfMissingFiles(): Promise<void> {
  if (!isDesktopShell()) return;
  const pruned = await pruneMissingAutosaves(filePresence);
  if (pruned.length > 0) console.info(`Removed the auto-save records of ${pruned.length} missing file(s)`);
}
