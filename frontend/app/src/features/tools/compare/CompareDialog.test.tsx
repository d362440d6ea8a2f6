import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { CompareResult, PageDiff } from "../../../bridge/commands";
import { resetStoreWithTabs } from "../../../test/testStore";
import { CompareDialog } from "./CompareDialog";

const diff = (page: number, diff_percentage: number): PageDiff => ({
  page,
  image_a: "QQ==",
  image_b: "Qg==",
  diff_image: "Qw==",
  diff_percentage,
});
const threePages: CompareResult = {
  total_pages_a: 3,
  total_pages_b: 3,
  diffs: [diff(0, 0), diff(1, 2.345), diff(2, 0)],
};

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const button = (name: string | RegExp) => screen.getByRole("button", { name });

describe("CompareDialog", () => {
  it("preselects the open document, follows the progress and steps through the compared pages", async () => {
    const bridge = await resetStoreWithTabs(["/docs/a.pdf"]);
    bridge.handle("plugin:dialog|open", () => "/docs/b.pdf");
    const reply = deferred<CompareResult>();
    bridge.handle("compare_pdfs", () => reply.promise);
    const onClose = vi.fn();
    render(<CompareDialog open onClose={onClose} />);

    expect(screen.getByText("a.pdf")).toBeInTheDocument();
    expect(button("Confronta")).toBeDisabled();
    await userEvent.click(button("Scegli il file B"));
    expect(bridge.callsOf("plugin:dialog|open")[0]).toMatchObject({
      options: { title: "Seleziona PDF", filters: [{ name: "PDF", extensions: ["pdf"] }], multiple: false },
    });
    expect(await screen.findByText("b.pdf")).toBeInTheDocument();

    await userEvent.click(button("Confronta"));
    expect(bridge.callsOf("compare_pdfs")[0]).toEqual({ pathA: "/docs/a.pdf", pathB: "/docs/b.pdf" });
    expect(screen.getByText("Confronto in corso…")).toBeInTheDocument();
    act(() => bridge.emit("compare-progress", { current: 0, total: 6, remaining_secs: 0, phase: "Apertura PDF A…" }));
    expect(screen.getByText("Apertura PDF A…")).toBeInTheDocument();
    expect(screen.getByText("Quasi finito…")).toBeInTheDocument();
    act(() => bridge.emit("compare-progress", { current: 2, total: 6, remaining_secs: 4, phase: "" }));
    expect(screen.getByText("Confronto pagina 2 di 6…")).toBeInTheDocument();
    expect(screen.getByText("~4s rimanenti")).toBeInTheDocument();
    // A running comparison refuses to close.
    await userEvent.keyboard("{Escape}");
    expect(onClose).not.toHaveBeenCalled();
    expect(button(/Confronto…/)).toBeDisabled();

    await act(async () => reply.resolve(threePages));
    expect(await screen.findByText("1 differenza trovata su 3 pagine")).toBeInTheDocument();
    expect(screen.getByText("Pagina 1 / 3")).toBeInTheDocument();
    expect(screen.getByText("0.0% diverso")).toBeInTheDocument();
    expect(button("Differenza precedente")).toBeDisabled();
    await userEvent.click(button("Differenza successiva"));
    expect(screen.getByText("2.3% diverso")).toBeInTheDocument();
    expect(screen.getByAltText("Pagina 2 — originale")).toHaveAttribute("src", "data:image/png;base64,QQ==");
    expect(screen.getByAltText("Pagina 2 — differenze")).toHaveAttribute("src", "data:image/png;base64,Qw==");
    expect(screen.getByAltText("Pagina 2 — modificato")).toHaveAttribute("src", "data:image/png;base64,Qg==");
    await userEvent.click(button("Differenza successiva"));
    expect(button("Differenza successiva")).toBeDisabled();

    // A new comparison keeps both files, so the same pair runs again at once.
    await userEvent.click(button("Nuovo confronto"));
    expect(screen.getByText("a.pdf")).toBeInTheDocument();
    expect(screen.getByText("b.pdf")).toBeInTheDocument();
    expect(button("Confronta")).toBeEnabled();
    await userEvent.click(button("Annulla"));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("a single compared page shows no navigation; one alike page reads in the singular", async () => {
    const bridge = await resetStoreWithTabs(["/docs/a.pdf"]);
    bridge.handle("plugin:dialog|open", () => "/docs/a.pdf");
    bridge.handle("compare_pdfs", () => ({ total_pages_a: 1, total_pages_b: 1, diffs: [diff(0, 0)] }));
    render(<CompareDialog open onClose={() => {}} />);
    await userEvent.click(button("Scegli il file B"));
    await waitFor(() => expect(button("Confronta")).toBeEnabled());
    await userEvent.click(button("Confronta"));
    expect(await screen.findByText("0 differenze trovate su 1 pagina")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Differenza successiva" })).toBeNull();
  });

  it("without an open document both files are empty; a refusal shows its text and keeps the form", async () => {
    const bridge = await resetStoreWithTabs([]);
    const picks = ["/x/one.pdf", "/x/two.pdf"];
    bridge.handle("plugin:dialog|open", () => picks.shift() ?? null);
    bridge.handle("compare_pdfs", () => Promise.reject({ kind: "pdf", message: "file too large" }));
    render(<CompareDialog open onClose={() => {}} />);
    expect(screen.getAllByText("Nessun file selezionato")).toHaveLength(2);
    expect(button("Confronta")).toBeDisabled();
    await userEvent.click(button("Scegli il file A"));
    await userEvent.click(button("Scegli il file B"));
    await waitFor(() => expect(button("Confronta")).toBeEnabled());
    await userEvent.click(button("Confronta"));
    expect(await screen.findByRole("alert")).toHaveTextContent("Non è stato possibile elaborare il PDF.");
    expect(screen.getByText("one.pdf")).toBeInTheDocument();
  });

  it("gives up after 120 s with the timeout text and drops the late result", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const bridge = await resetStoreWithTabs(["/docs/a.pdf"]);
      bridge.handle("plugin:dialog|open", () => "/docs/b.pdf");
      const reply = deferred<CompareResult>();
      bridge.handle("compare_pdfs", () => reply.promise);
      const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
      render(<CompareDialog open onClose={() => {}} />);
      await user.click(button("Scegli il file B"));
      await waitFor(() => expect(button("Confronta")).toBeEnabled());
      await user.click(button("Confronta"));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(120_000);
      });
      expect(screen.getByRole("alert")).toHaveTextContent("Operazione scaduta dopo 120s");
      await act(async () => reply.resolve(threePages));
      expect(screen.queryByText(/differenza trovata/)).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
