// What saving needs of the annotation store beyond its own actions: a document's pending map
// whether or not it is current, the removal of exactly the records a save baked, and whether any
// document still holds unsaved annotations.
import type { AnnotationStoreHook } from "../annotations/annotationStore";
import type { AnnotationMap } from "../annotations/model";

/** The pending annotations of `path`: the current map when it is current, else its stored map. */
export function annotationsOf(store: AnnotationStoreHook, path: string): AnnotationMap | null {
  const s = store.getState();
  return s.currentPath === path ? s.annotations : (s.byFile[path] ?? null);
}

/**
 * What a save writes of a map: every record but the redaction boxes still proposed and not
 * confirmed, which stay pending.
 */
export function savedPart(map: AnnotationMap): AnnotationMap {
  const out: AnnotationMap = {};
  for (const [id, record] of Object.entries(map)) if (!record.preview) out[id] = record;
  return out;
}

/** True while some document, current or not, holds at least one annotation. */
export function hasUnsavedAnnotations(store: AnnotationStoreHook): boolean {
  const s = store.getState();
  if (Object.keys(s.annotations).length > 0) return true;
  return Object.entries(s.byFile).some(([path, map]) => path !== s.currentPath && Object.keys(map).length > 0);
}

/**
 * Removes the records that a save sent and baked into the file. A record added, or changed,
 * while the save ran is not the one that was sent (records are replaced, never changed in place)
 * and stays pending. The undo history of the document goes with the baked records: undoing
 * must not bring back what is now page content.
 */
export function discardSentAnnotations(store: AnnotationStoreHook, path: string, sent: AnnotationMap): void {
  const s = store.getState();
  const current = s.currentPath === path;
  const map = current ? s.annotations : s.byFile[path];
  if (!map) return;
  const rest: AnnotationMap = {};
  for (const [id, record] of Object.entries(map)) if (sent[id] !== record) rest[id] = record;
  if (Object.keys(rest).length === 0) {
    s.clearAnnotationsForFile(path);
    return;
  }
  if (!current) {
    store.setState({ byFile: { ...s.byFile, [path]: rest } });
    return;
  }
  const byFile = { ...s.byFile };
  delete byFile[path];
  store.setState({
    annotations: rest,
    byFile,
    selectedId: s.selectedId !== null && s.selectedId in rest ? s.selectedId : null,
    isDirty: true,
    undoStack: [],
    redoStack: [],
    interactionDepth: 0,
    interactionSnapshot: null,
  });
}
