// Applying the document's redaction boxes for real: the native `apply_redactions` takes out of
// a new file what lies under them (text, image pixels, inline images, annotations), the boxes
// leave the document's pending annotations, and the new file opens in its own tab. The open
// document itself is not changed unless the user picks its own path as the output.
import * as native from "../../bridge/commands";
import type { RedactionArea } from "../../bridge/commands";
import { pickSavePath } from "../../components/tools/pickers";
import { besideSource, defaultOutputName } from "../../components/tools/outputNames";
import { t } from "../../i18n";
import { useAppStore } from "../../state/appStore";
import { prefixError } from "../../state/describeError";
import { KEYS, readRaw, writeRaw } from "../../state/preferences";
import { useAnnotationStore, type AnnotationStoreHook } from "../annotations/annotationStore";
import type { Annotation, AnnotationMap } from "../annotations/model";
import { annotationsOf, discardSentAnnotations } from "../saving/annotationAccess";
import { clearAutosavesOf } from "../saving/autosaveRecords";
import { saveGuard } from "../saving/saveGuard";
import { discardAnnotations, withPdfExtension, type SavingStores } from "../saving/saving";

const pageStores: SavingStores = { app: useAppStore, annotations: useAnnotationStore };

/** The "redact" records of a map, in the map's (store) order. */
export function redactRecords(annotations: AnnotationMap | Iterable<Annotation>): Annotation[] {
  const list = Symbol.iterator in annotations ? [...(annotations as Iterable<Annotation>)] : Object.values(annotations);
  return list.filter((a) => a.type === "redact");
}

/**
 * The `apply_redactions` areas of the "redact" records, in store order: the box in fractions of
 * the displayed page (origin top left), its colour, and its label or null when it has none.
 */
export function toRedactionAreas(annotations: AnnotationMap | Iterable<Annotation>): RedactionArea[] {
  return redactRecords(annotations).map((a) => ({
    page: a.pageIndex,
    x: a.x,
    y: a.y,
    width: a.width,
    height: a.height,
    color: a.color,
    label: a.label ? a.label : null,
  }));
}

export type RedactionOutcome =
  | { kind: "nothing" }
  | { kind: "cancelled" }
  /** `notice`: this was the first application, so the one-time notice is due. */
  | { kind: "applied"; outputPath: string; notice: boolean; report: native.RedactionReport }
  | { kind: "failed"; message: string };

/** Removes `sent` from the pending records of `path` as one undo step (the file is unchanged). */
function removeApplied(store: AnnotationStoreHook, path: string, sent: readonly Annotation[]): void {
  const s = store.getState();
  if (s.currentPath !== path) {
    const map = s.byFile[path];
    if (!map) return;
    const rest: AnnotationMap = {};
    for (const [id, record] of Object.entries(map)) if (!sent.includes(record)) rest[id] = record;
    store.setState({ byFile: { ...s.byFile, [path]: rest } });
    return;
  }
  s.beginInteraction();
  try {
    // Only the records that went out: a box drawn or changed meanwhile is another record.
    for (const record of sent) if (store.getState().annotations[record.id] === record) s.deleteAnnotation(record.id);
  } finally {
    store.getState().endInteraction();
  }
}

/**
 * Applies the redaction boxes of the current document: asks for the output file (proposing
 * "<name>_oscurato.pdf"), sends every "redact" record to `apply_redactions`, then drops the sent
 * records from the document and opens the output. A failure leaves every record in place.
 */
export async function applyDocumentRedactions(stores: SavingStores = pageStores): Promise<RedactionOutcome> {
  const app = stores.app;
  const path = app.getState().currentFile;
  if (!path) return { kind: "nothing" };
  const request = app.getState().currentOpenRequest();
  if (redactRecords(annotationsOf(stores.annotations, path) ?? {}).length === 0) return { kind: "nothing" };

  let target: string;
  let report: native.RedactionReport;
  try {
    const picked = await pickSavePath(
      t("annotation_toolbar.save_redacted_title"),
      besideSource(path, defaultOutputName("annotation_toolbar.save_default", path)),
    );
    if (!picked) return { kind: "cancelled" };
    target = withPdfExtension(picked);
    // The source is read while no save of it rewrites it; the boxes are those pending then.
    const done = await saveGuard.run(path, async () => {
      const sent = redactRecords(annotationsOf(stores.annotations, path) ?? {});
      if (sent.length === 0) return null;
      const reply = await native.applyRedactions({ path, outputPath: target, redactions: toRedactionAreas(sent) });
      if (target === path) {
        // Redacted in place: the boxes are now page content, and undo must not bring them back.
        const map: AnnotationMap = Object.fromEntries(sent.map((a) => [a.id, a]));
        discardSentAnnotations(stores.annotations, path, map);
        clearAutosavesOf(path);
      } else {
        removeApplied(stores.annotations, path, sent);
        // Whatever was pending on a document the output replaced belonged to the old file.
        discardAnnotations(stores, target);
      }
      return reply;
    });
    if (!done) return { kind: "nothing" };
    report = done;
  } catch (error) {
    console.error("apply_redactions failed:", error);
    return { kind: "failed", message: prefixError(t("annotation_toolbar.redact_error"), error) };
  }
  for (const line of report.log ?? []) console.info(`[redaction] ${line}`);
  const notice = readRaw(KEYS.redactImageNoticeShown) === null;
  if (notice) writeRaw(KEYS.redactImageNoticeShown, "1");
  await app.getState().openDocumentAt(target, request);
  return { kind: "applied", outputPath: target, notice, report };
}
