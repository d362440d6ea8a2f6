import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useAnnotationStore } from "../annotations/annotationStore";
import { createAnnotation, DEFAULT_TOOL_PREFERENCES, type Annotation, type AnnotationType } from "../annotations/model";
import { AnnotationsTab, gapAt, restack } from "./AnnotationsTab";

const store = () => useAnnotationStore.getState();

function add(id: string, type: AnnotationType, pageIndex: number, zIndex: number, extra: Partial<Annotation> = {}) {
  const a = createAnnotation(
    type,
    { pageIndex, box: { x: 0.1, y: 0.1, width: 0.2, height: 0.1 } },
    DEFAULT_TOOL_PREFERENCES,
    {
      id,
      zIndex,
      ...extra,
    },
  );
  store().addAnnotation(a);
}

/** The rows as the list shows them: their names, top to bottom. */
const rowNames = () =>
  [...document.querySelectorAll<HTMLElement>("[data-layer-row]")].map((r) => r.getAttribute("aria-label"));
const row = (id: string) => document.querySelector<HTMLElement>(`[data-layer-id="${id}"]`)!;
const zOf = () => Object.fromEntries(Object.values(store().annotations).map((a) => [a.id, a.zIndex]));

let goTo: ReturnType<typeof vi.fn<(page: number) => void>>;
beforeEach(() => {
  useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
  store().setActiveFile("/d/a.pdf");
  goTo = vi.fn<(page: number) => void>();
});

function renderTab() {
  render(<AnnotationsTab goTo={goTo} />);
}

describe("list", () => {
  it("shows an empty state without annotations", () => {
    renderTab();
    expect(screen.getByText("Nessun livello")).toBeInTheDocument();
    expect(screen.getByRole("combobox", { name: "Filtra livelli" })).toHaveDisplayValue("Tutti i livelli (0)");
  });

  it("groups by page ascending, each page in stacking order, and follows the store", () => {
    add("n", "sticky-note", 2, 5, { text: "Rivedere" });
    add("h1", "highlight", 0, 4);
    add("r", "rectangle", 2, 1);
    add("h2", "highlight", 0, 2);
    renderTab();
    expect(screen.getAllByRole("heading").map((h) => h.textContent)).toEqual(["Pagina 1", "Pagina 3"]);
    expect(rowNames()).toEqual(["Evidenziazione", "Evidenziazione", "Rettangolo", "Nota adesiva: Rivedere"]);
    expect(
      within(screen.getByRole("region", { name: "Pagina 1" })).getAllByRole("button", { name: "Evidenziazione" })[0],
    ).toBe(row("h2"));

    act(() => add("s", "signature", 1, 9));
    expect(screen.getAllByRole("heading").map((h) => h.textContent)).toEqual(["Pagina 1", "Pagina 2", "Pagina 3"]);
  });

  it("filters by a kind present, with the counts in the choices", async () => {
    add("h1", "highlight", 0, 1);
    add("h2", "highlight", 1, 2);
    add("t", "text", 0, 3, { text: "Ciao" });
    renderTab();
    const filter = screen.getByRole("combobox", { name: "Filtra livelli" });
    expect([...filter.querySelectorAll("option")].map((o) => o.textContent)).toEqual([
      "Tutti i livelli (3)",
      "Evidenziazione (2)",
      "Testo (1)",
    ]);
    await userEvent.selectOptions(filter, "text");
    expect(rowNames()).toEqual(["Testo: Ciao"]);
    // The last one of the kind gone: the list falls back to all layers.
    act(() => store().deleteAnnotation("t"));
    expect(rowNames()).toEqual(["Evidenziazione", "Evidenziazione"]);
  });
});

describe("rows", () => {
  beforeEach(() => {
    add("a", "rectangle", 0, 1);
    add("b", "freehand", 3, 2);
  });

  it("a click, Enter or Space goes to the page and selects", async () => {
    renderTab();
    await userEvent.click(row("b"));
    expect(goTo).toHaveBeenLastCalledWith(3);
    expect(store().selectedId).toBe("b");
    expect(row("b")).toHaveAttribute("aria-current", "true");

    row("a").focus();
    await userEvent.keyboard("{Enter}");
    expect(goTo).toHaveBeenLastCalledWith(0);
    expect(store().selectedId).toBe("a");
    row("b").focus();
    await userEvent.keyboard(" ");
    expect(store().selectedId).toBe("b");
  });

  it("hides, shows, locks and unlocks without selecting or moving the view", async () => {
    renderTab();
    await userEvent.click(within(row("a")).getByRole("button", { name: "Nascondi livello" }));
    expect(store().annotations.a!.visible).toBe(false);
    expect(row("a")).toHaveClass("opacity-40");
    await userEvent.click(within(row("a")).getByRole("button", { name: "Mostra livello" }));
    expect(store().annotations.a!.visible).toBe(true);

    await userEvent.click(within(row("a")).getByRole("button", { name: "Blocca livello" }));
    expect(store().annotations.a!.locked).toBe(true);
    expect(within(row("a")).getByRole("button", { name: "Sblocca livello" })).toHaveClass("text-warning");
    expect(goTo).not.toHaveBeenCalled();
    expect(store().selectedId).toBeNull();
  });

  it("recolours through the swatch as one undo step, and deletes", async () => {
    renderTab();
    useAnnotationStore.setState({ undoStack: [] });
    const swatch = within(row("a")).getByLabelText("Cambia colore");
    fireEvent.focus(swatch);
    fireEvent.change(swatch, { target: { value: "#336699" } });
    fireEvent.change(swatch, { target: { value: "#112233" } });
    fireEvent.blur(swatch);
    expect(store().annotations.a!.color).toBe("#112233");
    expect(store().undoStack).toHaveLength(1);

    await userEvent.click(within(row("a")).getByRole("button", { name: "Elimina livello" }));
    expect(store().annotations.a).toBeUndefined();
    expect(rowNames()).toEqual(["Disegno libero"]);
  });
});

