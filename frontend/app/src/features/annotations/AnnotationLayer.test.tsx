import { act, fireEvent, render } from "@testing-library/react";
import { useAppStore } from "../../state/appStore";
import { AnnotationLayer } from "./AnnotationLayer";
import { startAnnotationKeys, editingKey } from "./annotationKeys";
import { useAnnotationStore } from "./annotationStore";
import { createAnnotation, DEFAULT_TOOL_PREFERENCES } from "./model";

// The surface is 1000 × 500 CSS pixels at (0, 0); fractions are client / size.
const W = 1000;
const H = 500;
const store = () => useAnnotationStore.getState();

function mount(pageIndex = 0) {
  const view = render(<AnnotationLayer pageIndex={pageIndex} width={W} height={H} />);
  const svg = view.container.querySelector("svg")!;
  svg.getBoundingClientRect = () => ({
    left: 0,
    top: 0,
    width: W,
    height: H,
    right: W,
    bottom: H,
    x: 0,
    y: 0,
    toJSON: () => ({}),
  });
  return { ...view, svg };
}

/** Runs queued animation frames. */
let frames: FrameRequestCallback[] = [];
const flushFrames = () =>
  act(() => {
    const queued = frames;
    frames = [];
    for (const f of queued) f(performance.now());
  });

function drag(target: Element, from: [number, number], to: [number, number], steps = 5, shiftKey = false) {
  fireEvent.pointerDown(target, { button: 0, clientX: from[0], clientY: from[1], shiftKey });
  for (let i = 1; i <= steps; i++) {
    const x = from[0] + ((to[0] - from[0]) * i) / steps;
    const y = from[1] + ((to[1] - from[1]) * i) / steps;
    fireEvent.pointerMove(document, { clientX: x, clientY: y, shiftKey });
    flushFrames();
  }
  fireEvent.pointerUp(document, { clientX: to[0], clientY: to[1], shiftKey });
}

beforeEach(() => {
  frames = [];
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => {
    frames.push(cb);
    return frames.length;
  });
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => {});
  useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
  store().setActiveFile("/docs/a.pdf");
  useAppStore.setState({ pdfInfo: { page_count: 3, file_size: 1 } as never, currentPage: 1 });
});

