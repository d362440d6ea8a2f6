// AnnotationStore: the annotations drawn on the current document before a save bakes them into
// the PDF, the unsaved annotations of every other document opened in this page's lifetime, the
// selection, a one-record clipboard, undo and redo, and the annotation tools' preferences.
//
// Public interface (`useAnnotationStore`, a zustand store; records and kinds in ./model):
//   State: annotations (id -> record, current document), byFile (path -> map: documents not
//     current, and the last stored copy of the current one), currentPath, selectedId, isDirty,
//     clipboard, undoStack / redoStack (snapshots of `annotations`, oldest first, undo at most
//     HISTORY_LIMIT), pendingSignatureArea, and the seven tool preferences activeTool,
//     activeColor, activeStrokeWidth, activeTextFontSize, activeTextFontFamily, activeTextBold,
//     activeTextItalic (persisted under "quiva-annotation-preferences").
//   Records: addAnnotation(record), updateAnnotation(id, patch, { history: "none" }?),
//     deleteAnnotation(id), reorderAnnotation(id, z), getAnnotationsForPage(page).
//   Selection and clipboard: selectAnnotation(id | null), copySelected(), cutSelected(),
//     paste(page) (a copy with a new id at +0.02, +0.02 from the copied record), deleteSelected().
//   History: undo(), redo(), canUndo(), canRedo(), beginInteraction(), endInteraction(): a
//     gesture's many updates between begin and end are one undo step, none when nothing changed.
//   Documents: setActiveFile(path | null), clearAnnotations(), clearAnnotationsForFile(path).
//   Preferences: setActiveTool (clears the selection), setActiveColor, setActiveStrokeWidth,
//     setActiveTextFontSize (normalised), setActiveTextFontFamily, setActiveTextBold,
//     setActiveTextItalic, resetToolPreferences(); setPendingSignatureArea(area | null).
//
// Every recorded change, outside an interaction, pushes a snapshot of `annotations` taken before
// it and empties the redo stack; inside one it only empties the redo stack. Records are never
// changed in place, so a shallow copy of the map is a complete snapshot. No action fails:
// unknown ids, an empty clipboard or empty stacks are ignored.
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import { useAppStore } from "../../state/appStore";
import { KEYS, readRaw, removeRaw, writeRaw } from "../../state/preferences";
import { shiftRecord, type SignatureArea } from "./geometry";
import {
  DEFAULT_TOOL_PREFERENCES,
  FONT_FAMILIES,
  TOOLS,
  newAnnotationId,
  normaliseFontSize,
  type Annotation,
  type AnnotationMap,
  type FontFamily,
  type Tool,
  type ToolPreferences,
} from "./model";

export { shiftRecord };

export const HISTORY_LIMIT = 50;
/** How far a pasted copy lands from the copied record, on both axes. */
export const PASTE_OFFSET = 0.02;

export type { SignatureArea } from "./geometry";

export interface UpdateOptions {
  /** "none": no undo step (the continuous updates of a gesture inside an interaction). */
  history?: "none" | "record";
}

export interface AnnotationData extends ToolPreferences {
  annotations: AnnotationMap;
  byFile: Record<string, AnnotationMap>;
  currentPath: string | null;
  selectedId: string | null;
  isDirty: boolean;
  clipboard: Annotation | null;
  undoStack: AnnotationMap[];
  redoStack: AnnotationMap[];
  pendingSignatureArea: SignatureArea | null;
  /** Nesting depth of the open interaction (0: none). */
  interactionDepth: number;
  /** `annotations` when the outermost interaction began. */
  interactionSnapshot: AnnotationMap | null;
}

