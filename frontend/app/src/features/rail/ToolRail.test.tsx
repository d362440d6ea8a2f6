import * as Tooltip from "@radix-ui/react-tooltip";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../../bridge/fakeBridge";
import { resetStoreWithTabs } from "../../test/testStore";
import { useAppStore } from "../../state/appStore";
import { useAnnotationStore } from "../annotations/annotationStore";
import { createAnnotation, DEFAULT_TOOL_PREFERENCES } from "../annotations/model";
import { useShapeStore } from "../annotations/shapes";
import { RAIL_WIDTH, ToolRail } from "./ToolRail";

function renderRail() {
  return render(
    <Tooltip.Provider delayDuration={0}>
      <ToolRail />
      <input aria-label="campo" />
      <textarea aria-label="area" />
      <div contentEditable aria-label="editabile" suppressContentEditableWarning>
        testo
      </div>
    </Tooltip.Provider>,
  );
}

const tool = () => useAnnotationStore.getState().activeTool;
/** Presses a key on the window (or on `target`); true when the press was not prevented. */
const press = (key: string, init: KeyboardEventInit = {}, target: Element | Window = window) =>
  fireEvent.keyDown(target, { key, ...init });

beforeEach(() => {
  useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
  useAnnotationStore.getState().setActiveFile("/d/a.pdf");
  useShapeStore.setState({ activeShapeId: "rectangle", customShapes: [] });
  useAppStore.setState({ ...useAppStore.getInitialState(), currentFile: "/d/a.pdf" }, true);
});

describe("tool letters", () => {
  it.each([
    ["v", "select"],
    ["h", "highlight"],
    ["N", "sticky-note"],
    ["t", "text"],
    ["p", "freehand"],
    ["l", "line"],
    ["s", "signature"],
    ["R", "redact"],
  ])("%s chooses %s and is prevented", (key, expected) => {
    renderRail();
    useAnnotationStore.getState().setActiveTool(key.toLowerCase() === "v" ? "text" : "select");
    expect(press(key)).toBe(false);
    expect(tool()).toBe(expected);
  });

  it("A and Q (unsupported tools) do nothing and are not prevented", () => {
    renderRail();
    useAnnotationStore.getState().setActiveTool("line");
    expect(press("a")).toBe(true);
    expect(press("q")).toBe(true);
    expect(tool()).toBe("line");
  });

  it.each([
    ["an input", () => screen.getByRole("textbox", { name: "campo" })],
    ["a text area", () => screen.getByRole("textbox", { name: "area" })],
    ["content made editable", () => screen.getByLabelText("editabile")],
  ])("does nothing while %s has the focus, so the letter is typed", (_, field) => {
    renderRail();
    const target = field();
    target.focus();
    expect(press("r", {}, target)).toBe(true);
    expect(press("r")).toBe(true);
    expect(tool()).toBe("select");
  });

  it.each([
    ["Ctrl", { ctrlKey: true }],
    ["Alt", { altKey: true }],
    ["Meta", { metaKey: true }],
  ])("does nothing with %s held", (_, init) => {
    renderRail();
    expect(press("h", init)).toBe(true);
    expect(tool()).toBe("select");
  });

  it("holding H sets the tool once: repeats are ignored", () => {
    renderRail();
    press("h");
    act(() => useAnnotationStore.getState().setActiveTool("select"));
    expect(press("h", { repeat: true })).toBe(true);
    expect(tool()).toBe("select");
  });

  it("does nothing in text-edit mode, with a dialog or menu open, or when already handled", () => {
    renderRail();
    act(() => useAppStore.setState({ textEditMode: true }));
    press("h");
    expect(tool()).toBe("select");
    act(() => useAppStore.setState({ textEditMode: false }));

    for (const role of ["dialog", "alertdialog", "menu", "listbox"]) {
      const overlay = document.createElement("div");
      overlay.setAttribute("role", role);
      document.body.append(overlay);
      press("h");
      overlay.remove();
      expect(tool(), role).toBe("select");
    }

    const handled = new KeyboardEvent("keydown", { key: "h", cancelable: true });
    handled.preventDefault();
    window.dispatchEvent(handled);
    expect(tool()).toBe("select");
    press("h");
    expect(tool()).toBe("highlight");
  });

  it("stops listening when the rail goes away", () => {
    const { unmount } = renderRail();
    unmount();
    press("h");
    expect(tool()).toBe("select");
  });
});

