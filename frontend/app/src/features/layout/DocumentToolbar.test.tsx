import * as Tooltip from "@radix-ui/react-tooltip";
import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { useAppStore } from "../../state/appStore";
import { useAnnotationStore } from "../annotations/annotationStore";
import { KEYS } from "../../state/preferences";
import { SinglePageView } from "../viewer/SinglePageView";
import { DocumentToolbar } from "./DocumentToolbar";
import { resetStoreWithTabs } from "../../test/testStore";

const renderBar = () =>
  render(
    <Tooltip.Provider>
      <DocumentToolbar />
    </Tooltip.Provider>,
  );
const button = (name: RegExp) => screen.getByRole("button", { name });

describe("DocumentToolbar", () => {
  it.each([
    { page: 0, zoom: 1, prev: false, next: true, out: true, in: true },
    { page: 2, zoom: 1, prev: true, next: false, out: true, in: true },
    { page: 1, zoom: 0.25, prev: true, next: true, out: false, in: true },
    { page: 1, zoom: 3, prev: true, next: true, out: true, in: false },
  ])("page $page, zoom $zoom: enabled prev=$prev next=$next out=$out in=$in", async (c) => {
    await resetStoreWithTabs(["/d/a.pdf"], 3);
    act(() => {
      useAppStore.getState().setCurrentPage(c.page);
      useAppStore.getState().setZoom(c.zoom);
    });
    renderBar();
    for (const [name, enabled] of [
      [/^Pagina precedente/, c.prev],
      [/^Pagina successiva/, c.next],
      [/^Riduci zoom/, c.out],
      [/^Aumenta zoom/, c.in],
    ] as const) {
      if (enabled) expect(button(name), String(name)).toBeEnabled();
      else expect(button(name), String(name)).toBeDisabled();
    }
  });

  it.each([
    { typed: "3", key: "{Enter}", page: 2 },
    { typed: "4", key: "{Enter}", page: 0 },
    { typed: "0", key: "{Enter}", page: 0 },
    { typed: "2.5", key: "{Enter}", page: 1 },
    { typed: "2.7", key: "{Enter}", page: 1 },
    { typed: "-1", key: "{Enter}", page: 0 },
    { typed: "2", key: "{Escape}", page: 0 },
  ])("page field: $typed then $key goes to page index $page", async ({ typed, key, page }) => {
    await resetStoreWithTabs(["/d/a.pdf"], 3);
    renderBar();
    await userEvent.click(screen.getByRole("button", { name: "Numero pagina" }));
    const field = screen.getByRole("spinbutton", { name: "Numero pagina" });
    await userEvent.clear(field);
    await userEvent.type(field, `${typed}${key}`);
    expect(useAppStore.getState().currentPage).toBe(page);
    expect(screen.queryByRole("spinbutton")).toBeNull();
  });

  it.each([
    { typed: "150", zoom: 1.5 },
    { typed: "401", zoom: 1 },
    { typed: "9", zoom: 1 },
    { typed: "abc", zoom: 1 },
  ])("zoom field: $typed gives $zoom", async ({ typed, zoom }) => {
    await resetStoreWithTabs(["/d/a.pdf"], 3);
    act(() => useAppStore.getState().setZoom(1));
    renderBar();
    await userEvent.click(screen.getByRole("button", { name: "Livello di zoom" }));
    const field = screen.getByRole("spinbutton", { name: "Livello di zoom" });
    await userEvent.clear(field);
    await userEvent.type(field, `${typed}{Enter}`);
    expect(useAppStore.getState().zoom).toBe(zoom);
  });

  it("zooms by preset steps", async () => {
    await resetStoreWithTabs(["/d/a.pdf"], 3);
    act(() => useAppStore.getState().setZoom(0.8));
    renderBar();
    await userEvent.click(button(/^Aumenta zoom/));
    expect(useAppStore.getState().zoom).toBe(0.9);
    await userEvent.click(button(/^Riduci zoom/));
    expect(useAppStore.getState().zoom).toBe(0.75);
  });

  it("switches the view mode and the viewport lock, each shown pressed while on", async () => {
    await resetStoreWithTabs(["/d/a.pdf"], 3);
    renderBar();
    await userEvent.click(button(/^Scorrimento continuo$/));
    expect(useAppStore.getState().viewMode).toBe("scroll");
    expect(button(/^Pagina singola$/)).toHaveAttribute("aria-pressed", "true");
    await userEvent.click(button(/^Pagina singola$/));
    expect(useAppStore.getState().viewMode).toBe("single");
    expect(button(/^Scorrimento continuo$/)).toHaveAttribute("aria-pressed", "false");

    await userEvent.click(button(/^Blocca viewport/));
    expect(useAppStore.getState().viewportLocked).toBe(true);
    expect(button(/^Sblocca viewport/)).toHaveAttribute("aria-pressed", "true");
    await userEvent.click(button(/^Sblocca viewport/));
    expect(useAppStore.getState().viewportLocked).toBe(false);
  });

  it("stores the page alignment and announces it", async () => {
    await resetStoreWithTabs(["/d/a.pdf"], 3);
    const announced = vi.fn();
    window.addEventListener("quiva-settings-changed", announced);
    renderBar();
    expect(button(/^Sinistra$/)).toHaveAttribute("aria-pressed", "true");
    await userEvent.click(button(/^Centro$/));
    expect(localStorage.getItem(KEYS.pageAlignment)).toBe("center");
    expect(announced.mock.calls.map(([e]) => (e as CustomEvent).detail)).toEqual([
      { key: "quiva-pdf-page-alignment", value: "center" },
    ]);
    expect(button(/^Centro$/)).toHaveAttribute("aria-pressed", "true");
    window.removeEventListener("quiva-settings-changed", announced);
  });

  it("toggles the assistant dock and returns to the editor view", async () => {
    await resetStoreWithTabs(["/d/a.pdf"], 3);
    useAppStore.setState({ aiDockOpen: false, currentView: "ai" });
    renderBar();
    const button = screen.getByRole("button", { name: "Assistente AI" });
    fireEvent.click(button);
    expect(useAppStore.getState()).toMatchObject({ aiDockOpen: true, currentView: "editor" });
    expect(button).toHaveAttribute("aria-pressed", "true");
    fireEvent.click(button);
    expect(useAppStore.getState().aiDockOpen).toBe(false);
  });

  it("lists its controls in the bar's order", async () => {
    await resetStoreWithTabs(["/d/a.pdf"], 3);
    renderBar();
    const labels = screen
      .getAllByRole("button")
      .map((b) => b.getAttribute("aria-label") ?? b.textContent ?? "")
      .filter((label) => label !== "");
    expect(labels).toEqual([
      "Chiudi file (Esc)",
      "Apri file (Ctrl+O)",
      "Pagina precedente (←)",
      "Numero pagina",
      "Pagina successiva (→)",
      "Riduci zoom (Ctrl+-)",
      "Livello di zoom",
      "Aumenta zoom (Ctrl++)",
      "Scorrimento continuo",
      "Adatta alla larghezza",
      "Adatta alla pagina",
      "Sinistra",
      "Centro",
      "Cerca nel documento (Ctrl+F)",
      "Strumenti PDF",
      "Salva (Ctrl+S)",
      "Stampa / Apri con app predefinita",
      "Proprietà documento",
      "Blocca viewport (impedisce zoom accidentale)",
      "Modifica testo nel PDF",
      "Assistente AI",
    ]);
  });

  it("Save bakes the pending annotations into the open file", async () => {
    const bridge = await resetStoreWithTabs(["/d/a.pdf"], 3);
    bridge.handle("flatten_annotations", () => null);
    useAnnotationStore.getState().addAnnotation({
      id: "ann_1",
      type: "rectangle",
      pageIndex: 0,
      x: 0.1,
      y: 0.1,
      width: 0.2,
      height: 0.1,
      color: "#FF0000",
      opacity: 1,
      createdAt: 1,
    });
    renderBar();
    await userEvent.click(button(/^Salva \(Ctrl\+S\)$/));
    await vi.waitFor(() => expect(bridge.callsOf("flatten_annotations")).toHaveLength(1));
    expect(bridge.callsOf("flatten_annotations")[0]).toMatchObject({ path: "/d/a.pdf" });
  });

  it("the text-edit button names what a click does and is pressed while editing", async () => {
    await resetStoreWithTabs(["/d/a.pdf"], 3);
    renderBar();
    await userEvent.click(button(/^Modifica testo nel PDF$/));
    expect(useAppStore.getState().textEditMode).toBe(true);
    expect(button(/^Esci da modifica testo$/)).toHaveAttribute("aria-pressed", "true");
    await userEvent.click(button(/^Esci da modifica testo$/));
    expect(useAppStore.getState().textEditMode).toBe(false);
    expect(button(/^Modifica testo nel PDF$/)).toHaveAttribute("aria-pressed", "false");
  });

  it.each([
    { name: "Fit width fills the viewer's inner width", button: "Adatta alla larghezza", zoom: 1.98 },
    { name: "Fit page shows the whole page, label included", button: "Adatta alla pagina", zoom: 0.9 },
  ])("$name, measured on the page's own size", async ({ button: label, zoom }) => {
    const bridge = await resetStoreWithTabs(["/d/letter.pdf"], 3);
    bridge.handle("render_page", () => new Promise(() => {}));
    bridge.handle("get_page_dimensions", () => ({ width: 612, height: 792 }));
    render(
      <Tooltip.Provider>
        <DocumentToolbar />
        <SinglePageView path="/d/letter.pdf" onPageMenu={() => {}} />
      </Tooltip.Provider>,
    );
    // The viewer of a 1280 px wide window: 820 px high inside, the page label 43 px under the page.
    const viewport = document.getElementById("pdf-viewport-single")!;
    for (const [prop, value] of [
      ["clientWidth", 1280],
      ["offsetWidth", 1280],
      ["clientHeight", 820],
      ["offsetHeight", 820],
    ] as const) {
      Object.defineProperty(viewport, prop, { configurable: true, value });
    }
    const slot = viewport.querySelector<HTMLElement>(".pdf-page-slot")!;
    const box = slot.querySelector<HTMLElement>(".pdf-page-chrome")!;
    vi.spyOn(slot, "getBoundingClientRect").mockImplementation(() => new DOMRect(0, 0, 612, 835));
    vi.spyOn(box, "getBoundingClientRect").mockImplementation(() => new DOMRect(0, 0, 612, 792));
    await userEvent.click(screen.getByRole("button", { name: label }));
    await vi.waitFor(() => expect(useAppStore.getState().zoom).toBe(zoom));
  });

  it("the tools dropdown lists the built tools in its groups and raises the menu event", async () => {
    await resetStoreWithTabs(["/d/a.pdf"], 3);
    renderBar();
    const seen: unknown[] = [];
    const onMenu = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener("quiva-menu", onMenu);
    await userEvent.click(screen.getByRole("button", { name: /Strumenti PDF/ }));
    expect(screen.getAllByRole("menuitem").map((item) => item.textContent)).toEqual([
      "Unisci PDF",
      "Dividi PDF",
      "Comprimi PDF",
      "Ruota tutte le pagine",
      "Esporta come immagine",
      "Estrai pagine",
      "Proteggi con password",
      "Filigrana",
      "Oscuramento",
      "Confronta PDF",
      "Riconoscimento testo",
      "Converti in DOCX",
      "Firma digitale avanzata",
      "Verifica firma",
      "Immagini → PDF",
      "Elaborazione batch",
    ]);
    await userEvent.click(screen.getByRole("menuitem", { name: "Estrai pagine" }));
    expect(screen.queryByRole("menu")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Proprietà documento" }));
    window.removeEventListener("quiva-menu", onMenu);
    expect(seen).toEqual(["extract", "properties"]);
  });
});
