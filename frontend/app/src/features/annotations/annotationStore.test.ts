import { act } from "@testing-library/react";
import { useAppStore } from "../../state/appStore";
import { KEYS } from "../../state/preferences";
import { resetStoreWithTabs } from "../../test/testStore";
import { HISTORY_LIMIT, createAnnotationStore, followCurrentDocument, useAnnotationStore } from "./annotationStore";
import { createAnnotation, DEFAULT_TOOL_PREFERENCES, type Annotation } from "./model";

const prefs = DEFAULT_TOOL_PREFERENCES;
const box = (x: number, y: number, width = 0.1, height = 0.05) => ({ x, y, width, height });
const rect = (x = 0.1, y = 0.1, page = 0) => createAnnotation("rectangle", { pageIndex: page, box: box(x, y) }, prefs);
const highlight = (x = 0.2, y = 0.3, page = 0) =>
  createAnnotation("highlight", { pageIndex: page, box: box(x, y) }, prefs);

const store = () => useAnnotationStore.getState();
const ids = () => Object.keys(store().annotations);

beforeEach(() => {
  useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
  store().setActiveFile("/docs/a.pdf");
});

describe("history", () => {
  it("keeps the last 50 steps: after 51 additions the first one can no longer be undone", () => {
    const added: Annotation[] = [];
    for (let i = 0; i < HISTORY_LIMIT + 1; i++) {
      const a = rect(i / 100);
      added.push(a);
      store().addAnnotation(a);
    }
    expect(store().undoStack).toHaveLength(HISTORY_LIMIT);
    while (store().canUndo()) store().undo();
    expect(ids()).toEqual([added[0]!.id]);
    // Redo walks the whole way back, and a new change after an undo empties the redo stack.
    while (store().canRedo()) store().redo();
    expect(ids()).toHaveLength(HISTORY_LIMIT + 1);
    store().undo();
    expect(store().canRedo()).toBe(true);
    store().addAnnotation(rect());
    expect(store().canRedo()).toBe(false);
  });

  it("records a gesture's many updates as one step, and a gesture that ends where it began as none", () => {
    const a = rect(0.1, 0.1);
    store().addAnnotation(a);
    const before = store().undoStack.length;

    // Moved away and back: the record is a new object, equal as JSON.
    store().beginInteraction();
    for (let i = 1; i <= 10; i++) store().updateAnnotation(a.id, { x: 0.1 + i / 100 }, { history: "none" });
    store().updateAnnotation(a.id, { x: 0.1 }, { history: "none" });
    store().endInteraction();
    expect(store().undoStack).toHaveLength(before);

    // Nested interactions (a drag that also reorders) end as one step at the outermost end.
    store().beginInteraction();
    for (let i = 1; i <= 10; i++) store().updateAnnotation(a.id, { x: 0.1 + i / 100 }, { history: "none" });
    store().beginInteraction();
    store().reorderAnnotation(a.id, 7);
    store().endInteraction();
    expect(store().undoStack).toHaveLength(before);
    store().endInteraction();
    expect(store().undoStack).toHaveLength(before + 1);
    expect(store().annotations[a.id]).toMatchObject({ x: 0.2, zIndex: 7 });

    store().undo();
    expect(store().annotations[a.id]).toMatchObject({ x: 0.1, zIndex: 1 });
    // An end without a beginning is ignored.
    store().endInteraction();
    expect(store().interactionDepth).toBe(0);
  });

  it("undo and redo clear the selection and mark the document changed", () => {
    const a = rect();
    store().addAnnotation(a);
    store().selectAnnotation(a.id);
    useAnnotationStore.setState({ isDirty: false });
    store().undo();
    expect(store()).toMatchObject({ selectedId: null, isDirty: true, annotations: {} });
    store().redo();
    expect(ids()).toEqual([a.id]);
  });

  it("an update with an unknown id, an empty clipboard and empty stacks change nothing", () => {
    const before = store();
    store().updateAnnotation("ann_0_0", { x: 0.5 });
    store().deleteAnnotation("ann_0_0");
    store().reorderAnnotation("ann_0_0", 3);
    store().paste(0);
    store().undo();
    store().redo();
    store().copySelected();
    store().cutSelected();
    expect(store().annotations).toBe(before.annotations);
    expect(store().undoStack).toBe(before.undoStack);
  });
});

describe("records", () => {
  it("stacks new records one above the highest present, absent counting as 0", () => {
    store().addAnnotation({ ...rect(), zIndex: undefined });
    store().addAnnotation({ ...rect(), zIndex: 5 });
    const c = rect();
    store().addAnnotation(c);
    expect(store().annotations[c.id]!.zIndex).toBe(6);
    const only = createAnnotationStore();
    only.getState().addAnnotation({ ...rect(), zIndex: undefined });
    expect(Object.values(only.getState().annotations)[0]!.zIndex).toBe(1);
  });

  it("deleting the selected record clears the selection; pages are listed in map order", () => {
    const [a, b, c] = [rect(0.1, 0.1, 0), rect(0.2, 0.2, 1), rect(0.3, 0.3, 0)];
    for (const x of [a, b, c]) store().addAnnotation(x!);
    expect(
      store()
        .getAnnotationsForPage(0)
        .map((x) => x.id),
    ).toEqual([a!.id, c!.id]);
    store().selectAnnotation(c!.id);
    store().deleteSelected();
    expect(store().selectedId).toBeNull();
    expect(
      store()
        .getAnnotationsForPage(0)
        .map((x) => x.id),
    ).toEqual([a!.id]);
  });
});