describe("annotation layer", () => {
  it("draws a rectangle with a preview while dragging, as one undo step", () => {
    store().setActiveTool("rectangle");
    const { svg } = mount();
    fireEvent.pointerDown(svg, { button: 0, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(document, { clientX: 300, clientY: 200 });
    flushFrames();
    expect(svg.querySelector('[data-annotation-preview="rectangle"]')).not.toBeNull();
    fireEvent.pointerUp(document, { clientX: 300, clientY: 200 });
    const [rect, ...rest] = Object.values(store().annotations);
    expect(rest).toEqual([]);
    expect(rect).toMatchObject({
      type: "rectangle",
      x: 0.1,
      y: 0.2,
      width: expect.closeTo(0.2),
      height: expect.closeTo(0.2),
      pageIndex: 0,
    });
    expect(store().undoStack).toHaveLength(1);
    expect(svg.querySelector("[data-annotation-preview]")).toBeNull();
    expect(svg.querySelector(`[data-annotation-id="${rect!.id}"] rect`)).not.toBeNull();
    expect(store().activeTool).toBe("rectangle");
  });

  it("squares a shape with Shift and cancels a drawing with Escape", () => {
    store().setActiveTool("ellipse");
    const { svg } = mount();
    drag(svg, [100, 100], [400, 200], 3, true);
    const e = Object.values(store().annotations)[0]!;
    expect(e.width * W).toBeCloseTo(e.height * H);
    fireEvent.pointerDown(svg, { button: 0, clientX: 500, clientY: 300 });
    fireEvent.pointerMove(document, { clientX: 700, clientY: 400 });
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.pointerUp(document, { clientX: 700, clientY: 400 });
    expect(Object.keys(store().annotations)).toHaveLength(1);
  });

  it("moves an annotation by dragging it: many frames, one undo step, its rects along", () => {
    const h = createAnnotation(
      "highlight",
      { pageIndex: 0, box: { x: 0.1, y: 0.1, width: 0.2, height: 0.04 } },
      DEFAULT_TOOL_PREFERENCES,
    );
    store().addAnnotation(h);
    const before = store().undoStack.length;
    const { svg } = mount();
    const item = svg.querySelector(`[data-annotation-id="${h.id}"] rect`)!;
    // Half way the drawing is translated and the record not yet stored.
    fireEvent.pointerDown(item, { button: 0, clientX: 150, clientY: 60 });
    fireEvent.pointerMove(document, { clientX: 200, clientY: 85 });
    flushFrames();
    expect(svg.querySelector(`[data-annotation-id="${h.id}"]`)!.getAttribute("transform")).toMatch(
      /^translate\(50(\.0+\d*)? 25(\.0+\d*)?\)$/,
    );
    expect(store().annotations[h.id]!.x).toBe(0.1);
    fireEvent.pointerMove(document, { clientX: 250, clientY: 110 });
    flushFrames();
    fireEvent.pointerUp(document, { clientX: 250, clientY: 110 });
    expect(svg.querySelector(`[data-annotation-id="${h.id}"]`)!.getAttribute("transform")).toBeNull();
    const moved = store().annotations[h.id]!;
    expect(moved.x).toBeCloseTo(0.2);
    expect(moved.y).toBeCloseTo(0.2);
    expect(moved.rects![0]!.x).toBeCloseTo(0.2);
    expect(store().undoStack).toHaveLength(before + 1);
    expect(store().selectedId).toBe(h.id);
    // The selection shows its handles; resizing from the east handle is one more step.
    const east = svg.querySelector('[data-handle="e"]')!;
    drag(east, [400, 120], [500, 120], 4);
    expect(store().annotations[h.id]!.width).toBeCloseTo(0.3);
    expect(store().annotations[h.id]!.rects![0]!.width).toBeCloseTo(0.3);
    expect(store().undoStack).toHaveLength(before + 2);
  });

  it("takes a record dragged above the page to the previous page and shows that page", () => {
    const r = createAnnotation(
      "rectangle",
      { pageIndex: 1, box: { x: 0.1, y: 0.02, width: 0.2, height: 0.1 } },
      DEFAULT_TOOL_PREFERENCES,
    );
    store().addAnnotation(r);
    const { svg } = mount(1);
    drag(svg.querySelector(`[data-annotation-id="${r.id}"] rect`)!, [150, 20], [150, -60], 4);
    expect(store().annotations[r.id]).toMatchObject({ pageIndex: 0, y: expect.closeTo(0.85) });
    expect(useAppStore.getState().currentPage).toBe(0);
    expect(store().interactionDepth).toBe(0);
  });

  it("does not move a locked annotation but selects it and shows only its outline", () => {
    const r = createAnnotation(
      "rectangle",
      { pageIndex: 0, box: { x: 0.1, y: 0.1, width: 0.2, height: 0.2 } },
      DEFAULT_TOOL_PREFERENCES,
      { locked: true },
    );
    store().addAnnotation(r);
    const { svg } = mount();
    drag(svg.querySelector(`[data-annotation-id="${r.id}"] rect`)!, [100, 50], [300, 200]);
    expect(store().annotations[r.id]!.x).toBe(0.1);
    expect(store().selectedId).toBe(r.id);
    expect(svg.querySelector("[data-handle]")).toBeNull();
  });

  it("creates a text box that is selected with its editor focused, back on the select tool", () => {
    store().setActiveTool("text");
    const { svg } = mount();
    fireEvent.pointerDown(svg, { button: 0, clientX: 500, clientY: 250 });
    fireEvent.pointerUp(document, { clientX: 500, clientY: 250 });
    const text = Object.values(store().annotations)[0]!;
    expect(text.type).toBe("text");
    expect(store().activeTool).toBe("select");
    expect(store().selectedId).toBe(text.id);
    const editor = svg.querySelector("textarea")!;
    expect(document.activeElement).toBe(editor);
    // A stretch of typing is one undo step.
    const before = store().undoStack.length;
    fireEvent.change(editor, { target: { value: "C" } });
    fireEvent.change(editor, { target: { value: "Ciao" } });
    fireEvent.blur(editor);
    expect(store().annotations[text.id]!.text).toBe("Ciao");
    expect(store().undoStack).toHaveLength(before + 1);
    // Delete in the focused editor removes the box; the removed editor leaves no interaction open.
    fireEvent.focus(editor);
    fireEvent.keyDown(editor, { key: "Canc" });
    expect(store().annotations[text.id]).toBeUndefined();
    expect(store().interactionDepth).toBe(0);
    store().undo();
    expect(store().annotations[text.id]!.text).toBe("Ciao");
  });

  it("draws the page's visible records by zIndex, each kind as itself, effects only when enabled", () => {
    const mk = (type: Parameters<typeof createAnnotation>[0], extra: object) =>
      createAnnotation(
        type,
        { pageIndex: 0, box: { x: 0.1, y: 0.1, width: 0.2, height: 0.1 } },
        DEFAULT_TOOL_PREFERENCES,
        extra,
      );
    const top = mk("ellipse", { zIndex: 9, effects: { dropShadow: { enabled: true } } });
    const hidden = mk("rectangle", { zIndex: 5, visible: false });
    const bottom = mk("redact", { zIndex: 1, effects: { blur: { enabled: false } } });
    const arrow = mk("arrow", { zIndex: 3, rotation: 30 });
    const proposed = mk("redact", { zIndex: 2, preview: true });
    const other = createAnnotation(
      "rectangle",
      { pageIndex: 1, box: { x: 0, y: 0, width: 0.1, height: 0.1 } },
      DEFAULT_TOOL_PREFERENCES,
    );
    for (const a of [top, hidden, bottom, arrow, proposed, other]) store().addAnnotation(a);
    const { svg } = mount();
    const drawnIds = [...svg.querySelectorAll("[data-annotation-id]")].map((el) =>
      el.getAttribute("data-annotation-id"),
    );
    expect(drawnIds).toEqual([bottom.id, proposed.id, arrow.id, top.id]);
    const item = (id: string) => svg.querySelector(`[data-annotation-id="${id}"]`)!;
    expect(item(top.id).getAttribute("filter")).toBe(`url(#annotation-fx-${top.id})`);
    expect(item(top.id).querySelector("feDropShadow")).not.toBeNull();
    expect(item(bottom.id).getAttribute("filter")).toBeNull();
    expect(item(bottom.id).textContent).toBe("OSCURATO");
    // A box the assistant proposed is told apart until it is confirmed.
    expect(item(proposed.id).querySelector("[data-redaction-proposed]")).not.toBeNull();
    expect(item(bottom.id).querySelector("[data-redaction-proposed]")).toBeNull();
    expect(item(arrow.id).querySelectorAll("polygon")).toHaveLength(1);
    expect(item(arrow.id).getAttribute("transform")).toMatch(/^rotate\(30 200 75(\.0+\d*)?\)$/);
  });

  it("marks the signature area and creates nothing", () => {
    store().setActiveTool("signature");
    const { svg } = mount(2);
    drag(svg, [100, 100], [300, 200]);
    expect(store().pendingSignatureArea).toEqual({
      x: 0.1,
      y: 0.2,
      width: expect.closeTo(0.2),
      height: expect.closeTo(0.2),
      pageIndex: 2,
    });
    expect(store().annotations).toEqual({});
  });
});

describe("editing keys", () => {
  const key = (k: Partial<KeyboardEvent>) =>
    editingKey({
      key: "",
      code: "",
      ctrlKey: false,
      metaKey: false,
      altKey: false,
      shiftKey: false,
      isComposing: false,
      getModifierState: () => false,
      target: null,
      ...k,
    });

  it.each([
    [{ key: "Delete" }, "delete"],
    [{ key: "Backspace" }, "delete"],
    [{ key: "Canc" }, "delete"],
    [{ key: "Delete", shiftKey: true }, "cut"],
    [{ key: "c", ctrlKey: true }, "copy"],
    [{ key: "с", code: "KeyC", ctrlKey: true }, "copy"],
    [{ key: "Insert", ctrlKey: true }, "copy"],
    [{ key: "x", metaKey: true }, "cut"],
    [{ key: "v", ctrlKey: true }, "paste"],
    [{ key: "Insert", shiftKey: true }, "paste"],
    [{ key: "z", ctrlKey: true }, "undo"],
    [{ key: "Z", ctrlKey: true, shiftKey: true }, "redo"],
    [{ key: "y", ctrlKey: true }, "redo"],
    [{ key: "z" }, null],
  ] as const)("%o is %s", (k, action) => {
    expect(key(k)).toBe(action);
  });

  it("deletes, pastes onto the current page, undoes and redoes; a text field keeps its keys", () => {
    const stop = startAnnotationKeys();
    try {
      const r = createAnnotation(
        "rectangle",
        { pageIndex: 0, box: { x: 0.1, y: 0.1, width: 0.2, height: 0.2 } },
        DEFAULT_TOOL_PREFERENCES,
      );
      store().addAnnotation(r);
      store().selectAnnotation(r.id);
      fireEvent.keyDown(window, { key: "c", ctrlKey: true });
      fireEvent.keyDown(window, { key: "v", ctrlKey: true });
      const copy = store().annotations[store().selectedId!]!;
      expect(copy).toMatchObject({ pageIndex: 1, x: expect.closeTo(0.12) });
      fireEvent.keyDown(window, { key: "Delete" });
      expect(Object.keys(store().annotations)).toEqual([r.id]);
      fireEvent.keyDown(window, { key: "z", ctrlKey: true });
      expect(Object.keys(store().annotations)).toHaveLength(2);
      fireEvent.keyDown(window, { key: "y", ctrlKey: true });
      expect(Object.keys(store().annotations)).toHaveLength(1);
      store().selectAnnotation(r.id);
      const input = document.createElement("input");
      document.body.append(input);
      fireEvent.keyDown(input, { key: "Backspace" });
      expect(store().annotations[r.id]).toBeDefined();
      input.remove();
      useAppStore.setState({ textEditMode: true });
      fireEvent.keyDown(window, { key: "Delete" });
      expect(store().annotations[r.id]).toBeDefined();
    } finally {
      useAppStore.setState({ textEditMode: false });
      stop();
    }
  });
});
