import * as Tooltip from "@radix-ui/react-tooltip";
import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { resetStoreWithTabs } from "../../../test/testStore";
import { dispatchMenuCommand } from "../catalogue";
import { ToolDialogHost } from "../ToolDialogHost";
import { conversionPercent, conversionStepKey } from "./wordConversion";

describe("Word conversion", () => {
  it.each([
    [0, 0, "step_open"],
    [2, 20, "step_open"],
    [5, 36, "step_layout"],
    [10, 51, "step_format"],
    [15, 66, "step_generate"],
    [25, 95, "step_generate"],
    [600, 95, "step_generate"],
  ])("at %i s the bar is at %i %% with %s", (seconds, percent, step) => {
    expect(conversionPercent(seconds)).toBe(percent);
    expect(conversionStepKey(seconds)).toBe(`tools_dialog.convert_docx.${step}`);
  });

  it("converts into the chosen file, refuses to close while busy and starts afresh when reopened", async () => {
    const bridge = await resetStoreWithTabs(["/d/Contratto.PDF"]);
    bridge.handle("plugin:dialog|save", () => "/d/Contratto.docx");
    let finish!: () => void;
    bridge.handle("pdf_to_docx", () => new Promise((resolve) => (finish = () => resolve(null))));
    render(
      <Tooltip.Provider>
        <ToolDialogHost />
      </Tooltip.Provider>,
    );
    act(() => dispatchMenuCommand("convertDocx"));
    expect(await screen.findByText("Verrà convertito in formato Word DOCX")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Converti" }));
    expect(bridge.callsOf("plugin:dialog|save")).toEqual([
      {
        options: {
          title: "Salva file DOCX",
          defaultPath: "Contratto.docx",
          filters: [{ name: "Word DOCX", extensions: ["docx"] }],
        },
      },
    ]);
    expect(await screen.findByText("Apertura documento…")).toBeInTheDocument();
    expect(screen.getByText("0s trascorsi")).toBeInTheDocument();
    expect(bridge.callsOf("pdf_to_docx")).toEqual([{ path: "/d/Contratto.PDF", outputPath: "/d/Contratto.docx" }]);
    await userEvent.keyboard("{Escape}");
    expect(screen.getByRole("dialog")).toBeInTheDocument();

    await act(async () => finish());
    expect(await screen.findByText("Conversione completata!")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Converti" })).toBeNull();
    await userEvent.click(screen.getAllByRole("button", { name: "Chiudi" }).at(-1)!);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    act(() => dispatchMenuCommand("convertDocx"));
    expect(await screen.findByRole("button", { name: "Converti" })).toBeEnabled();
    expect(screen.queryByText("Conversione completata!")).toBeNull();
  });

  it("shows the coded failure's own text", async () => {
    const bridge = await resetStoreWithTabs(["/d/a.pdf"]);
    bridge.handle("plugin:dialog|save", () => "/d/a.docx");
    bridge.handle("pdf_to_docx", () =>
      Promise.reject({ kind: "pdf", code: "docx_not_created", message: "Il file DOCX non è stato creato" }),
    );
    render(<ToolDialogHost />);
    act(() => dispatchMenuCommand("convertDocx"));
    await userEvent.click(await screen.findByRole("button", { name: "Converti" }));
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("Il file Word non è stato creato.");
    expect(screen.getByRole("button", { name: "Converti" })).toBeEnabled();
  });
});
