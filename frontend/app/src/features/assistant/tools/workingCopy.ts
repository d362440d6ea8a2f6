// The working copy the editing tools change: made on the first edit in the application's private
// folder, listed under the session, and given the original's annotations. After each native edit
// the session forgets what it had read and the working copy's annotations follow the pages.
import * as native from "../../../bridge/commands";
import { useAppStore } from "../../../state/appStore";
import { useAnnotationStore, type AnnotationStoreHook } from "../../annotations/annotationStore";
import type { AnnotationMap } from "../../annotations/model";
import { annotationsOf } from "../../saving/annotationAccess";
import { publishIndexing } from "../context/events";
import { dropIndex, ensureSession, registerSessionPath, type AssistantDocSession } from "../context/session";
import { workingCopyName } from "./editing";
import { remapPage, type PageEdit } from "./pages";
import type { ToolContext } from "./runtime";

/** The annotation store the tools work on (a test passes its own). */
let store: AnnotationStoreHook = useAnnotationStore;
export const setToolAnnotationStore = (s: AnnotationStoreHook) => {
  store = s;
};
export const toolAnnotationStore = () => store;

/** The pending annotations of `path`, current or not; an empty map when it has none. */
export const annotationsAt = (path: string): AnnotationMap => annotationsOf(store, path) ?? {};

/**
 * Replaces the pending annotations of `path`. On the current document the undo history goes:
 * its snapshots belong to the pages before the edit.
 */
export function setAnnotationsAt(path: string, next: AnnotationMap): void {
  const s = store.getState();
  if (s.currentPath === path) {
    store.setState({
      annotations: next,
      isDirty: Object.keys(next).length > 0 || s.isDirty,
      selectedId: s.selectedId !== null && s.selectedId in next ? s.selectedId : null,
      undoStack: [],
      redoStack: [],
    });
  } else {
    store.setState({ byFile: { ...s.byFile, [path]: next } });
  }
}

/**
 * The session's working copy: the one it has, or a new copy of the original in the private
 * folder. The copy gets the original's annotations (the same records), which are also kept as
 * `baseAnnotations` to tell them apart from changes made to the original afterwards.
 */
export async function workingCopy(ctx: ToolContext, session: AssistantDocSession = ensureSession()): Promise<string> {
  if (session.dirty) return session.workingPath;
  const folder = await ctx.guard.step(() => native.workingCopyFolder());
  const target = `${folder.replace(/\/+$/, "")}/${workingCopyName(session.originalPath, Date.now())}`;
  return ctx.guard.step(async () => {
    const made = await native.copyFile({ path: session.originalPath, outputPath: target });
    // Recorded before the guard looks again: a stop now must not lose track of the copy.
    const path = made || target;
    const base = { ...annotationsAt(session.originalPath) };
    session.workingPath = path;
    session.dirty = true;
    session.baseAnnotations = base;
    registerSessionPath(path, session);
    setAnnotationsAt(path, { ...base });
    return path;
  });
}

/**
 * What a native edit of the working copy leaves behind: the index and the pages read dropped, the
 * page count moved by `pageDelta` (never below 0), and an idle status published.
 */
export function afterNativeEdit(session: AssistantDocSession, pageDelta = 0): void {
  dropIndex(session);
  session.pageCount = Math.max(0, session.pageCount + pageDelta);
  publishIndexing({
    identity: session.originalPath,
    fileVersion: session.fileVersion,
    indexing: false,
    done: 0,
    total: session.pageCount,
  });
}

/** Moves the annotations of `path` with a page edit; those of a deleted page go. */
export function remapAnnotations(path: string, edit: PageEdit): void {
  const before = annotationsAt(path);
  const next: AnnotationMap = {};
  let changed = false;
  for (const [id, record] of Object.entries(before)) {
    const page = remapPage(record.pageIndex, edit);
    if (page === null) {
      changed = true;
      continue;
    }
    if (page === record.pageIndex) next[id] = record;
    else {
      next[id] = { ...record, pageIndex: page };
      changed = true;
    }
  }
  if (changed) setAnnotationsAt(path, next);
}

/**
 * Shows the working copy again after an edit: the index and the pages read are dropped once more
 * and the file opens in the viewer through the guard, which keeps the tool running.
 */
export async function reloadWorkingCopy(ctx: ToolContext, session: AssistantDocSession): Promise<void> {
  dropIndex(session);
  await ctx.guard.open(session.workingPath);
  const app = useAppStore.getState();
  if (app.currentFile === session.workingPath) session.fileVersion = app.fileVersion;
}
