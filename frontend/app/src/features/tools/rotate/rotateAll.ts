import * as native from "../../../bridge/commands";
import { t } from "../../../i18n";
import type { AppStoreHook } from "../../../state/appStore";
import { prefixError } from "../../../state/describeError";

/**
 * Turns every page of the current document by 90 degrees in place and reads it again. Resolves
 * with the banner text on failure, null on success or with no document.
 */
export async function rotateAllPages(store: AppStoreHook): Promise<string | null> {
  const path = store.getState().currentFile;
  if (!path) return null;
  try {
    await native.rotateAllPages({ path, degrees: 90, outputPath: path });
  } catch (error) {
    return prefixError(t("toolbar.rotate_error"), error);
  }
  await store.getState().openFileFromPath(path);
  return null;
}
