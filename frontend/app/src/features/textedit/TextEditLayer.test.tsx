import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../../bridge/fakeBridge";
import type { TextBlock } from "../../bridge/commands";
import { useAppStore } from "../../state/appStore";
import { resetStoreWithTabs } from "../../test/testStore";
import { TextEditLayer } from "./TextEditLayer";

const PATH = "/d/a.pdf";
const BLOCK: TextBlock = {
  text: "Hello world",
  x: 100,
  y: 700,
  width: 200,
  height: 20,
  display_x: 100,
  display_y: 700,
  display_width: 200,
  display_height: 20,
  font_size: 12,
  color: "#112233",
  font_name: "Helvetica",
  bg_color: "#ffffff",
};

let bridge: FakeBridge;
let focused = true;

function showLayer() {
  const version = useAppStore.getState().fileVersion;
  return render(
    <TextEditLayer
      path={PATH}
      pageIndex={0}
      fileVersion={version}
      page={{ width: 612, height: 792 }}
      layer={{ width: 612, height: 792 }}
    />,
  );
}

async function openEditor() {
  showLayer();
  const block = await screen.findByRole("button", { name: "Blocco di testo modificabile" });
  fireEvent.doubleClick(block);
  return screen.getByRole("textbox", { name: "Nuovo testo del blocco" }) as HTMLTextAreaElement;
}

beforeEach(async () => {
  bridge = await resetStoreWithTabs([PATH], 1);
  bridge.handle("get_text_blocks", () => [BLOCK]);
  bridge.handle("apply_text_edits", () => null);
  focused = true;
  vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
});
afterEach(() => vi.restoreAllMocks());

describe("text-edit mode", () => {
  it("outlines the page's blocks and opens the editor with the block text selected", async () => {
    const area = await openEditor();
    expect(area.value).toBe("Hello world");
    expect(document.activeElement).toBe(area);
    expect(area.selectionStart).toBe(0);
    expect(area.selectionEnd).toBe(11);
    expect(screen.getByText(/Ctrl\/Cmd\+Invio: conferma/)).toBeInTheDocument();
  });

  it("sends the fitted text with Ctrl+Enter and renders the file again", async () => {
    const area = await openEditor();
    const before = useAppStore.getState().fileVersion;
    fireEvent.change(area, { target: { value: "Ciao\u00a0 mondo  " } });
    fireEvent.keyDown(area, { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(bridge.callsOf("apply_text_edits")).toHaveLength(1));
    expect(bridge.callsOf("apply_text_edits")[0]).toEqual({
      path: PATH,
      pageIndex: 0,
      edits: [
        {
          x: 100,
          y: 700,
          width: 200,
          height: 20,
          original_text: "Hello world",
          new_text: "Ciao mondo",
          font_size: 12,
          color: "#112233",
          bg_color: "#ffffff",
        },
      ],
    });
    await waitFor(() => expect(useAppStore.getState().fileVersion).toBe(before + 1));
  });

  it("sends nothing for Escape or for an unchanged text, and Enter alone adds a line", async () => {
    let area = await openEditor();
    fireEvent.change(area, { target: { value: "Other" } });
    fireEvent.keyDown(area, { key: "Escape" });
    expect(screen.queryByRole("textbox")).toBeNull();
    fireEvent.doubleClick(screen.getByRole("button", { name: "Blocco di testo modificabile" }));
    area = screen.getByRole("textbox") as HTMLTextAreaElement;
    await userEvent.type(area, "{Control>}a{/Control}Hello  world{Enter}");
    expect(area.value).toBe("Hello  world\n");
    fireEvent.keyDown(area, { key: "Enter", metaKey: true });
    await act(async () => {});
    expect(bridge.callsOf("apply_text_edits")).toHaveLength(0);
  });

  it("commits on blur only while the window has the focus", async () => {
    const area = await openEditor();
    fireEvent.change(area, { target: { value: "Changed" } });
    // Switching to another window: the editor stays open and the file is not rewritten.
    focused = false;
    fireEvent.blur(area);
    await act(async () => {});
    expect(bridge.callsOf("apply_text_edits")).toHaveLength(0);
    expect(screen.getByRole("textbox")).toBeInTheDocument();
    // Clicking elsewhere in the window commits.
    focused = true;
    fireEvent.blur(area);
    await waitFor(() => expect(bridge.callsOf("apply_text_edits")).toHaveLength(1));
    expect(screen.queryByRole("textbox")).toBeNull();
  });

  it("shows the error for 3.5 s when the edit fails", async () => {
    bridge.handle("apply_text_edits", () => {
      throw { kind: "pdf", code: "pdf", message: "Impossibile sovrascrivere il file: x" };
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    const area = await openEditor();
    fireEvent.change(area, { target: { value: "Changed" } });
    fireEvent.keyDown(area, { key: "Enter", ctrlKey: true });
    expect(await screen.findByRole("alert")).toHaveTextContent("Modifica testo fallita:");
  });

  it("offers OCR on a page without editable text, sending the tool's event", async () => {
    bridge.handle("get_text_blocks", () => []);
    const seen: unknown[] = [];
    const listener = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener("quiva-menu", listener);
    try {
      showLayer();
      expect(await screen.findByText(/Nessun testo modificabile/)).toBeInTheDocument();
      await userEvent.click(await screen.findByRole("button", { name: "Esegui OCR adesso" }));
    } finally {
      window.removeEventListener("quiva-menu", listener);
    }
    expect(seen).toEqual(["ocr"]);
  });
});