describe("clipboard", () => {
  it("pastes every copy at the copied record plus 0.02, on the page given, with its own geometry moved along", () => {
    const h = highlight(0.2, 0.3, 0);
    store().addAnnotation(h);
    store().selectAnnotation(h.id);
    store().copySelected();
    store().paste(2);
    const first = store().selectedId!;
    store().paste(2);
    const second = store().selectedId!;
    expect(new Set([h.id, first, second]).size).toBe(3);
    for (const id of [first, second]) {
      const copy = store().annotations[id]!;
      expect(copy.pageIndex).toBe(2);
      expect(copy.x).toBeCloseTo(0.22);
      expect(copy.y).toBeCloseTo(0.32);
      expect(copy.rects![0]!.x).toBeCloseTo(0.22);
      expect(copy.rects![0]!.y).toBeCloseTo(0.32);
      expect(copy.id).toMatch(/^ann_\d+_\d+$/);
    }
    expect(store().annotations[second]!.zIndex).toBeGreaterThan(store().annotations[first]!.zIndex!);
    expect(store().clipboard).toMatchObject({ id: h.id, x: 0.2, pageIndex: 0 });
  });

  it("a cut record pastes into the next document, which keeps the clipboard", () => {
    const a = rect(0.5, 0.5);
    store().addAnnotation(a);
    store().selectAnnotation(a.id);
    store().cutSelected();
    expect(store()).toMatchObject({ annotations: {}, selectedId: null, isDirty: true });
    store().setActiveFile("/docs/b.pdf");
    store().paste(0);
    expect(Object.values(store().annotations)).toMatchObject([{ x: 0.52, y: 0.52, type: "rectangle" }]);
  });
});

describe("documents", () => {
  it("switching away and back restores the unsaved records but neither history nor dirtiness", () => {
    const a = rect();
    store().addAnnotation(a);
    store().selectAnnotation(a.id);
    store().beginInteraction();
    store().setActiveFile("/docs/b.pdf");
    expect(store()).toMatchObject({ annotations: {}, selectedId: null, isDirty: false, interactionDepth: 0 });
    store().addAnnotation(rect(0.7, 0.7));
    store().setActiveFile("/docs/a.pdf");
    expect(ids()).toEqual([a.id]);
    expect(store()).toMatchObject({ isDirty: false, undoStack: [], redoStack: [], currentPath: "/docs/a.pdf" });
    expect(Object.keys(store().byFile).sort()).toEqual(["/docs/a.pdf", "/docs/b.pdf"]);
  });

  it("clears the current document, or another one by path", () => {
    store().addAnnotation(rect());
    store().selectAnnotation(ids()[0]!);
    store().copySelected();
    store().setActiveFile("/docs/b.pdf");
    store().addAnnotation(rect());
    store().clearAnnotationsForFile("/docs/a.pdf");
    expect(ids()).toHaveLength(1);
    expect(store().byFile["/docs/a.pdf"]).toBeUndefined();
    store().clearAnnotationsForFile("/docs/b.pdf");
    expect(store()).toMatchObject({ annotations: {}, clipboard: null, isDirty: false, undoStack: [] });
    store().setActiveFile("/docs/a.pdf");
    expect(ids()).toEqual([]);
  });

  it("follows the app store's current document through opens, tab switches and the last close", async () => {
    await resetStoreWithTabs(["/docs/one.pdf", "/docs/two.pdf"]);
    const stop = followCurrentDocument();
    try {
      expect(store().currentPath).toBe("/docs/two.pdf");
      const a = rect();
      store().addAnnotation(a);
      act(() => useAppStore.getState().setActiveTab(0));
      expect(store().currentPath).toBe("/docs/one.pdf");
      expect(ids()).toEqual([]);
      act(() => useAppStore.getState().setActiveTab(1));
      expect(ids()).toEqual([a.id]);
      act(() => useAppStore.getState().closeTab(1));
      act(() => useAppStore.getState().closeTab(0));
      expect(store().currentPath).toBeNull();
    } finally {
      stop();
    }
  });
});

describe("tool preferences", () => {
  it("normalises the text size, clears the selection on a tool change, and persists only the seven preferences", () => {
    const a = rect();
    store().addAnnotation(a);
    store().selectAnnotation(a.id);
    store().setActiveTool("highlight");
    expect(store().selectedId).toBeNull();
    store().setActiveTextFontSize(10.3);
    store().setActiveColor("#112233");
    expect(store().activeTextFontSize).toBe(10.5);
    const stored = JSON.parse(localStorage.getItem(KEYS.annotationPreferences)!);
    expect(stored).toEqual({
      version: 0,
      state: { ...DEFAULT_TOOL_PREFERENCES, activeTool: "highlight", activeColor: "#112233", activeTextFontSize: 10.5 },
    });
  });

  it("reads the stored preferences at creation, keeping the defaults for values out of their sets", () => {
    localStorage.setItem(
      KEYS.annotationPreferences,
      JSON.stringify({
        version: 0,
        state: {
          activeTool: "rectangle",
          activeTextFontSize: 200,
          activeTextFontFamily: "Comic",
          activeColor: 3,
          activeTextBold: true,
        },
      }),
    );
    const fresh = createAnnotationStore().getState();
    expect(fresh).toMatchObject({
      activeTool: "rectangle",
      activeTextFontSize: 96,
      activeTextFontFamily: "Helvetica",
      activeColor: "#FFEB3B",
      activeTextBold: true,
    });
    localStorage.setItem(KEYS.annotationPreferences, "{not json");
    expect(createAnnotationStore().getState().activeTool).toBe("select");
  });

  it("resets the preferences and removes the stored record", () => {
    store().setActiveStrokeWidth(7);
    store().resetToolPreferences();
    expect(store().activeStrokeWidth).toBe(2);
    const raw = localStorage.getItem(KEYS.annotationPreferences);
    expect(raw === null || JSON.parse(raw).state.activeStrokeWidth === 2).toBe(true);
  });
});
