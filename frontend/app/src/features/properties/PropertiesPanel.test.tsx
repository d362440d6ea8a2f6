import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "../../state/appStore";
import { useAnnotationStore } from "../annotations/annotationStore";
import {
  createAnnotation,
  DEFAULT_TOOL_PREFERENCES,
  type Annotation,
  type AnnotationType,
  type CreationGeometry,
} from "../annotations/model";
import { reboxPatch } from "./geometry";
import { PropertiesPanel, shownFill } from "./PropertiesPanel";

const store = () => useAnnotationStore.getState();
const record = (id: string) => store().annotations[id]!;
const undoSteps = () => store().undoStack.length;

/** Adds a record of `type` with `extra` fields, selects it and clears the history. */
function select(
  type: AnnotationType,
  extra: Partial<Annotation> = {},
  geometry: Partial<CreationGeometry> = {},
): string {
  const a = createAnnotation(
    type,
    { pageIndex: 0, box: { x: 0.1, y: 0.2, width: 0.3, height: 0.1 }, ...geometry },
    { ...DEFAULT_TOOL_PREFERENCES, activeColor: "#ff0000" },
    extra,
  );
  act(() => {
    store().addAnnotation(a);
    store().selectAnnotation(a.id);
    useAnnotationStore.setState({ undoStack: [], redoStack: [] });
  });
  return a.id;
}

const panel = () => screen.getByTestId("properties-panel");
const section = (caption: string) => screen.getByRole("region", { name: caption });

beforeEach(() => {
  useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
  store().setActiveFile("/d/a.pdf");
  useAppStore.setState({ ...useAppStore.getInitialState(), currentFile: "/d/a.pdf" }, true);
  render(<PropertiesPanel />);
});

