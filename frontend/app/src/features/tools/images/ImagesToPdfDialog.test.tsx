import * as Tooltip from "@radix-ui/react-tooltip";
import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { FakeBridge } from "../../../bridge/fakeBridge";
import { useAppStore } from "../../../state/appStore";
import { resetStoreWithTabs } from "../../../test/testStore";
import { dispatchMenuCommand } from "../catalogue";
import { ToolDialogHost } from "../ToolDialogHost";

function showHost() {
  render(
    <Tooltip.Provider>
      <ToolDialogHost />
    </Tooltip.Provider>,
  );
  act(() => dispatchMenuCommand("imagesToPdf"));
}

/** Each "Aggiungi immagini" answers the next of `picks`. */
function picking(bridge: FakeBridge, picks: (string | string[] | null)[]) {
  bridge.handle("plugin:dialog|open", () => picks.shift() ?? null);
}

const rows = () =>
  within(screen.getByRole("list"))
    .getAllByRole("listitem")
    .map((li) => li.textContent);

describe("images to PDF", () => {
  it("collects images without duplicates, reorders them and sends the chosen size and margin", async () => {
    const bridge = await resetStoreWithTabs([]);
    picking(bridge, [["/p/a.png", "/p/b.jpg"], "/p/a.png", ["/p/b.jpg", "/p/c.tif"]]);
    bridge.handle("plugin:dialog|save", (args) => {
      expect(args.options).toEqual({
        title: "Salva PDF",
        defaultPath: "immagini.pdf",
        filters: [{ name: "PDF", extensions: ["pdf"] }],
      });
      return "/p/out.pdf";
    });
    bridge.handle("images_to_pdf", () => null);
    showHost();
    expect(await screen.findByText("Nessuna immagine selezionata")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Crea PDF" })).toBeDisabled();
    const add = screen.getByRole("button", { name: "Aggiungi immagini" });
    for (let i = 0; i < 3; i++) await userEvent.click(add);
    await waitFor(() => expect(rows()).toEqual(["a.png", "b.jpg", "c.tif"]));
    expect(bridge.callsOf("plugin:dialog|open")[0]).toEqual({
      options: {
        multiple: true,
        filters: [{ name: "Immagini", extensions: ["png", "jpg", "jpeg", "bmp", "tiff", "tif"] }],
      },
    });
    const up = screen.getAllByRole("button", { name: "Sposta su" });
    const down = screen.getAllByRole("button", { name: "Sposta giù" });
    expect(up[0]).toBeDisabled();
    expect(down[2]).toBeDisabled();
    await userEvent.click(up[2]!);
    expect(rows()).toEqual(["a.png", "c.tif", "b.jpg"]);

    await userEvent.selectOptions(screen.getByLabelText("Formato pagina"), "letter");
    await userEvent.selectOptions(screen.getByLabelText("Margine"), "Grande");
    await userEvent.click(screen.getByRole("button", { name: "Crea PDF" }));
    expect(await screen.findByText("PDF creato con successo.")).toBeInTheDocument();
    expect(bridge.callsOf("images_to_pdf")).toEqual([
      { imagePaths: ["/p/a.png", "/p/c.tif", "/p/b.jpg"], outputPath: "/p/out.pdf", paperSize: "letter", margin: 72 },
    ]);
  });

  it("opens the result as a tab and reopens empty with the defaults", async () => {
    const bridge = await resetStoreWithTabs([]);
    picking(bridge, ["/p/a.png"]);
    bridge.handle("plugin:dialog|save", () => "/p/new.pdf");
    bridge.handle("images_to_pdf", () => null);
    showHost();
    await userEvent.click(await screen.findByRole("button", { name: "Aggiungi immagini" }));
    await screen.findByText("a.png");
    await userEvent.click(screen.getByRole("button", { name: "Crea PDF" }));
    expect(bridge.callsOf("images_to_pdf")[0]).toMatchObject({ paperSize: "a4", margin: 36 });
    await userEvent.click(await screen.findByRole("button", { name: "Apri file" }));
    await waitFor(() => expect(useAppStore.getState().currentFile).toBe("/p/new.pdf"));
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => dispatchMenuCommand("imagesToPdf"));
    expect(await screen.findByText("Nessuna immagine selezionata")).toBeInTheDocument();
    expect(screen.getByLabelText("Formato pagina")).toHaveValue("a4");
    expect(screen.getByLabelText("Margine")).toHaveValue("36");
  });

  it("stays open while creating and shows a failure's text", async () => {
    const bridge = await resetStoreWithTabs([]);
    picking(bridge, ["/p/a.png"]);
    bridge.handle("plugin:dialog|save", () => "/p/new.pdf");
    let fail!: (e: unknown) => void;
    bridge.handle("images_to_pdf", () => new Promise((_, reject) => (fail = reject)));
    showHost();
    await userEvent.click(await screen.findByRole("button", { name: "Aggiungi immagini" }));
    await screen.findByText("a.png");
    await userEvent.click(screen.getByRole("button", { name: "Crea PDF" }));
    expect(await screen.findByRole("button", { name: /Creazione in corso/ })).toBeDisabled();
    await userEvent.keyboard("{Escape}");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    await act(async () => fail({ kind: "file_not_found", code: "file_not_found", message: "/p/a.png" }));
    expect(await screen.findByRole("alert")).toBeInTheDocument();
    expect(screen.getByText("a.png")).toBeInTheDocument();
  });
});