export interface AnnotationActions {
  addAnnotation(record: Annotation): void;
  updateAnnotation(id: string, patch: Partial<Annotation>, options?: UpdateOptions): void;
  deleteAnnotation(id: string): void;
  reorderAnnotation(id: string, zIndex: number): void;
  getAnnotationsForPage(pageIndex: number): Annotation[];
  selectAnnotation(id: string | null): void;
  copySelected(): void;
  cutSelected(): void;
  paste(pageIndex: number): void;
  deleteSelected(): void;
  undo(): void;
  redo(): void;
  canUndo(): boolean;
  canRedo(): boolean;
  beginInteraction(): void;
  endInteraction(): void;
  setActiveFile(path: string | null): void;
  clearAnnotations(): void;
  clearAnnotationsForFile(path: string | null | undefined): void;
  setActiveTool(tool: Tool): void;
  setActiveColor(color: string): void;
  setActiveStrokeWidth(width: number): void;
  setActiveTextFontSize(size: number): void;
  setActiveTextFontFamily(family: FontFamily): void;
  setActiveTextBold(bold: boolean): void;
  setActiveTextItalic(italic: boolean): void;
  /** Back to the defaults, and the stored record removed. */
  resetToolPreferences(): void;
  setPendingSignatureArea(area: SignatureArea | null): void;
}

export type AnnotationState = AnnotationData & AnnotationActions;

const PREFERENCE_KEYS = [
  "activeTool",
  "activeColor",
  "activeStrokeWidth",
  "activeTextFontSize",
  "activeTextFontFamily",
  "activeTextBold",
  "activeTextItalic",
] as const satisfies readonly (keyof ToolPreferences)[];

const initialData = (): AnnotationData => ({
  ...DEFAULT_TOOL_PREFERENCES,
  annotations: {},
  byFile: {},
  currentPath: null,
  selectedId: null,
  isDirty: false,
  clipboard: null,
  undoStack: [],
  redoStack: [],
  pendingSignatureArea: null,
  interactionDepth: 0,
  interactionSnapshot: null,
});