describe("buttons", () => {
  it("a click chooses the tool and shows it pressed; the arrow is faint and cannot be pressed", async () => {
    renderRail();
    const rail = screen.getByRole("navigation");
    const names = within(rail)
      .getAllByRole("button")
      .map((b) => b.getAttribute("aria-label"));
    expect(names).toEqual([
      "Seleziona",
      "Evidenzia",
      "Nota adesiva",
      "Testo",
      "Disegno libero",
      "Freccia",
      "Linea",
      "Firma",
      "Oscuramento",
      "Forme (Q)",
    ]);
    await userEvent.click(screen.getByRole("button", { name: "Disegno libero" }));
    expect(tool()).toBe("freehand");
    expect(screen.getByRole("button", { name: "Disegno libero" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("button", { name: "Seleziona" })).toHaveAttribute("aria-pressed", "false");

    const arrow = screen.getByRole("button", { name: "Freccia" });
    expect(arrow).toHaveAttribute("aria-disabled", "true");
    await userEvent.click(arrow);
    expect(tool()).toBe("freehand");
  });

  it("tooltips name the letter, and the arrow's adds the hint", async () => {
    renderRail();
    await userEvent.hover(screen.getByRole("button", { name: "Evidenzia" }));
    expect(await screen.findByRole("tooltip")).toHaveTextContent("Evidenzia (H)");
    await userEvent.unhover(screen.getByRole("button", { name: "Evidenzia" }));
    await userEvent.hover(screen.getByRole("button", { name: "Freccia" }));
    expect(await screen.findByRole("tooltip")).toHaveTextContent(
      "Freccia (A) — Non salvato in questa versione: questa proprietà va persa quando il salvataggio incorpora le annotazioni nel PDF.",
    );
  });

  it("the delete button appears with a selection and deletes it", async () => {
    renderRail();
    expect(screen.queryByRole("button", { name: "Elimina annotazione" })).toBeNull();
    const note = createAnnotation(
      "sticky-note",
      { pageIndex: 0, box: { x: 0.1, y: 0.1, width: 0, height: 0 } },
      DEFAULT_TOOL_PREFERENCES,
    );
    act(() => {
      useAnnotationStore.getState().addAnnotation(note);
      useAnnotationStore.getState().selectAnnotation(note.id);
    });
    await userEvent.click(screen.getByRole("button", { name: "Elimina annotazione" }));
    expect(useAnnotationStore.getState().annotations).toEqual({});
    expect(screen.queryByRole("button", { name: "Elimina annotazione" })).toBeNull();
  });

  it("resizes from its right edge between 36 and 80 px", () => {
    renderRail();
    const rail = screen.getByRole("navigation");
    expect(rail.style.width).toBe(`${RAIL_WIDTH.initial}px`);
    const handle = within(rail).getByRole("separator", { hidden: true, name: "" });
    const dragBy = (dx: number) => {
      fireEvent.pointerDown(handle, { clientX: 40, pointerId: 1 });
      fireEvent.pointerMove(handle, { clientX: 40 + dx, pointerId: 1 });
      fireEvent.pointerUp(handle, { pointerId: 1 });
    };
    dragBy(20);
    expect(rail.style.width).toBe("64px");
    dragBy(100);
    expect(rail.style.width).toBe("80px");
    dragBy(-100);
    expect(rail.style.width).toBe("36px");
  });
});

describe("shapes menu", () => {
  const openMenu = async () => {
    await userEvent.click(screen.getByRole("button", { name: "Forme (Q)" }));
    return screen.getByRole("group", { name: "Forme" });
  };

  it("a built-in shape chooses its tool and shape, presses the shapes button and closes the menu", async () => {
    renderRail();
    const menu = await openMenu();
    const cells = within(menu)
      .getAllByRole("button")
      .map((b) => [b.getAttribute("aria-label"), b.getAttribute("aria-disabled") === "true"]);
    expect(cells).toEqual([
      ["Rettangolo", false],
      ["Ellisse", false],
      ["Triangolo", false],
      ["Rombo", false],
      ["Pentagono", true],
      ["Esagono", true],
      ["Stella", true],
      ["Freccia piena", true],
      ["Croce", true],
      [null, true],
    ]);
    expect(within(menu).getByText("Disegna forma personalizzata")).toBeInTheDocument();
    expect(within(menu).queryByText("Personalizzate")).toBeNull();

    await userEvent.click(within(menu).getByRole("button", { name: "Stella" }));
    expect(tool()).toBe("select");
    await userEvent.click(within(menu).getByRole("button", { name: "Ellisse" }));
    expect(tool()).toBe("ellipse");
    expect(useShapeStore.getState().activeShapeId).toBe("ellipse");
    expect(screen.queryByRole("group", { name: "Forme" })).toBeNull();
    expect(screen.getByRole("button", { name: "Forme (Q)" })).toHaveAttribute("aria-pressed", "true");

    const again = await openMenu();
    expect(within(again).getByRole("button", { name: "Ellisse" })).toHaveAttribute("aria-pressed", "true");
  });

  it("closes on a press outside it, on its button, and on a tool letter", async () => {
    renderRail();
    await openMenu();
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("group", { name: "Forme" })).toBeNull();

    await openMenu();
    await userEvent.click(screen.getByRole("button", { name: "Forme (Q)" }));
    expect(screen.queryByRole("group", { name: "Forme" })).toBeNull();

    await openMenu();
    press("t");
    expect(tool()).toBe("text");
    expect(screen.queryByRole("group", { name: "Forme" })).toBeNull();
  });

  it("lists custom shapes disabled, each with a delete button that removes it from the stored list", async () => {
    const star = {
      id: "custom_1",
      name: "Mia stella",
      isCustom: true,
      points: [
        { x: 0.5, y: 0 },
        { x: 1, y: 1 },
        { x: 0, y: 1 },
      ],
      createdAt: 1,
    };
    const kite = { ...star, id: "custom_2", name: "Aquilone" };
    useShapeStore.setState({ customShapes: [star, kite] });
    renderRail();
    const menu = await openMenu();
    expect(within(menu).getByText("Personalizzate")).toBeInTheDocument();
    expect(within(menu).getByRole("button", { name: "Mia stella" })).toHaveAttribute("aria-disabled", "true");
    await userEvent.click(within(menu).getAllByRole("button", { name: "Elimina forma" })[0]!);
    expect(useShapeStore.getState().customShapes.map((s) => s.id)).toEqual(["custom_2"]);
    expect(JSON.parse(localStorage.getItem("quiva_custom_shapes")!)).toEqual([
      expect.objectContaining({ id: "custom_2" }),
    ]);
    expect(within(menu).queryByRole("button", { name: "Mia stella" })).toBeNull();
  });
});

describe("applying redactions", () => {
  const A = "/d/a.pdf";
  let bridge: FakeBridge;
  let release: (() => void) | null;
  const applyButton = () => screen.queryByTestId("apply-redactions");
  const box = (type: "redact" | "highlight") =>
    createAnnotation(
      type,
      { pageIndex: 0, box: { x: 0.1, y: 0.1, width: 0.2, height: 0.05 } },
      DEFAULT_TOOL_PREFERENCES,
    );

  beforeEach(async () => {
    bridge = await resetStoreWithTabs([A]);
    useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
    useAnnotationStore.getState().setActiveFile(A);
    release = null;
    bridge.handle("plugin:dialog|save", () => "/d/a_oscurato.pdf");
    bridge.handle("apply_redactions", () => new Promise((resolve) => (release = () => resolve({ log: [] }))));
  });
  afterEach(() => vi.useRealTimers());

  it("the button is there only while the document has a redaction box", () => {
    renderRail();
    act(() => useAnnotationStore.getState().addAnnotation(box("highlight")));
    expect(applyButton()).toBeNull();
    const redact = box("redact");
    act(() => useAnnotationStore.getState().addAnnotation(redact));
    expect(applyButton()).toHaveAccessibleName("Applica redazioni");
    act(() => useAnnotationStore.getState().deleteAnnotation(redact.id));
    expect(applyButton()).toBeNull();
  });

  it("asks first; cancelling sends nothing", async () => {
    renderRail();
    act(() => useAnnotationStore.getState().addAnnotation(box("redact")));
    await userEvent.click(applyButton()!);
    const dialog = screen.getByRole("alertdialog", { name: "Applicare le redazioni?" });
    await userEvent.click(within(dialog).getByRole("button", { name: "Annulla" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(bridge.calls.filter((c) => c.cmd !== "open_pdf")).toEqual([]);
  });

  it("runs once confirmed, busy meanwhile, then shows the one-time notice for 7 s", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    renderRail();
    act(() => useAnnotationStore.getState().addAnnotation(box("redact")));
    fireEvent.click(applyButton()!);
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Applica redazioni" }));
    await vi.waitFor(() => expect(release).not.toBeNull());
    expect(applyButton()).toHaveAccessibleName("Applicazione…");
    expect(applyButton()).toHaveAttribute("aria-disabled", "true");
    fireEvent.click(applyButton()!);
    expect(screen.queryByRole("alertdialog")).toBeNull();

    await act(async () => release!());
    const notice = await screen.findByRole("status");
    expect(notice).toHaveTextContent(
      "La redazione rimuove il testo sottostante e cancella anche i pixel delle immagini sotto le aree: non vengono solo coperti.",
    );
    // The boxes went with the application, and the button with them.
    expect(applyButton()).toBeNull();
    expect(useAppStore.getState().currentFile).toBe("/d/a_oscurato.pdf");
    act(() => vi.advanceTimersByTime(6900));
    expect(screen.getByRole("status")).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(200));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("a failure shows its cause for 3.5 s and keeps the boxes", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.handle("apply_redactions", () => Promise.reject("Pagina non trovata"));
    renderRail();
    act(() => useAnnotationStore.getState().addAnnotation(box("redact")));
    fireEvent.click(applyButton()!);
    await act(async () =>
      fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Applica redazioni" })),
    );
    expect(await screen.findByRole("alert")).toHaveTextContent("Errore applicazione redazioni: Pagina non trovata");
    expect(applyButton()).toHaveAccessibleName("Applica redazioni");
    expect(Object.keys(useAnnotationStore.getState().annotations)).toHaveLength(1);
    act(() => vi.advanceTimersByTime(3400));
    expect(screen.getByRole("alert")).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(200));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
