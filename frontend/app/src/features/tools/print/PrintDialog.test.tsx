import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { PrinterInfo } from "../../../bridge/commands";
import { useAppStore } from "../../../state/appStore";
import { resetStoreWithTabs } from "../../../test/testStore";
import { dispatchMenuCommand } from "../../actions/events";
import { ToolDialogHost } from "../ToolDialogHost";
import { PrintDialog } from "./PrintDialog";
import { parsePrintRange, printedPageCount, readPrintRange } from "./printRange";

const printers: PrinterInfo[] = [
  { name: "Ufficio", driver: "Generic PostScript", port: "ipp://host/printers/u", is_default: false },
  { name: "PDF", driver: "CUPS-PDF", port: "cups-pdf:/", is_default: true },
  { name: "Laser", driver: "HP", port: "socket://10.0.0.1", is_default: false },
];
const button = (name: string | RegExp) => screen.getByRole("button", { name });

async function open(pages = 10, handlers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const bridge = await resetStoreWithTabs(["/docs/r.pdf"], pages);
  bridge.handle("list_printers", () => printers);
  bridge.handle("print_pdf", () => null);
  for (const [name, handler] of Object.entries(handlers)) bridge.handle(name, handler);
  const onClose = vi.fn();
  render(<PrintDialog open onClose={onClose} defaultPageMode={useAppStore.getState().printDialogMode} />);
  await screen.findByRole("combobox", { name: "Stampante" });
  return { bridge, onClose };
}

describe("parsePrintRange", () => {
  it.each([
    ["1-3, 5", [0, 1, 2, 4]],
    ["2 - 4", [1, 2, 3]],
    ["3x", [2]],
    ["1-3-5", [0]],
    ["5, 1-2, 2", [0, 1, 4]],
    // Past the end is cut back to the document.
    ["8-15", [7, 8, 9]],
    ["1, 11", [0]],
  ])("%j on 10 pages names %j", (text, pages) => {
    expect(parsePrintRange(text, 10)).toEqual(pages);
  });

  it.each([
    ["", "invalid_range"],
    [" , ", "invalid_range"],
    ["3-1", "invalid_range"],
    ["0", "invalid_range"],
    ["0-2", "invalid_range"],
    ["abc", "invalid_range"],
    ["-2", "invalid_range"],
    ["11", "no_pages_selected"],
    ["12-20", "no_pages_selected"],
  ])("%j on 10 pages is refused as %s", (text, error) => {
    expect(readPrintRange(text, 10)).toEqual({ error });
    expect(parsePrintRange(text, 10)).toBeNull();
  });

  it("counts the printed pages of each mode", () => {
    expect(printedPageCount("all", "", 10)).toBe(10);
    expect(printedPageCount("current", "", 10)).toBe(1);
    expect(printedPageCount("range", "1-3, 5", 10)).toBe(4);
    expect(printedPageCount("range", "3-1", 10)).toBe(0);
  });
});

