// The updater's client, loaded on demand by the update strip (its own script asset).
import { updaterCheck, updaterDownloadAndInstall, type UpdateDownloadEvent } from "../../bridge/plugins";

export interface UpdateInfo {
  version: string;
  body: string;
}

/** The newer release as {version, body}, or null when there is none. */
export async function checkForUpdate(): Promise<UpdateInfo | null> {
  const handle = await updaterCheck();
  if (!handle || !handle.available) return null;
  return { version: handle.version, body: handle.body ?? "" };
}

/**
 * A fresh check, then the download and its installation: null when the release went away in
 * between, else the release that was readied.
 */
export async function downloadAndInstall(
  onEvent: (event: UpdateDownloadEvent, update: UpdateInfo) => void,
): Promise<UpdateInfo | null> {
  const handle = await updaterCheck();
  if (!handle || !handle.available) return null;
  const update = { version: handle.version, body: handle.body ?? "" };
  await updaterDownloadAndInstall(handle.rid, (event) => onEvent(event, update));
  return update;
}
