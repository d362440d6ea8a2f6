import * as Tooltip from "@radix-ui/react-tooltip";
import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { useAppStore } from "../../state/appStore";
import { resetStoreWithTabs } from "../../test/testStore";
import { dispatchMenuCommand } from "./catalogue";
import { ToolDialogHost } from "./ToolDialogHost";
import { useAnnotationStore } from "../annotations/annotationStore";

const renderHost = () =>
  render(
    <Tooltip.Provider>
      <ToolDialogHost />
    </Tooltip.Provider>,
  );

describe("ToolDialogHost", () => {
  it("an unknown id opens nothing; a tool id opens its dialog", async () => {
    await resetStoreWithTabs(["/d/a.pdf"]);
    renderHost();
    act(() => dispatchMenuCommand("no-such-tool"));
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => dispatchMenuCommand("properties"));
    expect(await screen.findByRole("dialog", { name: "Proprietà documento" })).toBeInTheDocument();
  });

  it("a failed run shows the error and never the success note", async () => {
    const bridge = await resetStoreWithTabs(["/d/a.pdf"]);
    bridge.handle("plugin:dialog|save", () => "/d/out.pdf");
    bridge.handle("encrypt_pdf", () => Promise.reject({ kind: "pdf", code: "pdf", message: "Il PDF è già protetto" }));
    renderHost();
    act(() => dispatchMenuCommand("password"));
    await userEvent.type(await screen.findByLabelText("Password utente *"), " pw ");
    await userEvent.click(screen.getByRole("button", { name: "Proteggi" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Non è stato possibile elaborare il PDF.");
    expect(screen.queryByText("PDF protetto salvato con successo.")).toBeNull();
    expect(bridge.callsOf("encrypt_pdf")[0]).toMatchObject({ userPassword: " pw ", ownerPassword: "" });
    expect(bridge.callsOf("plugin:dialog|save")[0]).toMatchObject({
      options: { title: "Salva PDF protetto", defaultPath: "a_protetto.pdf" },
    });
  });

  it("an output written over an open tab reads that tab again with a new file version", async () => {
    const bridge = await resetStoreWithTabs(["/d/a.pdf", "/d/b.pdf"]);
    bridge.handle("plugin:dialog|save", () => "/d/a.pdf");
    bridge.handle("compress_pdf", () => 100);
    bridge.handle("open_pdf", () => ({ page_count: 3, file_size: 3996 }));
    const before = useAppStore.getState().openTabs[0]!.fileVersion;
    renderHost();
    act(() => dispatchMenuCommand("compress"));
    await userEvent.click(await screen.findByRole("button", { name: "Comprimi" }));
    await screen.findByText("Risparmio");
    await waitFor(() => expect(useAppStore.getState().openTabs[0]!.fileVersion).toBe(before + 1));
    const state = useAppStore.getState();
    expect(state.openTabs[0]!.pdfInfo.file_size).toBe(3996);
    expect(state.activeTabIndex).toBe(1);
  });

  it("the redact command chooses the redaction tool and opens no dialog", async () => {
    await resetStoreWithTabs(["/d/a.pdf"]);
    useAnnotationStore.getState().setActiveTool("select");
    renderHost();
    act(() => dispatchMenuCommand("redact"));
    expect(useAnnotationStore.getState().activeTool).toBe("redact");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("Escape is refused while the merge runs", async () => {
    const bridge = await resetStoreWithTabs([]);
    let finish!: (v: unknown) => void;
    bridge.handle("plugin:dialog|open", () => ["/d/x.pdf", "/d/y.pdf", "/d/x.pdf"]);
    bridge.handle("plugin:dialog|save", () => "/d/merged.pdf");
    bridge.handle("merge_pdfs", () => new Promise((resolve) => (finish = resolve)));
    renderHost();
    act(() => dispatchMenuCommand("merge"));
    await userEvent.click(await screen.findByRole("button", { name: "Aggiungi file" }));
    expect(await screen.findAllByRole("listitem")).toHaveLength(2);
    await userEvent.click(screen.getByRole("button", { name: "Unisci" }));
    await waitFor(() => expect(bridge.callsOf("merge_pdfs")).toHaveLength(1));
    await userEvent.keyboard("{Escape}");
    expect(screen.getByRole("dialog", { name: "Unisci PDF" })).toBeInTheDocument();
    act(() => finish("/d/merged.pdf"));
    expect(await screen.findByText("PDF unito salvato con successo.")).toBeInTheDocument();
    expect(bridge.callsOf("merge_pdfs")[0]).toEqual({ paths: ["/d/x.pdf", "/d/y.pdf"], outputPath: "/d/merged.pdf" });
  });
});