/** The stored preferences that are valid; anything else keeps its default. */
export function readStoredPreferences(stored: unknown): Partial<ToolPreferences> {
  if (stored === null || typeof stored !== "object") return {};
  const s = stored as Record<string, unknown>;
  const out: Partial<ToolPreferences> = {};
  if (typeof s.activeTool === "string" && (TOOLS as readonly string[]).includes(s.activeTool))
    out.activeTool = s.activeTool as Tool;
  if (typeof s.activeColor === "string" && /^#[0-9a-f]{6}$/i.test(s.activeColor)) out.activeColor = s.activeColor;
  if (typeof s.activeStrokeWidth === "number" && Number.isFinite(s.activeStrokeWidth) && s.activeStrokeWidth > 0)
    out.activeStrokeWidth = s.activeStrokeWidth;
  if ("activeTextFontSize" in s) out.activeTextFontSize = normaliseFontSize(s.activeTextFontSize);
  if (
    typeof s.activeTextFontFamily === "string" &&
    (FONT_FAMILIES as readonly string[]).includes(s.activeTextFontFamily)
  )
    out.activeTextFontFamily = s.activeTextFontFamily as FontFamily;
  if (typeof s.activeTextBold === "boolean") out.activeTextBold = s.activeTextBold;
  if (typeof s.activeTextItalic === "boolean") out.activeTextItalic = s.activeTextItalic;
  return out;
}

/** Whether two maps hold the same records: same count, same ids, each the same or equal as JSON. */
function sameAnnotations(a: AnnotationMap, b: AnnotationMap): boolean {
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  for (const id of keys) {
    const x = a[id];
    const y = b[id];
    if (y === undefined) return false;
    if (x !== y && JSON.stringify(x) !== JSON.stringify(y)) return false;
  }
  return true;
}

const pushLimited = (stack: AnnotationMap[], snapshot: AnnotationMap): AnnotationMap[] => {
  const next = [...stack, snapshot];
  return next.length > HISTORY_LIMIT ? next.slice(next.length - HISTORY_LIMIT) : next;
};

/** The writes of one recorded change of `annotations` to `next`. */
function recorded(state: AnnotationData, next: AnnotationMap): Partial<AnnotationData> {
  if (state.interactionDepth > 0) return { annotations: next, isDirty: true, redoStack: [] };
  return {
    annotations: next,
    isDirty: true,
    undoStack: pushLimited(state.undoStack, { ...state.annotations }),
    redoStack: [],
  };
}

const documentReset = {
  selectedId: null,
  isDirty: false,
  undoStack: [] as AnnotationMap[],
  redoStack: [] as AnnotationMap[],
  interactionDepth: 0,
  interactionSnapshot: null,
};

/** Writes only when the text changed: a drag's many updates leave the preferences alone. */
function preferenceStorage() {
  let last: string | null = null;
  return createJSONStorage(() => ({
    getItem: (name: string) => (last = readRaw(name)),
    setItem: (name: string, value: string) => {
      if (value === last) return;
      if (writeRaw(name, value)) last = value;
    },
    removeItem: (name: string) => {
      last = null;
      removeRaw(name);
    },
  }));
}

export function createAnnotationStore() {
  return create<AnnotationState>()(
    persist(
      (set, get) => ({
        ...initialData(),

        addAnnotation(record) {
          const state = get();
          const stored = withTopZ(state.annotations, record);
          set(recorded(state, { ...state.annotations, [stored.id]: stored }));
        },

        updateAnnotation(id, patch, options) {
          const state = get();
          const old = state.annotations[id];
          if (!old) return;
          const next = { ...state.annotations, [id]: { ...old, ...patch, id } };
          if (options?.history === "none") set({ annotations: next, isDirty: true });
          else set(recorded(state, next));
        },

        deleteAnnotation(id) {
          const state = get();
          if (!(id in state.annotations)) return;
          const next = { ...state.annotations };
          delete next[id];
          set({ ...recorded(state, next), ...(state.selectedId === id ? { selectedId: null } : {}) });
        },

        reorderAnnotation(id, zIndex) {
          const state = get();
          const old = state.annotations[id];
          if (!old || old.zIndex === zIndex) return;
          set(recorded(state, { ...state.annotations, [id]: { ...old, zIndex } }));
        },

        getAnnotationsForPage(pageIndex) {
          return Object.values(get().annotations).filter((a) => a.pageIndex === pageIndex);
        },

        selectAnnotation(id) {
          set({ selectedId: id });
        },

        copySelected() {
          const { selectedId, annotations } = get();
          const record = selectedId === null ? undefined : annotations[selectedId];
          if (record) set({ clipboard: structuredClone(record) });
        },

        cutSelected() {
          const state = get();
          const record = state.selectedId === null ? undefined : state.annotations[state.selectedId];
          if (!record) return;
          const next = { ...state.annotations };
          delete next[record.id];
          set({ ...recorded(state, next), clipboard: structuredClone(record), selectedId: null });
        },

        paste(pageIndex) {
          const state = get();
          const source = state.clipboard;
          if (!source) return;
          const now = Date.now();
          // The copy goes on top: without a stacking order of its own it is given the next one.
          const copy = shiftRecord(structuredClone(source), PASTE_OFFSET, PASTE_OFFSET);
          const record: Annotation = {
            ...copy,
            id: newAnnotationId(now),
            pageIndex,
            createdAt: now,
            zIndex: undefined,
          };
          set({
            ...recorded(state, { ...state.annotations, [record.id]: withTopZ(state.annotations, record) }),
            selectedId: record.id,
          });
        },

        deleteSelected() {
          const { selectedId } = get();
          if (selectedId !== null) get().deleteAnnotation(selectedId);
        },

        undo() {
          const { undoStack, redoStack, annotations } = get();
          const previous = undoStack[undoStack.length - 1];
          if (!previous) return;
          set({
            annotations: previous,
            undoStack: undoStack.slice(0, -1),
            redoStack: [...redoStack, { ...annotations }],
            selectedId: null,
            isDirty: true,
          });
        },

        redo() {
          const { undoStack, redoStack, annotations } = get();
          const next = redoStack[redoStack.length - 1];
          if (!next) return;
          set({
            annotations: next,
            redoStack: redoStack.slice(0, -1),
            undoStack: [...undoStack, { ...annotations }],
            selectedId: null,
            isDirty: true,
          });
        },

        canUndo: () => get().undoStack.length > 0,
        canRedo: () => get().redoStack.length > 0,

        beginInteraction() {
          const { interactionDepth, annotations } = get();
          if (interactionDepth === 0) set({ interactionDepth: 1, interactionSnapshot: { ...annotations } });
          else set({ interactionDepth: interactionDepth + 1 });
        },

        endInteraction() {
          const { interactionDepth, interactionSnapshot, annotations, undoStack } = get();
          if (interactionDepth === 0) return;
          if (interactionDepth > 1) return set({ interactionDepth: interactionDepth - 1 });
          const changed = interactionSnapshot !== null && !sameAnnotations(interactionSnapshot, annotations);
          set({
            interactionDepth: 0,
            interactionSnapshot: null,
            ...(changed ? { undoStack: pushLimited(undoStack, interactionSnapshot), redoStack: [] } : {}),
          });
        },

        setActiveFile(path) {
          const state = get();
          if (path === state.currentPath) return;
          const byFile = { ...state.byFile };
          if (state.currentPath !== null) byFile[state.currentPath] = state.annotations;
          const annotations = path !== null && byFile[path] ? { ...byFile[path] } : {};
          set({ ...documentReset, byFile, annotations, currentPath: path });
        },

        clearAnnotations() {
          const { currentPath, byFile } = get();
          const rest = { ...byFile };
          if (currentPath !== null) delete rest[currentPath];
          set({ ...documentReset, byFile: rest, annotations: {}, clipboard: null });
        },

        clearAnnotationsForFile(path) {
          if (!path) return;
          if (path === get().currentPath) return get().clearAnnotations();
          const byFile = { ...get().byFile };
          delete byFile[path];
          set({ byFile });
        },

        setActiveTool(tool) {
          set({ activeTool: tool, selectedId: null });
        },
        setActiveColor(color) {
          set({ activeColor: color });
        },
        setActiveStrokeWidth(width) {
          set({ activeStrokeWidth: width });
        },
        setActiveTextFontSize(size) {
          set({ activeTextFontSize: normaliseFontSize(size) });
        },
        setActiveTextFontFamily(family) {
          set({ activeTextFontFamily: family });
        },
        setActiveTextBold(bold) {
          set({ activeTextBold: bold });
        },
        setActiveTextItalic(italic) {
          set({ activeTextItalic: italic });
        },
        resetToolPreferences() {
          removeRaw(KEYS.annotationPreferences);
          set({ ...DEFAULT_TOOL_PREFERENCES });
        },

        setPendingSignatureArea(area) {
          set({ pendingSignatureArea: area });
        },
      }),
      {
        name: KEYS.annotationPreferences,
        version: 0,
        storage: preferenceStorage(),
        partialize: (state) =>
          Object.fromEntries(PREFERENCE_KEYS.map((k) => [k, state[k]])) as Partial<AnnotationState>,
        migrate: () => ({}) as AnnotationState,
        merge: (stored, current) => ({ ...current, ...readStoredPreferences(stored) }),
      },
    ),
  );
}

/** The record with a stacking order: its own, or one above the highest present (1 when none). */
function withTopZ(annotations: AnnotationMap, record: Annotation): Annotation {
  if (record.zIndex !== undefined && record.zIndex !== null) return record;
  let top = -Infinity;
  for (const a of Object.values(annotations)) top = Math.max(top, a.zIndex ?? 0);
  return { ...record, zIndex: top === -Infinity ? 1 : top + 1 };
}

export type AnnotationStoreHook = ReturnType<typeof createAnnotationStore>;

export const useAnnotationStore: AnnotationStoreHook = createAnnotationStore();

/**
 * Keeps the annotation store on the app store's current document: every way of making a
 * document current (open, tab switch, tab close, restored session) switches it.
 */
export function followCurrentDocument(
  app: typeof useAppStore = useAppStore,
  annotations: AnnotationStoreHook = useAnnotationStore,
): () => void {
  annotations.getState().setActiveFile(app.getState().currentFile);
  return app.subscribe((state, previous) => {
    if (state.currentFile !== previous.currentFile) annotations.getState().setActiveFile(state.currentFile);
  });
}

followCurrentDocument();
