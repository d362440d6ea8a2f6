import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../../bridge/fakeBridge";
import { useAppStore } from "../../state/appStore";
import { placeInside } from "./geometry";
import type { PageMenuRequest } from "./ViewportFrame";
import { PageContextMenu, parsePositionForm } from "./PageContextMenu";
import { resetStoreWithTabs } from "../../test/testStore";

const PATH = "/d/a.pdf";
const onPage = (index: number): PageMenuRequest => ({ x: 40, y: 60, page: { index, pdfX: 10, pdfY: 20 } });
const beside: PageMenuRequest = { x: 40, y: 60, page: null };

let bridge: FakeBridge;
let writeText: ReturnType<typeof vi.fn<(text: unknown) => Promise<void>>>;

function openMenu(request: PageMenuRequest = onPage(1)) {
  const onClose = vi.fn();
  const view = render(<PageContextMenu request={request} onClose={onClose} />);
  return { onClose, ...view };
}
const entry = (name: string | RegExp) => screen.getByRole("menuitem", { name });

beforeEach(async () => {
  bridge = await resetStoreWithTabs([PATH], 3);
  writeText = vi.fn<(text: unknown) => Promise<void>>(() => Promise.resolve());
  // The web view's own clipboard refuses, as it does in the window: the copy goes through the shell.
  Object.defineProperty(navigator, "clipboard", {
    value: { writeText: () => Promise.reject(new Error("Write permission denied.")) },
    configurable: true,
  });
  bridge.handle("plugin:clipboard-manager|write_text", (args) => writeText(args.text));
});
afterEach(() => {
  Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
  document.getElementById("pdf-viewport-scroll")?.remove();
});

