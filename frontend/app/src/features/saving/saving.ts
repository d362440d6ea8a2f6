// Saving a document: Save bakes the pending annotations into the file in place (after an
// optional ".bak" copy) and reads it again; Save As writes the baked result, or a plain copy, to
// a new path and opens it. Saves of one path run one at a time (see saveGuard.ts).
import * as native from "../../bridge/commands";
import { saveDialog } from "../../bridge/plugins";
import { t } from "../../i18n";
import { fileName, useAppStore, type AppStoreHook } from "../../state/appStore";
import { describeError, prefixError } from "../../state/describeError";
import { readAutoBackup } from "../../state/preferences";
import { useAnnotationStore, type AnnotationStoreHook } from "../annotations/annotationStore";
import { toFlattenAnnotations, type AnnotationMap } from "../annotations/model";
import { annotationsOf, discardSentAnnotations, savedPart } from "./annotationAccess";
import { clearAutosavesOf } from "./autosaveRecords";
import { saveGuard } from "./saveGuard";
import { showSavingNotice } from "./savingNotice";

export interface SavingStores {
  app: AppStoreHook;
  annotations: AnnotationStoreHook;
}

const pageStores: SavingStores = { app: useAppStore, annotations: useAnnotationStore };

export const backupPath = (path: string) => `${path}.bak`;

/** The chosen Save As path with ".pdf" added unless it already ends so, in any case. */
export const withPdfExtension = (path: string) => (/\.pdf$/i.test(path) ? path : `${path}.pdf`);

/**
 * Sends the pending annotations of `path` to the native baking, in place or into `outputPath`.
 * Proposed redaction boxes not yet confirmed are left out and stay pending. Resolves with the
 * map that was sent, or null when there is nothing to send.
 */
export async function flattenAnnotationsOf(
  stores: SavingStores,
  path: string,
  outputPath?: string,
): Promise<AnnotationMap | null> {
  const sent = savedPart(annotationsOf(stores.annotations, path) ?? {});
  if (Object.keys(sent).length === 0) return null;
  await native.flattenAnnotations({
    path,
    annotations: toFlattenAnnotations(sent),
    ...(outputPath !== undefined ? { outputPath } : {}),
  });
  return sent;
}

/** Drops every pending annotation of each path and every auto-save record of it. */
export function discardAnnotations(stores: SavingStores, ...paths: string[]): void {
  for (const path of paths) {
    if (!path) continue;
    stores.annotations.getState().clearAnnotationsForFile(path);
    clearAutosavesOf(path);
  }
}

async function saveInPlace(stores: SavingStores, path: string): Promise<void> {
  const app = stores.app;
  if (readAutoBackup()) {
    try {
      await native.copyFile({ path, outputPath: backupPath(path) });
    } catch (error) {
      console.error("auto-backup failed:", error);
      app.setState({ error: t("app.backup_failed", { message: describeError(error) }) });
    }
  }
  let sent: AnnotationMap | null;
  try {
    sent = await flattenAnnotationsOf(stores, path);
  } catch (error) {
    console.error("flatten_annotations failed:", error);
    app.setState({ error: prefixError(t("errors.save_failed"), error) });
    return;
  }
  if (!sent) return;
  // Only what was baked goes; annotations drawn while the save ran stay pending.
  discardSentAnnotations(stores.annotations, path, sent);
  clearAutosavesOf(path);
  await app.getState().reloadTab(path);
  if (Object.values(sent).some((a) => a.type === "redact")) showSavingNotice(t("app.save_redact_applied"));
}

/**
 * Saves the current document in place. A timed save does not start while another save of that
 * path runs; a save the user asks for waits for it and then runs.
 */
export async function saveFile(stores: SavingStores = pageStores, { timed = false } = {}): Promise<void> {
  const path = stores.app.getState().currentFile;
  if (!path) return;
  const work = () => saveInPlace(stores, path);
  if (timed) await saveGuard.runIfIdle(path, work);
  else await saveGuard.run(path, work);
}

/** Asks for a new path, writes the baked copy (or a plain copy) there and opens it. */
export async function saveFileAs(stores: SavingStores = pageStores): Promise<void> {
  const app = stores.app;
  const path = app.getState().currentFile;
  if (!path) return;
  const request = app.getState().currentOpenRequest();
  let picked: string | null;
  try {
    picked = await saveDialog({
      title: t("menu.save_as"),
      defaultPath: fileName(path) || "document.pdf",
      filters: [{ name: "PDF", extensions: ["pdf"] }],
    });
  } catch (error) {
    console.error("saveFileAs failed:", error);
    app.setState({ error: prefixError(t("errors.save_as_failed"), error) });
    return;
  }
  if (!picked) return;
  const target = withPdfExtension(picked);
  try {
    // The source is read while no save of it rewrites it.
    await saveGuard.run(path, async () => {
      const sent = await flattenAnnotationsOf(stores, path, target);
      if (sent && target === path) {
        discardSentAnnotations(stores.annotations, path, sent);
        clearAutosavesOf(path);
      } else if (sent) {
        discardAnnotations(stores, target);
      } else if (target !== path) {
        await native.copyFile({ path, outputPath: target });
      }
    });
  } catch (error) {
    console.error("saveFileAs failed:", error);
    app.setState({ error: prefixError(t("errors.save_as_failed"), error) });
    return;
  }
  await app.getState().openDocumentAt(target, request);
}