describe("visibility", () => {
  it("is collapsed with nothing selected; locking the viewport opens it with the empty state", async () => {
    expect(panel()).toHaveAttribute("data-shown", "false");
    expect(panel().style.width).toBe("0px");
    expect(panel().style.opacity).toBe("0");
    act(() => useAppStore.getState().toggleViewportLocked());
    expect(panel()).toHaveAttribute("data-shown", "true");
    expect(panel().style.width).toBe("400px");
    expect(screen.getByText("Nessuna annotazione selezionata")).toBeInTheDocument();
    expect(screen.getByText("Viewport bloccato")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Nessuna selezione" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Sblocca viewport" }));
    expect(useAppStore.getState().viewportLocked).toBe(false);
    expect(panel()).toHaveAttribute("data-shown", "false");
  });

  it("opens for a selection, with its type label in the header", () => {
    select("highlight");
    expect(panel()).toHaveAttribute("data-shown", "true");
    expect(screen.getByRole("heading", { name: "Evidenziazione" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Blocca viewport" })).toHaveAttribute("aria-pressed", "false");
  });

  it("resizes from its left edge between 400 and 600 px", () => {
    select("highlight");
    const handle = within(panel()).getByRole("separator");
    const dragBy = (dx: number) => {
      fireEvent.pointerDown(handle, { clientX: 800, pointerId: 1 });
      fireEvent.pointerMove(handle, { clientX: 800 + dx, pointerId: 1 });
      fireEvent.pointerUp(handle, { pointerId: 1 });
    };
    dragBy(-120);
    expect(panel().style.width).toBe("520px");
    dragBy(-500);
    expect(panel().style.width).toBe("600px");
    dragBy(500);
    expect(panel().style.width).toBe("400px");
  });
});

describe("sections per kind", () => {
  it.each<[AnnotationType, string[]]>([
    ["rectangle", ["Bordo", "Riempimento"]],
    ["line", ["Bordo"]],
    ["freehand", ["Tratto"]],
    ["text", ["Testo"]],
    ["highlight", ["Stile"]],
    ["sticky-note", ["Stile"]],
    ["signature", ["Stile"]],
    ["redact", ["Oscuramento"]],
  ])("%s shows %j, then transform, position and effects", (type, own) => {
    select(type);
    const captions = within(panel())
      .getAllByRole("region")
      .map((r) => r.getAttribute("aria-labelledby"))
      .map((id) => document.getElementById(id!)!.textContent);
    expect(captions).toEqual([...own, "Trasformazione", "Posizione e dimensione", "Effetti"]);
  });

  it("the sticky note's style has no opacity; the signature's has", () => {
    select("sticky-note");
    expect(within(section("Stile")).queryByRole("slider")).toBeNull();
    act(() => store().clearAnnotations());
    select("signature");
    expect(within(section("Stile")).getByRole("slider", { name: "Opacità" })).toHaveValue("100");
  });
});

describe("edits go through the store", () => {
  it("a swatch recolours a highlight as one undo step and becomes the next annotation's colour", async () => {
    const id = select("highlight");
    await userEvent.click(within(section("Stile")).getByRole("button", { name: "#2196F3" }));
    expect(record(id).color).toBe("#2196F3");
    expect(store().activeColor).toBe("#2196F3");
    expect(undoSteps()).toBe(1);
    act(() => store().undo());
    expect(store().annotations[id]!.color).toBe("#ff0000");
  });

  it("the custom colour is one undo step from focus to blur, however many values it passes", () => {
    const id = select("highlight");
    const custom = within(section("Stile")).getByLabelText("Personalizzato");
    fireEvent.focus(custom);
    for (const value of ["#101010", "#202020", "#303030"]) fireEvent.change(custom, { target: { value } });
    fireEvent.blur(custom);
    expect(record(id).color).toBe("#303030");
    expect(undoSteps()).toBe(1);
    act(() => store().undo());
    expect(record(id).color).toBe("#ff0000");
  });

  it("one slider drag is one undo step; a drag that ends where it began records none", () => {
    const id = select("highlight");
    const slider = within(section("Stile")).getByRole("slider", { name: "Opacità" });
    expect(slider).toHaveValue("35");
    fireEvent.pointerDown(slider);
    fireEvent.focus(slider);
    for (const value of ["50", "70", "90"]) fireEvent.change(slider, { target: { value } });
    fireEvent.pointerUp(slider);
    fireEvent.blur(slider);
    expect(record(id).opacity).toBeCloseTo(0.9);
    expect(undoSteps()).toBe(1);

    fireEvent.pointerDown(slider);
    fireEvent.change(slider, { target: { value: "20" } });
    fireEvent.change(slider, { target: { value: "90" } });
    fireEvent.pointerUp(slider);
    expect(undoSteps()).toBe(1);
  });

  it("the border's thickness sets the stroke and the default; its opacity is the stroke opacity", () => {
    const id = select("rectangle");
    const border = section("Bordo");
    const width = within(border).getByRole("slider", { name: "Spessore" });
    fireEvent.pointerDown(width);
    fireEvent.change(width, { target: { value: "7" } });
    fireEvent.pointerUp(width);
    const opacity = within(border).getByRole("slider", { name: "Opacità" });
    expect(opacity).toHaveValue("100");
    fireEvent.change(opacity, { target: { value: "40" } });
    expect(record(id)).toMatchObject({ strokeWidth: 7, strokeOpacity: 0.4, opacity: 1 });
    expect(store().activeStrokeWidth).toBe(7);
  });

  it("turning a red rectangle's fill on fills it with its colour at 25 %; off removes the fill opacity", async () => {
    const id = select("rectangle");
    const fill = section("Riempimento");
    await userEvent.click(within(fill).getByRole("switch", { name: "Attiva riempimento" }));
    expect(record(id)).toMatchObject({ fill: "#ff0000", fillOpacity: 0.25 });
    expect(within(fill).getByLabelText("Personalizzato")).toHaveValue("#ff0000");
    expect(within(fill).getByRole("slider", { name: "Opacità" })).toHaveValue("25");
    await userEvent.click(within(fill).getByRole("button", { name: "#4CAF50" }));
    expect(record(id)).toMatchObject({ fill: "#4CAF50", color: "#ff0000" });
    expect(undoSteps()).toBe(2);

    await userEvent.click(within(fill).getByRole("switch", { name: "Attiva riempimento" }));
    expect(record(id).fill).toBe("none");
    expect(record(id).fillOpacity).toBeUndefined();
    expect(within(fill).queryByRole("slider")).toBeNull();
  });

  it.each([
    [{ fill: "#00ff00aa", color: "#ff0000" }, "#00ff00"],
    [{ fill: "red", color: "#ff0000" }, "#ff0000"],
    [{ fill: undefined, color: "#123456" }, "#123456"],
  ])("the fill colour shown for %j is %s", (fields, shown) => {
    expect(
      shownFill({
        ...createAnnotation(
          "rectangle",
          { pageIndex: 0, box: { x: 0, y: 0, width: 1, height: 1 } },
          DEFAULT_TOOL_PREFERENCES,
        ),
        ...fields,
      }),
    ).toBe(shown);
  });

  it("the text section shows the text preferences and writes both them and the box", async () => {
    act(() => store().setActiveTextFontSize(95.5));
    const id = select("text", { fontSize: 12 });
    const text = section("Testo");
    const size = within(text).getByRole("group", { name: "Dimensione" });
    expect(size).toHaveTextContent("95.5 pt");
    await userEvent.click(within(size).getByRole("button", { name: "Aumenta" }));
    await userEvent.click(within(size).getByRole("button", { name: "Aumenta" }));
    expect(record(id).fontSize).toBe(96);
    expect(store().activeTextFontSize).toBe(96);
    expect(size).toHaveTextContent("96 pt");

    await userEvent.click(within(text).getByRole("button", { name: "Grassetto" }));
    await userEvent.selectOptions(within(text).getByRole("combobox", { name: "Carattere" }), "Courier");
    expect(record(id)).toMatchObject({ bold: true, fontFamily: "Courier" });
    expect(store()).toMatchObject({ activeTextBold: true, activeTextFontFamily: "Courier" });
    expect(within(text).getByRole("button", { name: "Sottolineato" })).toBeDisabled();
    expect(within(text).getByRole("button", { name: "Barrato" })).toBeDisabled();
  });

  it("a redaction label typed between focus and blur is one undo step; emptied, it is removed", async () => {
    const id = select("redact");
    const label = within(section("Oscuramento")).getByRole("textbox", { name: "Etichetta" });
    expect(label).toHaveAttribute("placeholder", "opzionale");
    await userEvent.click(label);
    await userEvent.keyboard("RISERVATO");
    await userEvent.tab();
    expect(record(id).label).toBe("RISERVATO");
    expect(undoSteps()).toBe(1);

    await userEvent.clear(label);
    await userEvent.tab();
    expect(record(id).label).toBeUndefined();
    expect(undoSteps()).toBe(2);
  });

  it("a box the assistant proposed is confirmed from its section as one undo step", async () => {
    const id = select("redact", { preview: true });
    const redact = section("Oscuramento");
    expect(within(redact).getByText(/Proposto dall'assistente/)).toBeInTheDocument();
    await userEvent.click(within(redact).getByRole("button", { name: "Conferma" }));
    expect(record(id).preview).toBe(false);
    expect(undoSteps()).toBe(1);
    expect(within(redact).queryByRole("button", { name: "Conferma" })).toBeNull();
  });
});

describe("position and size", () => {
  it("moves the box in half-percent steps and carries a freehand path along", async () => {
    const id = select(
      "freehand",
      {},
      {
        points: [
          { x: 0.1, y: 0.2 },
          { x: 0.4, y: 0.3 },
        ],
      },
    );
    const before = record(id);
    const x = within(section("Posizione e dimensione")).getByRole("group", { name: "X" });
    expect(x).toHaveTextContent("10.0 %");
    await userEvent.click(within(x).getByRole("button", { name: "Aumenta" }));
    expect(record(id).x).toBeCloseTo(before.x + 0.005);
    expect(record(id).points![0]!.x).toBeCloseTo(0.105);
    expect(record(id).points![1]!.x).toBeCloseTo(0.405);
    expect(x).toHaveTextContent("10.5 %");
    expect(undoSteps()).toBe(1);
  });

  it("a width shown as 0.3 % goes down to 0.1 % (0.001) and maps the rects into the narrow box", async () => {
    const id = select("highlight");
    act(() =>
      store().updateAnnotation(
        id,
        { width: 0.003, rects: [{ x: 0.1, y: 0.2, width: 0.003, height: 0.1 }] },
        { history: "none" },
      ),
    );
    const width = within(section("Posizione e dimensione")).getByRole("group", { name: "Larghezza" });
    expect(width).toHaveTextContent("0.3 %");
    await userEvent.click(within(width).getByRole("button", { name: "Diminuisci" }));
    expect(record(id).width).toBeCloseTo(0.001);
    expect(record(id).rects![0]!.width).toBeCloseTo(0.001);
    expect(width).toHaveTextContent("0.1 %");
    await userEvent.click(within(width).getByRole("button", { name: "Diminuisci" }));
    expect(record(id).width).toBeCloseTo(0.001);
  });

  it("a locked annotation cannot be moved or resized from the panel", () => {
    select("rectangle", { locked: true });
    const position = section("Posizione e dimensione");
    for (const button of within(position).getAllByRole("button")) expect(button).toBeDisabled();
  });

  it("maps every kind of geometry from the old box to the new one", () => {
    const a = {
      ...createAnnotation(
        "line",
        {
          pageIndex: 0,
          box: { x: 0, y: 0, width: 0, height: 0 },
          startPoint: { x: 0.2, y: 0.2 },
          endPoint: { x: 0.4, y: 0.6 },
        },
        DEFAULT_TOOL_PREFERENCES,
      ),
      shapePoints: [{ x: 0.3, y: 0.4 }],
      rects: [{ x: 0.2, y: 0.2, width: 0.2, height: 0.4 }],
    };
    // The line's box is the bounds of its ends: x 0.2..0.4, y 0.2..0.6.
    const rounded = JSON.parse(
      JSON.stringify(reboxPatch(a, { x: 0.5, y: 0.5, width: 0.4, height: 0.2 }), (_, v: unknown) =>
        typeof v === "number" ? Math.round(v * 1e9) / 1e9 : v,
      ),
    );
    expect(rounded).toEqual({
      x: 0.5,
      y: 0.5,
      width: 0.4,
      height: 0.2,
      startPoint: { x: 0.5, y: 0.5 },
      endPoint: { x: 0.9, y: 0.7 },
      shapePoints: [{ x: 0.7, y: 0.6 }],
      rects: [{ x: 0.5, y: 0.5, width: 0.4, height: 0.2 }],
    });
    // A flat box has nothing to map from: only the box changes.
    expect(reboxPatch({ ...a, height: 0 }, { x: 0, y: 0, width: 0.1, height: 0.1 })).toEqual({
      x: 0,
      y: 0,
      width: 0.1,
      height: 0.1,
    });
  });
});

describe("settings this version does not save", () => {
  it("shows the rotation and the effect switches disabled, with rows only under an effect a record carries", () => {
    select("rectangle", { rotation: 44.6, effects: { dropShadow: { enabled: true, offsetX: -4 } } });
    expect(within(section("Trasformazione")).getByRole("slider", { name: "Rotazione" })).toBeDisabled();
    expect(within(section("Trasformazione")).getByText("45°")).toBeInTheDocument();
    const effects = section("Effetti");
    const switches = within(effects).getAllByRole("switch");
    expect(switches.map((s) => [s.getAttribute("aria-label"), s.getAttribute("aria-checked")])).toEqual([
      ["Ombra esterna", "true"],
      ["Bagliore esterno", "false"],
      ["Rilievo", "false"],
      ["Sfocatura", "false"],
      ["Estrusione 3D", "false"],
    ]);
    for (const s of switches) expect(s).toBeDisabled();
    expect(within(effects).getByRole("group", { name: "Offset X" })).toHaveTextContent("-4 px");
    expect(within(effects).getByRole("group", { name: "Offset Y" })).toHaveTextContent("3 px");
    expect(within(effects).queryByRole("group", { name: "Profondità" })).toBeNull();
  });
});