describe("PrintDialog", () => {
  it("preselects the default printer and prints a range with its copies", async () => {
    const { bridge, onClose } = await open();
    const select = screen.getByRole("combobox", { name: "Stampante" });
    expect(select).toHaveValue("PDF");
    expect(screen.getByRole("option", { name: "PDF (predefinita)" })).toBeInTheDocument();
    expect(screen.getByText("CUPS-PDF")).toBeInTheDocument();
    expect(screen.getByLabelText("Tutte (10)")).toBeChecked();

    await userEvent.type(screen.getByLabelText("Intervallo di pagine da stampare"), "1-3, 5");
    expect(screen.getByLabelText("Intervallo")).toBeChecked();
    await userEvent.click(button("+"));
    expect(screen.getByText("4 pagine × 2 copie")).toBeInTheDocument();
    expect(screen.getByText("8 fogli totali")).toBeInTheDocument();
    await userEvent.selectOptions(select, "Laser");
    await userEvent.click(button("Stampa"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(bridge.callsOf("print_pdf")[0]).toEqual({
      path: "/docs/r.pdf",
      pages: [0, 1, 2, 4],
      copies: 2,
      printer: "Laser",
    });
  });

  it("refuses a bad or empty range before printing, and shows a refused job's text", async () => {
    const { bridge, onClose } = await open(10, {
      print_pdf: () => Promise.reject({ kind: "pdf", message: "copies out of range" }),
    });
    const field = screen.getByLabelText("Intervallo di pagine da stampare");
    await userEvent.type(field, "3-1");
    expect(screen.getByText("0 pagine × 1 copia")).toBeInTheDocument();
    await userEvent.click(button("Stampa"));
    expect(screen.getByRole("alert")).toHaveTextContent("Intervallo pagine non valido. Usa es: 1-3, 5, 8-10");
    await userEvent.clear(field);
    await userEvent.type(field, "11-12");
    await userEvent.click(button("Stampa"));
    expect(screen.getByRole("alert")).toHaveTextContent("Seleziona almeno una pagina valida.");
    expect(bridge.callsOf("print_pdf")).toHaveLength(0);

    await userEvent.click(screen.getByLabelText("Tutte (10)"));
    await userEvent.click(button("Stampa"));
    expect(await screen.findByRole("alert")).toHaveTextContent("Non è stato possibile elaborare il PDF.");
    expect(bridge.callsOf("print_pdf")[0]).toMatchObject({ pages: null, copies: 1, printer: "PDF" });
    expect(onClose).not.toHaveBeenCalled();
    expect(field).toHaveValue("11-12");
  });

  it("keeps copies between 1 and 99", async () => {
    await open();
    expect(button("−")).toBeDisabled();
    for (let i = 0; i < 100; i++) await userEvent.click(button("+"));
    expect(screen.getByText("10 pagine × 99 copie")).toBeInTheDocument();
    expect(button("+")).toBeDisabled();
  }, 30_000);

  it("without printers prints nothing but offers the system print; a cancelled system dialog keeps it open", async () => {
    const bridge = await resetStoreWithTabs(["/docs/r.pdf"], 4);
    bridge.handle("list_printers", () => Promise.reject({ kind: "io", message: "no cups" }));
    const answers = [false, true];
    bridge.handle("show_system_print_dialog", () => answers.shift());
    const onClose = vi.fn();
    render(<PrintDialog open onClose={onClose} />);
    expect(await screen.findByText("Nessuna stampante trovata")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(button("Stampa")).toBeDisabled();
    expect(button("+")).toBeDisabled();
    await userEvent.click(button("Stampa di sistema"));
    expect(bridge.callsOf("show_system_print_dialog")[0]).toEqual({ path: "/docs/r.pdf", totalPages: 4 });
    expect(onClose).not.toHaveBeenCalled();
    await userEvent.click(button("Stampa di sistema"));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
  });

  it("falls back to the desktop's PDF application, and says so when that fails too", async () => {
    const opened: unknown[] = [];
    const { bridge, onClose } = await open(3, {
      show_system_print_dialog: () => Promise.reject({ kind: "io", message: "no display" }),
      open_in_system: (args) => {
        opened.push(args);
        return opened.length === 1 ? null : Promise.reject({ kind: "io", message: "no handler" });
      },
    });
    await userEvent.click(button("Stampa di sistema"));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(opened[0]).toEqual({ path: "/docs/r.pdf" });
    await userEvent.click(button("Stampa di sistema"));
    expect(await screen.findByRole("alert")).toHaveTextContent(/^Impossibile aprire la stampa di sistema: /);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(bridge.callsOf("print_pdf")).toHaveLength(0);
  });

  it("opens from the page menu on the current page, from Ctrl+P and the menu on all pages", async () => {
    const bridge = await resetStoreWithTabs(["/docs/r.pdf"], 10);
    bridge.handle("list_printers", () => printers);
    bridge.handle("print_pdf", () => null);
    render(<ToolDialogHost />);
    act(() => {
      useAppStore.getState().setCurrentPage(3);
      useAppStore.getState().openPrintDialog("current");
    });
    expect(await screen.findByLabelText("Pagina corrente (4)")).toBeChecked();
    await screen.findByRole("combobox", { name: "Stampante" });
    await userEvent.click(button("Stampa"));
    await waitFor(() => expect(useAppStore.getState().printDialogOpen).toBe(false));
    expect(bridge.callsOf("print_pdf")[0]).toMatchObject({ pages: [3] });

    act(() => dispatchMenuCommand("print"));
    expect(await screen.findByLabelText("Tutte (10)")).toBeChecked();
    expect(useAppStore.getState().printDialogMode).toBe("all");
  });
});
