import * as Tooltip from "@radix-ui/react-tooltip";
import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { FakeBridge } from "../../../bridge/fakeBridge";
import { useAppStore } from "../../../state/appStore";
import { resetStoreWithTabs } from "../../../test/testStore";
import { dispatchMenuCommand } from "../catalogue";
import { ToolDialogHost } from "../ToolDialogHost";
import { ocrPercent } from "./ocr";

const PATH = "/d/scan.pdf";

/** An OCR command that waits until the test settles it. */
function pendingOcr(bridge: FakeBridge) {
  let settle!: { resolve: (v: unknown) => void; reject: (e: unknown) => void };
  bridge.handle(
    "ocr_pdf",
    () =>
      new Promise((resolve, reject) => {
        settle = { resolve, reject };
      }),
  );
  return () => settle;
}

async function openOcr(bridge: FakeBridge, engine: "found" | "missing" = "found") {
  bridge.handle("ocr_check_tesseract", () =>
    engine === "found"
      ? "tesseract 5.3.0"
      : Promise.reject({ kind: "pdf", code: "pdf", message: "Tesseract OCR non trovato." }),
  );
  render(
    <Tooltip.Provider>
      <ToolDialogHost />
    </Tooltip.Provider>,
  );
  act(() => dispatchMenuCommand("ocr"));
  await screen.findByRole("dialog");
  await waitFor(() => expect(bridge.callsOf("ocr_check_tesseract")).toHaveLength(1));
}

describe("OCR dialog", () => {
  it.each([
    [{ current_page: 3, total_pages: 8 }, 38],
    [{ current_page: 2, total_pages: 0 }, 0],
    [{ current_page: 8, total_pages: 8 }, 100],
  ])("progress %o is %i %%", (progress, percent) => {
    expect(ocrPercent(progress)).toBe(percent);
  });

  it("without the engine shows the notice and disables every input", async () => {
    const bridge = await resetStoreWithTabs([PATH], 4);
    await openOcr(bridge, "missing");
    expect(await screen.findByText("Motore OCR non trovato")).toBeInTheDocument();
    expect(screen.getByLabelText("Lingua del documento")).toBeDisabled();
    expect(screen.getByRole("checkbox", { name: "Sostituisci file originale" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Avvia OCR" })).toBeDisabled();
  });

  it("runs into the chosen file, follows the progress events and opens the result as a tab", async () => {
    const bridge = await resetStoreWithTabs([PATH], 4);
    bridge.handle("plugin:dialog|save", (args) => {
      expect(args.options).toMatchObject({ title: "Salva PDF con OCR", defaultPath: "scan_ocr.pdf" });
      return "/d/scan searchable.pdf";
    });
    const settle = pendingOcr(bridge);
    await openOcr(bridge);
    expect(screen.getByText("4 pagine")).toBeInTheDocument();
    await userEvent.selectOptions(screen.getByLabelText("Lingua del documento"), "ita+eng");
    await userEvent.click(screen.getByRole("button", { name: "Avvia OCR" }));

    expect(await screen.findByText("Avvio OCR…")).toBeInTheDocument();
    expect(bridge.callsOf("ocr_pdf")).toEqual([
      { path: PATH, outputPath: "/d/scan searchable.pdf", language: "ita+eng" },
    ]);
    act(() => bridge.emit("ocr-progress", { current_page: 3, total_pages: 8, status: "Pagina 3 riconosciuta" }));
    expect(screen.getByText("Pagina 3 di 8")).toBeInTheDocument();
    expect(screen.getByText("38%")).toBeInTheDocument();
    expect(screen.getByRole("progressbar")).toHaveAttribute("aria-valuenow", "38");
    // Escape during the run leaves the dialog open.
    await userEvent.keyboard("{Escape}");
    expect(screen.getByRole("dialog")).toBeInTheDocument();

    await act(async () => settle().resolve({ pages_processed: 1, output_path: "/d/scan searchable.pdf" }));
    expect(await screen.findByText("OCR completato")).toBeInTheDocument();
    expect(screen.getByText(/^1 pagina elaborata con successo/)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Avvia OCR" })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Apri risultato" }));
    await waitFor(() => expect(useAppStore.getState().currentFile).toBe("/d/scan searchable.pdf"));
    expect(useAppStore.getState().openTabs.map((tab) => tab.path)).toEqual([PATH, "/d/scan searchable.pdf"]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("writes over the open document without a save dialog and reloads its tab", async () => {
    const bridge = await resetStoreWithTabs([PATH], 4);
    bridge.handle("ocr_pdf", () => ({ pages_processed: 4, output_path: PATH }));
    await openOcr(bridge);
    const opensBefore = bridge.callsOf("open_pdf").length;
    await userEvent.click(screen.getByRole("checkbox", { name: "Sostituisci file originale" }));
    await userEvent.click(screen.getByRole("button", { name: "Avvia OCR" }));
    expect(await screen.findByText(/^4 pagine elaborate con successo/)).toBeInTheDocument();
    expect(bridge.callsOf("plugin:dialog|save")).toEqual([]);
    expect(bridge.callsOf("ocr_pdf")).toEqual([{ path: PATH, outputPath: PATH, language: "ita" }]);
    await waitFor(() => expect(bridge.callsOf("open_pdf").length).toBeGreaterThan(opensBefore));
  });

  it("shows the coded error's text, and a cancelled save dialog clears it", async () => {
    const bridge = await resetStoreWithTabs([PATH], 4);
    let answer: string | null = "/d/out.pdf";
    bridge.handle("plugin:dialog|save", () => answer);
    bridge.handle("ocr_pdf", () =>
      Promise.reject({ kind: "pdf", code: "ocr_failed", message: "OCR fallito con errore sconosciuto" }),
    );
    await openOcr(bridge);
    await userEvent.click(screen.getByRole("button", { name: "Avvia OCR" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("L'OCR non è riuscito.");
    answer = null;
    await userEvent.click(screen.getByRole("button", { name: "Avvia OCR" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect(bridge.callsOf("ocr_pdf")).toHaveLength(1);
  });
});