describe("reordering by the grip", () => {
  /** Rows 40 px high from the top of the page, by their place in the list. */
  function layRowsOut() {
    for (const el of document.querySelectorAll<HTMLElement>("[data-layer-row]")) {
      const top = Number(el.dataset.layerRow) * 40;
      el.getBoundingClientRect = () => ({
        top,
        bottom: top + 40,
        height: 40,
        left: 0,
        right: 200,
        width: 200,
        x: 0,
        y: top,
        toJSON: () => ({}),
      });
    }
  }
  function dragRow(id: string, fromY: number, toY: number) {
    const grip = row(id).querySelector("[data-layer-grip]")!;
    fireEvent.pointerDown(grip, { clientY: fromY, button: 0 });
    fireEvent.pointerMove(window, { clientY: (fromY + toY) / 2 });
    fireEvent.pointerMove(window, { clientY: toY });
    fireEvent.pointerUp(window, { clientY: toY });
  }

  beforeEach(() => {
    add("p", "rectangle", 0, 10);
    add("q", "ellipse", 0, 20);
    add("r", "triangle", 0, 30);
    add("s", "diamond", 0, 40);
    useAnnotationStore.setState({ undoStack: [] });
  });

  it("dropping the first row below the third restacks all listed as 0, 1, 2... in one undo step", () => {
    renderTab();
    layRowsOut();
    dragRow("p", 20, 110);
    expect(zOf()).toEqual({ q: 0, r: 1, p: 2, s: 3 });
    expect(store().undoStack).toHaveLength(1);
    expect(store().selectedId).toBe("p");
    act(() => store().undo());
    expect(zOf()).toEqual({ p: 10, q: 20, r: 30, s: 40 });
  });

  it("while dragging, the row follows the pointer and the rows it passes make room", () => {
    renderTab();
    layRowsOut();
    const grip = row("s").querySelector("[data-layer-grip]")!;
    fireEvent.pointerDown(grip, { clientY: 140, button: 0 });
    fireEvent.pointerMove(window, { clientY: 50 });
    expect(row("s").style.transform).toBe("translateY(-90px)");
    expect(row("s").style.transition).toBe("none");
    // The gap opens before q: q and r shift down, p stays.
    expect([row("p"), row("q"), row("r")].map((r) => r.style.transform)).toEqual([
      "",
      "translateY(40px)",
      "translateY(40px)",
    ]);
    fireEvent.pointerUp(window, { clientY: 50 });
    expect(zOf()).toEqual({ p: 0, s: 1, q: 2, r: 3 });
  });

  it("dropping a row back where it was changes nothing and records nothing", () => {
    renderTab();
    layRowsOut();
    dragRow("q", 60, 70);
    expect(zOf()).toEqual({ p: 10, q: 20, r: 30, s: 40 });
    expect(store().undoStack).toHaveLength(0);
  });

  it("with a filter, only the listed annotations are restacked", async () => {
    add("h1", "highlight", 0, 25);
    add("h2", "highlight", 0, 35);
    renderTab();
    await userEvent.selectOptions(screen.getByRole("combobox"), "highlight");
    expect(rowNames()).toEqual(["Evidenziazione", "Evidenziazione"]);
    layRowsOut();
    dragRow("h1", 20, 70);
    expect(zOf()).toEqual({ p: 10, q: 20, r: 30, s: 40, h2: 0, h1: 1 });
  });
});

describe("gap rules", () => {
  const centres = [20, 60, 100, 140];
  it.each([
    [10, 3, 0],
    [30, 3, 1],
    [61, 0, 2],
    [200, 0, 4],
    // The dragged row's own centre does not count.
    [95, 2, 2],
  ])("pointer at %i dragging row %i: gap %i", (y, dragged, gap) => {
    expect(gapAt(y, centres, dragged)).toBe(gap);
  });

  it("restacks across pages by the stacking order, and refuses gaps next to the row", () => {
    const mk = (id: string, pageIndex: number, zIndex: number) => ({ id, pageIndex, zIndex }) as Annotation;
    // Stacking order b(p1) a(p0) c(p0); shown grouped: a, c | b.
    const listed = [mk("b", 1, 1), mk("a", 0, 2), mk("c", 0, 3)];
    const shown = [listed[1]!, listed[2]!, listed[0]!];
    expect(restack(listed, shown, "a", 0, 0)).toBeNull();
    expect(restack(listed, shown, "a", 0, 1)).toBeNull();
    // a dropped before b: in the stacking order, just before b.
    expect(restack(listed, shown, "a", 0, 2)).toEqual(["a", "b", "c"]);
    // b dropped at the top, before a: already below a in the stacking order.
    expect(restack(listed, shown, "b", 2, 0)).toEqual(["b", "a", "c"]);
    // c dropped after b, at the end of the list: just above b.
    expect(restack(listed, shown, "c", 1, 3)).toEqual(["b", "c", "a"]);
  });
});
