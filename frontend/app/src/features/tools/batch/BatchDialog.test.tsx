import * as Tooltip from "@radix-ui/react-tooltip";
import { act, render as renderBare, screen, waitFor } from "@testing-library/react";
import type { ReactElement } from "react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { resetStoreWithTabs } from "../../../test/testStore";
import { BatchDialog } from "./BatchDialog";
import { batchParams, canStartBatch } from "./batch";

const render = (ui: ReactElement) => renderBare(ui, { wrapper: Tooltip.Provider });
const button = (name: string | RegExp) => screen.getByRole("button", { name });

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

/** Answers the file dialog with the three files, the folder dialog with /out. */
async function withFiles() {
  const bridge = await resetStoreWithTabs([]);
  bridge.handle("plugin:dialog|open", (args) =>
    (args.options as { directory?: boolean }).directory ? "/out" : ["/in/a.pdf", "/in/b.pdf", "/in/a.pdf", "/in/c.pdf"],
  );
  return bridge;
}

describe("batch settings", () => {
  const settings = { degrees: 270, userPassword: "u", ownerPassword: "", watermarkText: " BOZZA " };
  it.each([
    ["compress", {}],
    ["rotate", { degrees: 270 }],
    ["password", { user_password: "u", owner_password: "" }],
    ["watermark", { text: " BOZZA " }],
    ["export_images", { scale: 2 }],
  ] as const)("%s sends %j", (operation, params) => {
    expect(batchParams(operation, settings)).toEqual(params);
  });

  it("starts only with files, a folder and the operation's required text", () => {
    const ok = { ...settings, userPassword: "u", watermarkText: "x" };
    expect(canStartBatch(["/a.pdf"], "/out", "compress", ok, false)).toBe(true);
    expect(canStartBatch([], "/out", "compress", ok, false)).toBe(false);
    expect(canStartBatch(["/a.pdf"], "", "compress", ok, false)).toBe(false);
    expect(canStartBatch(["/a.pdf"], "/out", "compress", ok, true)).toBe(false);
    expect(canStartBatch(["/a.pdf"], "/out", "password", { ...ok, userPassword: "" }, false)).toBe(false);
    expect(canStartBatch(["/a.pdf"], "/out", "watermark", { ...ok, watermarkText: "   " }, false)).toBe(false);
  });
});

describe("BatchDialog", () => {
  it("rotates three files with progress, then shows success and only Close; reopening starts afresh", async () => {
    const bridge = await withFiles();
    const reply = deferred<string[]>();
    bridge.handle("batch_process", () => reply.promise);
    const onClose = vi.fn();
    const { rerender } = render(<BatchDialog open onClose={onClose} />);

    expect(screen.getByText("Aggiungi file PDF da elaborare")).toBeInTheDocument();
    await userEvent.click(button("Aggiungi file"));
    // The same file added twice keeps one entry.
    expect(await screen.findAllByRole("listitem")).toHaveLength(3);
    expect(button("Avvia")).toBeDisabled();
    await userEvent.click(button("Sfoglia"));
    await waitFor(() => expect(screen.getByDisplayValue("/out")).toBeInTheDocument());
    await userEvent.click(button("Ruota"));
    await userEvent.click(button("270°"));
    expect(button("270°")).toHaveAttribute("aria-pressed", "true");
    await userEvent.click(button("Avvia"));

    expect(bridge.callsOf("batch_process")[0]).toEqual({
      files: ["/in/a.pdf", "/in/b.pdf", "/in/c.pdf"],
      operation: "rotate",
      outputDir: "/out",
      params: { degrees: 270 },
    });
    expect(screen.getByText("0 / 3 file elaborati")).toBeInTheDocument();
    act(() => bridge.emit("batch-progress", { current: 1, total: 3, file: "/in/b.pdf" }));
    expect(screen.getByText("1 / 3 file elaborati")).toBeInTheDocument();
    expect(screen.getByText("b.pdf", { selector: "p span" })).toBeInTheDocument();
    await userEvent.keyboard("{Escape}");
    expect(onClose).not.toHaveBeenCalled();
    act(() => bridge.emit("batch-progress", { current: 3, total: 3, file: "" }));
    expect(screen.getByText("3 / 3 file elaborati")).toBeInTheDocument();

    await act(async () => reply.resolve(["/out/a.pdf", "/out/b.pdf", "/out/c.pdf"]));
    expect(await screen.findByText("Elaborazione completata: 3 file elaborati con successo.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Avvia" })).toBeNull();
    await userEvent.click(screen.getAllByRole("button", { name: "Chiudi" }).at(-1)!);
    expect(onClose).toHaveBeenCalledTimes(1);

    rerender(<BatchDialog open={false} onClose={onClose} />);
    rerender(<BatchDialog open onClose={onClose} />);
    expect(screen.getByText("Aggiungi file PDF da elaborare")).toBeInTheDocument();
    expect(button("Comprimi")).toHaveAttribute("aria-pressed", "true");
    expect(screen.queryByDisplayValue("/out")).toBeNull();
    await userEvent.click(button("Ruota"));
    expect(button("90°")).toHaveAttribute("aria-pressed", "true");
  });

  it("a failed run shows the error and keeps every input for another try", async () => {
    const bridge = await withFiles();
    bridge.handle("batch_process", () =>
      Promise.reject({ kind: "validation", code: "password_required", message: "password" }),
    );
    render(<BatchDialog open onClose={() => {}} />);
    await userEvent.click(button("Aggiungi file"));
    await userEvent.click(button("Sfoglia"));
    await userEvent.click(button("Password"));
    await waitFor(() => expect(screen.getByDisplayValue("/out")).toBeInTheDocument());
    expect(button("Avvia")).toBeDisabled();
    await userEvent.type(screen.getByLabelText("Password utente *"), "segreta");
    await userEvent.click(button("Avvia"));
    expect(await screen.findByRole("alert")).not.toBeEmptyDOMElement();
    expect(bridge.callsOf("batch_process")[0]).toMatchObject({
      operation: "password",
      params: { user_password: "segreta", owner_password: "" },
    });
    expect(screen.getByLabelText("Password utente *")).toHaveValue("segreta");
    expect(screen.getAllByRole("listitem")).toHaveLength(3);
    expect(button("Avvia")).toBeEnabled();
  });

  it("the watermark text starts as the default and a blank one cannot start", async () => {
    await withFiles();
    render(<BatchDialog open onClose={() => {}} />);
    await userEvent.click(button("Aggiungi file"));
    await userEvent.click(button("Sfoglia"));
    await userEvent.click(button("Filigrana"));
    const field = screen.getByLabelText("Testo filigrana");
    expect(field).toHaveValue("BOZZA");
    await waitFor(() => expect(button("Avvia")).toBeEnabled());
    await userEvent.clear(field);
    await userEvent.type(field, "   ");
    expect(button("Avvia")).toBeDisabled();
  });
});
