import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../../state/appStore";
import { KEYS } from "../../state/preferences";
import { useAnnotationStore } from "../annotations/annotationStore";
import { createAnnotation, DEFAULT_TOOL_PREFERENCES } from "../annotations/model";
import { AppRoot } from "./AppRoot";
import { resetStoreWithTabs } from "../../test/testStore";

beforeEach(() => {
  window.matchMedia = ((query: string) => ({ matches: false, media: query })) as unknown as typeof window.matchMedia;
});

describe("AppRoot", () => {
  it("asks for the signed-in user before any other start-up work, and hands sign-in callbacks on", async () => {
    const bridge = await resetStoreWithTabs([]);
    bridge.calls.length = 0;
    bridge.handle("restore_auth", () => ({
      id: "u1",
      email: "mario@example.it",
      first_name: "",
      last_name: "",
      tenant: "t9",
    }));
    bridge.handle("handle_callback", () => ({ access_token: "a", refresh_token: "", expires_in: 0 }));
    render(<AppRoot />);
    // Only the title bar's own question about the window may come first (a child's effect).
    const startUp = bridge.calls.map((c) => c.cmd).filter((cmd) => !cmd.startsWith("plugin:window|"));
    expect(startUp[0]).toBe("restore_auth");
    expect(startUp).toContain("take_pending_file");
    expect(await screen.findAllByRole("button", { name: "Esci" })).toHaveLength(2); // title bar and home screen
    act(() => bridge.emit("deep-link", "quiva://auth/callback?code=K&state=S"));
    await waitFor(() =>
      expect(bridge.callsOf("handle_callback")).toEqual([{ url: "quiva://auth/callback?code=K&state=S" }]),
    );
  });

  it("pages and zooms with the document keys, and leaves them to text fields", async () => {
    await resetStoreWithTabs(["/docs/three.pdf"]);
    render(<AppRoot />);
    await userEvent.keyboard("{ArrowRight}");
    expect(useAppStore.getState().currentPage).toBe(1);
    await userEvent.keyboard("{End}");
    expect(useAppStore.getState().currentPage).toBe(2);
    await userEvent.keyboard("{ArrowRight}");
    expect(useAppStore.getState().currentPage).toBe(2);
    await userEvent.keyboard("{Control>}={/Control}");
    expect(useAppStore.getState().zoom).toBe(1.25);

    const field = document.createElement("input");
    document.body.append(field);
    field.focus();
    await userEvent.keyboard("{Home}");
    expect(useAppStore.getState().currentPage).toBe(2);
    field.remove();
  });

  it("closes the file with Escape, unless the key closes a dialog or a field first", async () => {
    const bridge = await resetStoreWithTabs(["/docs/a.pdf", "/docs/b.pdf"]);
    bridge.handle("render_page", () => new Promise(() => {}));
    render(<AppRoot />);
    // Escape in the toolbar's page field closes the field only.
    await userEvent.click(screen.getByRole("button", { name: "Numero pagina" }));
    expect(screen.getByRole("spinbutton", { name: "Numero pagina" })).toHaveFocus();
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("spinbutton")).toBeNull();
    expect(useAppStore.getState().openTabs).toHaveLength(2);
    // Escape in the shortcuts dialog closes the dialog only.
    act(() => void window.dispatchEvent(new Event("quiva-open-shortcuts")));
    await screen.findByRole("dialog");
    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(useAppStore.getState().openTabs).toHaveLength(2);
    // Otherwise it closes the current document, as the close button says.
    await userEvent.keyboard("{Escape}");
    expect(useAppStore.getState().openTabs.map((t) => t.path)).toEqual(["/docs/a.pdf"]);
    expect(screen.getByRole("button", { name: "Chiudi file (Esc)" })).toBeInTheDocument();
  });

  it("leaves Ctrl+O to a text field, and opens the file dialog elsewhere", async () => {
    const bridge = await resetStoreWithTabs([]);
    bridge.handle("plugin:dialog|open", () => null);
    render(<AppRoot />);
    const field = document.createElement("input");
    document.body.append(field);
    field.focus();
    await userEvent.keyboard("{Control>}o{/Control}");
    expect(bridge.callsOf("plugin:dialog|open")).toHaveLength(0);
    field.remove();
    await userEvent.keyboard("{Control>}o{/Control}");
    expect(bridge.callsOf("plugin:dialog|open")).toHaveLength(1);
  });

  it.each([
    { name: "Ctrl+/", open: "{Control>}/{/Control}" },
    { name: "F1", open: "{F1}" },
    { name: "the Help menu's event", open: null },
  ])("opens the shortcuts dialog with $name and closes it with Escape", async ({ open }) => {
    await resetStoreWithTabs([]);
    render(<AppRoot />);
    if (open) await userEvent.keyboard(open);
    else act(() => void window.dispatchEvent(new Event("quiva-open-shortcuts")));
    const dialog = await screen.findByRole("dialog");
    expect(dialog).toHaveTextContent("Scorciatoie da tastiera");
    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    // Ctrl+/ and F1 also close it again.
    for (const key of ["{Control>}/{/Control}", "{F1}"]) {
      act(() => void window.dispatchEvent(new Event("quiva-open-shortcuts")));
      await screen.findByRole("dialog");
      await userEvent.keyboard(key);
      await waitFor(() => expect(screen.queryByRole("dialog"), key).toBeNull());
    }
  });

  it.each([
    { refusal: "Password required or incorrect", text: "Questo PDF richiede una password per essere aperto." },
    { refusal: "Format error: not a PDF or corrupted", text: "Non è stato possibile elaborare il PDF." },
  ])("a file the engine refuses shows why in its tab's main area: $text", async ({ refusal, text }) => {
    const bridge = await resetStoreWithTabs([]);
    bridge.handle("open_pdf", () => ({ page_count: 0, file_size: 100 }));
    bridge.handle("get_bookmarks", () => {
      throw { kind: "pdf", code: "pdf", message: refusal };
    });
    await useAppStore.getState().openFileFromPath("/docs/refused.pdf");
    render(<AppRoot />);
    const main = screen.getByRole("main");
    expect(within(main).getByRole("alert")).toHaveTextContent(text);
    expect(within(main).getByRole("alert")).toHaveTextContent("refused.pdf");
    expect(within(main).queryByRole("img")).toBeNull();
    expect(bridge.callsOf("render_page")).toEqual([]);
    // No page to count from 1.
    expect(screen.getByRole("button", { name: "Numero pagina" })).toHaveTextContent(/^0$/);
    expect(screen.getByRole("button", { name: "Numero pagina" })).toBeDisabled();
    expect(screen.getByRole("contentinfo")).toHaveTextContent("Pagina 0 / 0");
  });

  describe("text-edit mode holds back the annotation delete, undo and redo keys", () => {
    const HINT = "In modalità modifica testo le scorciatoie di annullamento ed eliminazione sono disattivate.";
    const box = { x: 0.1, y: 0.2, width: 0.3, height: 0.1 };
    const ids = () => Object.keys(useAnnotationStore.getState().annotations).sort();
    afterEach(() => useAnnotationStore.setState(useAnnotationStore.getInitialState(), true));

    const setUp = async () => {
      const bridge = await resetStoreWithTabs(["/docs/a.pdf"]);
      bridge.handle("render_page", () => new Promise(() => {}));
      bridge.handle("get_text_blocks", () => new Promise(() => {}));
      useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
      const annotations = useAnnotationStore.getState();
      annotations.setActiveFile("/docs/a.pdf");
      for (const pageIndex of [0, 1]) {
        annotations.addAnnotation(createAnnotation("rectangle", { pageIndex, box }, DEFAULT_TOOL_PREFERENCES));
      }
      annotations.selectAnnotation(ids()[0]!);
      // One undone change, so that a redo would have something to do.
      annotations.addAnnotation(createAnnotation("rectangle", { pageIndex: 2, box }, DEFAULT_TOOL_PREFERENCES));
      annotations.undo();
      annotations.selectAnnotation(ids()[0]!);
      useAppStore.getState().toggleTextEditMode();
    };

    it.each([
      { name: "Delete", keys: "{Delete}" },
      { name: "Backspace", keys: "{Backspace}" },
      { name: "Ctrl+Z", keys: "{Control>}z{/Control}" },
      { name: "Ctrl+Y", keys: "{Control>}y{/Control}" },
      { name: "Ctrl+Shift+Z", keys: "{Control>}{Shift>}z{/Shift}{/Control}" },
    ])("$name shows the hint and leaves the annotations alone", async ({ keys }) => {
      await setUp();
      const before = ids();
      render(<AppRoot />);
      expect(screen.queryByText(HINT)).toBeNull();
      await userEvent.keyboard(keys);
      expect(screen.getByText(HINT).closest('[role="status"]')).not.toBeNull();
      expect(ids()).toEqual(before);
    });

    it("copy still works, and a key in a text field is the field's, without the hint", async () => {
      await setUp();
      render(<AppRoot />);
      await userEvent.keyboard("{Control>}c{/Control}");
      expect(useAnnotationStore.getState().clipboard?.id).toBe(ids()[0]);
      const field = document.createElement("input");
      document.body.append(field);
      field.focus();
      await userEvent.keyboard("{Backspace}{Control>}z{/Control}");
      field.remove();
      expect(screen.queryByText(HINT)).toBeNull();
    });

    it("the hint hides itself 3.5 seconds after the last press", async () => {
      await setUp();
      vi.useFakeTimers();
      try {
        render(<AppRoot />);
        fireEvent.keyDown(document.body, { key: "Delete", code: "Delete" });
        expect(screen.getByText(HINT)).toBeInTheDocument();
        act(() => void vi.advanceTimersByTime(3000));
        // A second press while it shows gives it its full time again.
        fireEvent.keyDown(document.body, { key: "z", code: "KeyZ", ctrlKey: true });
        act(() => void vi.advanceTimersByTime(3000));
        expect(screen.getByText(HINT)).toBeInTheDocument();
        act(() => void vi.advanceTimersByTime(600));
        expect(screen.queryByText(HINT)).toBeNull();
      } finally {
        vi.useRealTimers();
      }
    });

    it("out of text-edit mode the same keys edit and show no hint", async () => {
      await setUp();
      useAppStore.getState().toggleTextEditMode();
      const [first, second] = ids();
      render(<AppRoot />);
      await userEvent.keyboard("{Delete}");
      expect(ids()).toEqual([second]);
      await userEvent.keyboard("{Control>}z{/Control}");
      expect(ids()).toEqual([first, second]);
      expect(screen.queryByText(HINT)).toBeNull();
    });
  });

  it("shows the store's error as a notice that can be dismissed, as text", async () => {
    await resetStoreWithTabs([]);
    render(<AppRoot />);
    act(() => useAppStore.getState().setError("<b>bad</b> file"));
    const notice = screen.getByRole("status");
    expect(notice).toHaveTextContent("Errore");
    expect(within(notice).getByText("<b>bad</b> file")).toBeInTheDocument();
    expect(notice.querySelector("b")).toBeNull();
    await userEvent.click(within(notice).getByRole("button", { name: "Chiudi" }));
    expect(screen.queryByRole("status")).toBeNull();
    expect(useAppStore.getState().error).toBeNull();
  });

  it("keeps the clean-exit marker false while running and true after teardown", async () => {
    await resetStoreWithTabs([]);
    const { unmount } = render(<AppRoot />);
    expect(localStorage.getItem(KEYS.lastExitClean)).toBe("false");
    window.dispatchEvent(new Event("pagehide"));
    expect(localStorage.getItem(KEYS.lastExitClean)).toBe("true");
    localStorage.setItem(KEYS.lastExitClean, "false");
    unmount();
    expect(localStorage.getItem(KEYS.lastExitClean)).toBe("true");
  });

  it("opens only the first dropped PDF that has a native path, and never lets the drop navigate", async () => {
    await resetStoreWithTabs([]);
    const open = vi.spyOn(useAppStore.getState(), "openFileFromPath");
    render(<AppRoot />);
    const file = (name: string, path?: string) => Object.assign(new File(["x"], name), path ? { path } : {});
    const drop = (files: File[]) => {
      const event = new Event("drop", { bubbles: true, cancelable: true });
      Object.defineProperty(event, "dataTransfer", { value: { files } });
      window.dispatchEvent(event);
      return event;
    };
    expect(drop([file("notes.txt", "/d/notes.txt")]).defaultPrevented).toBe(true);
    expect(open).not.toHaveBeenCalled();
    drop([
      file("notes.txt", "/d/notes.txt"),
      file("no-path.pdf"),
      file("SCAN.PDF", "/d/SCAN.PDF"),
      file("b.pdf", "/d/b.pdf"),
    ]);
    expect(open.mock.calls).toEqual([["/d/SCAN.PDF"]]);
    const over = new Event("dragover", { cancelable: true });
    fireEvent(window, over);
    expect(over.defaultPrevented).toBe(true);
  });
});