describe("page context menu", () => {
  it("offers only the entries of features that exist, with the page footer", () => {
    openMenu(beside);
    expect(screen.getAllByRole("menuitem").map((e) => e.textContent)).toEqual([
      "Spiega questo passaggio",
      "Traduci questo passaggio",
      "Evidenzia i passaggi simili",
      "Riassumi questa pagina",
      "Copia testo pagina",
      "Modifica testo PDF",
      "Zoom avanti",
      "Zoom indietro",
      "Ruota pagina",
      "Posizione viewport manuale",
      "Dimensione viewport manuale",
      "Stampa",
    ]);
    expect(screen.getByRole("menu")).toHaveTextContent(/Pagina 1 \/ 3$/);
  });

  it("copies the clicked page's text to the clipboard", async () => {
    bridge.handle("extract_page_text", () => "Testo <b>della</b> pagina");
    const { onClose } = openMenu(onPage(2));
    await userEvent.click(entry("Copia testo pagina"));
    expect(onClose).toHaveBeenCalled();
    await waitFor(() => expect(writeText).toHaveBeenCalledWith("Testo <b>della</b> pagina"));
    expect(bridge.callsOf("extract_page_text")).toEqual([{ path: PATH, pageIndex: 2 }]);
    expect(useAppStore.getState().error).toBeNull();
  });

  it.each([
    {
      name: "the command fails",
      setup: () => bridge.handle("extract_page_text", () => Promise.reject({ kind: "pdf", code: "pdf", message: "x" })),
      text: "Impossibile copiare il testo della pagina: Non è stato possibile elaborare il PDF.",
    },
    {
      name: "the clipboard refuses",
      setup: () => {
        bridge.handle("extract_page_text", () => "text");
        writeText.mockImplementation(() => Promise.reject("Appunti di sistema non disponibili"));
      },
      text: "Impossibile copiare il testo della pagina: Appunti di sistema non disponibili",
    },
  ])("shows the copy error when $name", async ({ setup, text }) => {
    setup();
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    openMenu();
    await userEvent.click(entry("Copia testo pagina"));
    await waitFor(() => expect(useAppStore.getState().error).toBe(text));
    expect(logged.mock.calls[0]?.[0]).toBe("Operation failed:");
  });

  it("rotates the page in the file itself and reads the file again", async () => {
    bridge.handle("rotate_page", () => PATH);
    openMenu(onPage(1));
    await userEvent.click(entry("Ruota pagina"));
    await waitFor(() => expect(useAppStore.getState().fileVersion).toBe(2));
    expect(bridge.callsOf("rotate_page")).toEqual([{ path: PATH, pageIndex: 1, degrees: 90, outputPath: PATH }]);
    expect(bridge.callsOf("open_pdf")).toHaveLength(2);
    expect(useAppStore.getState().error).toBeNull();
  });

  it("shows the rotate error and does not reopen the file", async () => {
    bridge.handle("rotate_page", () => Promise.reject({ kind: "io", code: "io", message: "disk full" }));
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    openMenu(beside);
    await userEvent.click(entry("Ruota pagina"));
    await waitFor(() =>
      expect(useAppStore.getState().error).toBe(
        "Impossibile ruotare la pagina: Non è stato possibile leggere o scrivere il file.",
      ),
    );
    expect(bridge.callsOf("rotate_page")[0]).toMatchObject({ pageIndex: 0 });
    expect(bridge.callsOf("open_pdf")).toHaveLength(1);
    expect(logged).toHaveBeenCalledWith("Operation failed:", expect.anything());
  });

  it.each([
    { name: "Zoom avanti", from: 1, to: 1.25 },
    { name: "Zoom indietro", from: 1.1, to: 1 },
    { name: "Zoom avanti", from: 3, to: 3 },
  ])("$name from $from goes to $to and closes", async ({ name, from, to }) => {
    act(() => useAppStore.getState().setZoom(from));
    const { onClose } = openMenu();
    await userEvent.click(entry(name));
    expect(useAppStore.getState().zoom).toBe(to);
    expect(onClose).toHaveBeenCalled();
  });

  it.each([
    { typed: "500", zoom: 3, closes: true },
    { typed: "10", zoom: 0.25, closes: true },
    { typed: "150", zoom: 1.5, closes: true },
    { typed: "", zoom: 1, closes: false },
  ])("zoom form: $typed gives zoom $zoom", async ({ typed, zoom, closes }) => {
    const { onClose } = openMenu();
    await userEvent.click(entry("Dimensione viewport manuale"));
    const field = screen.getByRole("spinbutton", { name: "Zoom (%)" });
    expect(field).toHaveValue(100);
    expect(onClose).not.toHaveBeenCalled();
    await userEvent.clear(field);
    if (typed) await userEvent.type(field, typed);
    await userEvent.click(screen.getByRole("button", { name: "Applica" }));
    expect(useAppStore.getState().zoom).toBe(zoom);
    expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
  });

  it("position form: filled with the scroll position, applied as shares of the scrollable range", async () => {
    const container = document.createElement("div");
    container.id = "pdf-viewport-scroll";
    for (const [k, v] of Object.entries({
      scrollWidth: 1000,
      clientWidth: 800,
      scrollHeight: 5000,
      clientHeight: 1000,
    })) {
      Object.defineProperty(container, k, { value: v });
    }
    container.scrollLeft = 50;
    container.scrollTop = 1234;
    document.body.append(container);
    const { onClose } = openMenu();
    await userEvent.click(entry("Posizione viewport manuale"));
    const x = screen.getByRole("spinbutton", { name: "Posizione orizzontale (%)" });
    const y = screen.getByRole("spinbutton", { name: "Posizione verticale (%)" });
    expect([x, y].map((f) => (f as HTMLInputElement).value)).toEqual(["25", "30.9"]);
    await userEvent.clear(x);
    await userEvent.type(x, "150");
    await userEvent.clear(y);
    await userEvent.type(y, "50");
    await userEvent.click(screen.getByRole("button", { name: "Applica" }));
    expect([container.scrollLeft, container.scrollTop]).toEqual([200, 2000]);
    expect(onClose).toHaveBeenCalled();
  });

  it("position form: Cancel goes back to the entries; without a viewer Apply only hides the form", async () => {
    const { onClose } = openMenu();
    await userEvent.click(entry("Posizione viewport manuale"));
    expect(screen.getAllByRole("spinbutton").map((f) => (f as HTMLInputElement).value)).toEqual(["0", "0"]);
    await userEvent.click(screen.getByRole("button", { name: "Annulla" }));
    expect(entry("Ruota pagina")).toBeInTheDocument();
    await userEvent.click(entry("Posizione viewport manuale"));
    await userEvent.click(screen.getByRole("button", { name: "Applica" }));
    expect(screen.queryByRole("spinbutton")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    ["12.5", "40", { x: 12.5, y: 40 }],
    ["-5", "120", { x: 0, y: 100 }],
    ["", "40", null],
    ["abc", "40", null],
    ["1e400", "40", null],
  ] as const)("position values %j, %j read as %j", (x, y, expected) => {
    expect(parsePositionForm(x, y)).toEqual(expected);
  });

  it.each([
    { name: "Escape", close: () => fireEvent.keyDown(document, { key: "Escape" }) },
    { name: "a press outside", close: () => fireEvent.pointerDown(document.body) },
    { name: "a right-click outside", close: () => fireEvent.contextMenu(document.body) },
    { name: "a scroll of an inner element", close: (inner: HTMLElement) => fireEvent.scroll(inner) },
    { name: "the wheel", close: () => fireEvent.wheel(document.body) },
    { name: "a window resize", close: () => fireEvent(window, new Event("resize")) },
    { name: "the window losing focus", close: () => fireEvent(window, new Event("blur")) },
  ])("closes on $name", ({ close }) => {
    const inner = document.createElement("div");
    document.body.append(inner);
    const { onClose } = openMenu();
    close(inner);
    expect(onClose).toHaveBeenCalled();
    inner.remove();
  });

  it("stays open for a press inside it", () => {
    const { onClose } = openMenu();
    fireEvent.pointerDown(screen.getByRole("menu"));
    expect(onClose).not.toHaveBeenCalled();
  });

  it("moves itself 8 px inside the window", () => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ width: 240, height: 200 } as DOMRect);
    Object.assign(window, { innerWidth: 1024, innerHeight: 768 });
    openMenu({ x: 1000, y: 700, page: null });
    expect(screen.getByRole("menu")).toHaveStyle({ left: "776px", top: "560px" });
  });
});

describe("menu placement", () => {
  it.each([
    { at: [100, 100], expected: { left: 100, top: 100 } },
    { at: [1000, 700], expected: { left: 776, top: 560 } },
    { at: [2, 3], expected: { left: 8, top: 8 } },
  ])("a 240 × 200 menu at $at in a 1024 × 768 window goes to $expected", ({ at, expected }) => {
    expect(placeInside(at[0]!, at[1]!, { width: 240, height: 200 }, { width: 1024, height: 768 })).toEqual(expected);
  });
});
