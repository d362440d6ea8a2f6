// The offer to bring back auto-saved annotations of a document version after a run that did not
// end cleanly. Only records written before this page started are offered (after a clean run they
// are dropped); a record written during this run mirrors annotations still held in memory.
import * as Dialog from "@radix-ui/react-dialog";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useAppStore, type AppStoreHook } from "../../state/appStore";
import { useAnnotationStore, type AnnotationStoreHook } from "../annotations/annotationStore";
import type { Annotation } from "../annotations/model";
import { clearAnnotationAutosave, loadAnnotationAutosave, type AutosaveRecord } from "./autosaveRecords";

/** When this page started: records older than this come from an earlier run. */
export const PAGE_STARTED_AT = Date.now();

/**
 * What to do with the stored record of a document version when it becomes current: offer it
 * (recovering from an unclean exit), drop it (a clean run), or leave it (written in this run).
 */
export function autosaveOfferFor(
  path: string,
  version: number,
  recover: boolean,
  startedAt = PAGE_STARTED_AT,
): AutosaveRecord<Annotation> | null {
  const record = loadAnnotationAutosave<Annotation>(path, version);
  if (record && record.timestamp >= startedAt) return null;
  if (!recover) {
    clearAnnotationAutosave(path, version);
    return null;
  }
  if (!record) return null;
  if (record.annotations.length === 0) {
    clearAnnotationAutosave(path, version);
    return null;
  }
  return record;
}

export function AutosaveRestoreDialog({
  path,
  version,
  recover,
  app = useAppStore,
  annotations = useAnnotationStore,
}: {
  path: string;
  version: number;
  recover: boolean;
  app?: AppStoreHook;
  annotations?: AnnotationStoreHook;
}) {
  const { t, i18n } = useTranslation();
  // Decided once: the dialog is made afresh for every document version (keyed by its caller).
  const [record, setRecord] = useState(() => autosaveOfferFor(path, version, recover));

  if (!record) return null;

  const discard = () => {
    clearAnnotationAutosave(path, version);
    setRecord(null);
  };
  const restore = () => {
    const { currentFile, fileVersion } = app.getState();
    if (currentFile !== path || fileVersion !== version) return;
    const store = annotations.getState();
    for (const [id, annotation] of record.annotations) store.addAnnotation({ ...annotation, id });
    discard();
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && discard()}>
      <Dialog.Portal>
        <Dialog.Overlay className="quiva-overlay fixed inset-0 z-50" />
        <Dialog.Content
          data-autosave-restore
          className="quiva-dialog fixed top-1/2 left-1/2 z-50 w-[420px] -translate-x-1/2 -translate-y-1/2 rounded-xl border border-border bg-popover p-5 text-popover-foreground shadow-2xl"
        >
          <Dialog.Title className="text-[15px] font-semibold">{t("app.autosave_title")}</Dialog.Title>
          <Dialog.Description className="mt-2 text-[13px] text-muted-foreground">
            {t("app.autosave_desc", { date: new Date(record.timestamp).toLocaleString(i18n.language) })}
          </Dialog.Description>
          <div className="mt-5 flex justify-end gap-2">
            <button
              type="button"
              onClick={discard}
              className="h-8 rounded-md border border-border px-3 text-[13px] hover:bg-secondary"
            >
              {t("app.autosave_discard")}
            </button>
            <button
              type="button"
              onClick={restore}
              className="h-8 rounded-md bg-primary px-3 text-[13px] font-medium text-primary-foreground hover:bg-primary/90"
            >
              {t("app.autosave_restore")}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
