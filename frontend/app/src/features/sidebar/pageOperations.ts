// Rotating and deleting a page from the sidebar: the document is rewritten in place by the
// native side (through a temporary file, so a failed write leaves it as it was) and then opened
// again, which raises its file version and rebuilds every view of it. A failure leaves the view
// alone and comes back as the banner text.
import { deletePage, rotatePage } from "../../bridge/commands";
import { t } from "../../i18n";
import type { AppStoreHook } from "../../state/appStore";
import { prefixError } from "../../state/describeError";

/** Null on success, else the text to show. */
export async function rotateInPlace(
  store: AppStoreHook,
  path: string,
  pageIndex: number,
  degrees: 90 | 270,
): Promise<string | null> {
  try {
    await rotatePage({ path, pageIndex, degrees, outputPath: path });
  } catch (error) {
    return prefixError(t("sidebar.rotate_page_error"), error);
  }
  await store.getState().openFileFromPath(path);
  return null;
}

/** Null on success, else the text to show. */
export async function deleteInPlace(store: AppStoreHook, path: string, pageIndex: number): Promise<string | null> {
  try {
    await deletePage({ path, pageIndex, outputPath: path });
  } catch (error) {
    return prefixError(t("sidebar.delete_page_error"), error);
  }
  await store.getState().openFileFromPath(path);
  return null;
}
