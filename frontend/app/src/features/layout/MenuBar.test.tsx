import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "../../state/appStore";
import { t } from "../../i18n";
import { buildMenus, type MenuEntry } from "./menus";
import { SHORTCUT_GROUPS } from "./ShortcutsDialog";
import { MenuBar } from "./MenuBar";
import { resetStoreWithTabs } from "../../test/testStore";
import { installFakeBridge } from "../../bridge/fakeBridge";
import { useAnnotationStore } from "../annotations/annotationStore";
import { createAnnotation, DEFAULT_TOOL_PREFERENCES } from "../annotations/model";
import { useShapeStore } from "../annotations/shapes";

const item = (menuId: string, id: string) => {
  const entry = buildMenus()
    .find((m) => m.id === menuId)!
    .entries.find((e) => e.kind === "item" && e.id === id);
  if (!entry || entry.kind !== "item") throw new Error(`${menuId}/${id} missing`);
  return entry;
};

describe("menus", () => {
  it.each([
    { id: "zoom_in", from: 2.9, to: 3 },
    { id: "zoom_in", from: 3, to: 3 },
    { id: "zoom_out", from: 0.4, to: 0.25 },
    // With no viewer to measure, fitting the page falls back to 100 %.
    { id: "fit_page", from: 2.5, to: 1 },
  ])("View > $id from $from gives $to", async ({ id, from, to }) => {
    await resetStoreWithTabs(["/d/a.pdf"]);
    act(() => useAppStore.getState().setZoom(from));
    item("view", id).run();
    await waitFor(() => expect(useAppStore.getState().zoom).toBe(to));
  });

  it.each([
    { id: "continuous_scroll", field: "viewMode", to: "scroll" },
    { id: "single_page", field: "viewMode", to: "single" },
    { id: "lock_viewport", field: "viewportLocked", to: true },
  ] as const)("View > $id sets $field to $to", async ({ id, field, to }) => {
    await resetStoreWithTabs(["/d/a.pdf"]);
    act(() => useAppStore.getState().setViewMode(to === "single" ? "scroll" : "single"));
    item("view", id).run();
    expect(useAppStore.getState()[field]).toBe(to);
  });

  it("View > lock toggles the lock back off", async () => {
    await resetStoreWithTabs(["/d/a.pdf"]);
    item("view", "lock_viewport").run();
    item("view", "lock_viewport").run();
    expect(useAppStore.getState().viewportLocked).toBe(false);
  });

  it.each([
    ["no document", null, { currentView: "ai" }],
    ["a document", "/d/a.pdf", { currentView: "editor", aiDockOpen: true }],
  ] as const)("the assistant panel entry with %s", (_name, file, after) => {
    useAppStore.setState({ currentFile: file, currentView: "settings", aiDockOpen: false });
    item("view", "ai").run();
    expect(useAppStore.getState()).toMatchObject(after);
    useAppStore.setState({ currentView: "editor" });
    item("view", "ai_fullscreen").run();
    expect(useAppStore.getState().currentView).toBe("ai");
  });

  it("lists only the built features, in order", () => {
    const ids = (entries: MenuEntry[]): unknown[] =>
      entries.map((e) => (e.kind === "item" ? e.id : e.kind === "submenu" ? { [e.id]: ids(e.entries) } : "-"));
    const shapes = [
      "shape_rectangle",
      "shape_ellipse",
      "shape_triangle",
      "shape_diamond",
      "-",
      "shape_pentagon",
      "shape_hexagon",
      "shape_star",
      "shape_arrow-block",
      "shape_cross",
      "-",
      "shape_draw_custom",
    ];
    expect(buildMenus().map((m) => [m.id, ids(m.entries)])).toEqual([
      [
        "file",
        ["open", "save", "save_as", "-", "print", "properties", "-", "settings", "-", "account", "-", "close_file"],
      ],
      ["edit", ["undo", "redo", "-", "copy", "cut", "paste", "delete", "-", "text_edit"]],
      [
        "view",
        [
          "zoom_in",
          "zoom_out",
          "fit_page",
          "-",
          "single_page",
          "continuous_scroll",
          "-",
          "sidebar_left",
          "sidebar_right",
          "-",
          "lock_viewport",
          "search",
          "-",
          "ai",
          "ai_fullscreen",
        ],
      ],
      [
        "tools",
        [
          "text_edit",
          "-",
          "merge",
          "split",
          "compress",
          "extract",
          "-",
          "rotateAll",
          "watermark",
          "password",
          "-",
          "export",
          "convertDocx",
          "imagesToPdf",
          "-",
          "ocr",
          "compare",
          "redact",
          "batch",
          "-",
          "signature",
          "x509Sign",
          "verifySignature",
        ],
      ],
      [
        "annotations",
        [
          "tool_select",
          "-",
          "tool_highlight",
          "tool_underline",
          "tool_strikethrough",
          "-",
          { shapes },
          "tool_arrow",
          "tool_line",
          "tool_text",
          "tool_freehand",
          "-",
          "annotation_signature",
          "tool_sticky-note",
          "tool_redact",
        ],
      ],
      ["help", ["shortcuts"]],
    ]);
  });

  it.each([
    { name: "no document", paths: [], disabled: ["Salva", "Salva con nome", "Chiudi file"], enabled: ["Apri"] },
    {
      name: "a document",
      paths: ["/d/a.pdf"],
      disabled: [],
      enabled: ["Apri", "Salva", "Salva con nome", "Chiudi file"],
    },
  ])("File menu with $name", async ({ paths, disabled, enabled }) => {
    await resetStoreWithTabs(paths);
    render(<MenuBar />);
    await userEvent.click(screen.getByRole("menuitem", { name: "File" }));
    // The label, then its shortcut text when it has one.
    const named = (label: string) => screen.getByRole("menuitem", { name: new RegExp(`^${label}\\s*(Ctrl|$)`) });
    for (const label of disabled) expect(named(label)).toHaveAttribute("data-disabled");
    for (const label of enabled) expect(named(label)).not.toHaveAttribute("data-disabled");
  });

  it("Close file closes the current document", async () => {
    await resetStoreWithTabs(["/d/a.pdf", "/d/b.pdf"]);
    render(<MenuBar />);
    await userEvent.click(screen.getByRole("menuitem", { name: "File" }));
    await userEvent.click(screen.getByRole("menuitem", { name: "Chiudi file" }));
    expect(useAppStore.getState().openTabs.map((t) => t.name)).toEqual(["a.pdf"]);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it.each([
    { name: "no document", paths: [], disabled: true },
    { name: "a document", paths: ["/d/a.pdf"], disabled: false },
  ])("Edit menu with $name: every entry with its shortcut text", async ({ paths, disabled }) => {
    await resetStoreWithTabs(paths);
    render(<MenuBar />);
    await userEvent.click(screen.getByRole("menuitem", { name: "Modifica" }));
    const shown = within(screen.getByRole("menu"))
      .getAllByRole("menuitem")
      .map((e) => [e.textContent, e.hasAttribute("data-disabled")]);
    expect(shown).toEqual(
      [
        "AnnullaCtrl+Z",
        "RipetiCtrl+Y",
        "CopiaCtrl+C",
        "TagliaCtrl+X",
        "IncollaCtrl+V",
        "EliminaCanc",
        "Modifica testo PDF",
      ].map((text) => [text, disabled]),
    );
  });

  describe("Edit menu acts on the annotation store", () => {
    const A = "/d/a.pdf";
    const box = { x: 0.1, y: 0.2, width: 0.3, height: 0.1 };
    let id: string;
    const records = () => Object.values(useAnnotationStore.getState().annotations);

    beforeEach(async () => {
      await resetStoreWithTabs([A], 5);
      useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
      useAnnotationStore.getState().setActiveFile(A);
      const record = createAnnotation("rectangle", { pageIndex: 0, box }, DEFAULT_TOOL_PREFERENCES);
      id = record.id;
      useAnnotationStore.getState().addAnnotation(record);
      useAnnotationStore.getState().selectAnnotation(id);
      act(() => useAppStore.getState().setCurrentPage(3));
    });

    it("Delete removes the selection; Undo brings it back; Redo removes it again", () => {
      item("edit", "delete").run();
      expect(records()).toEqual([]);
      item("edit", "undo").run();
      expect(records().map((r) => r.id)).toEqual([id]);
      item("edit", "redo").run();
      expect(records()).toEqual([]);
    });

    it("Copy then Paste puts a copy on the current page, offset from the original", () => {
      item("edit", "copy").run();
      expect(records()).toHaveLength(1);
      item("edit", "paste").run();
      const copy = records().find((r) => r.id !== id)!;
      expect(copy.pageIndex).toBe(3);
      expect(copy.x).toBeCloseTo(box.x + 0.02);
      expect(copy.y).toBeCloseTo(box.y + 0.02);
    });

    it("Cut takes the selection away; Paste brings it onto the current page", () => {
      item("edit", "cut").run();
      expect(records()).toEqual([]);
      item("edit", "paste").run();
      expect(records().map((r) => r.pageIndex)).toEqual([3]);
    });

    it("a choice in the open menu runs the entry and closes the menu", async () => {
      render(<MenuBar />);
      await userEvent.click(screen.getByRole("menuitem", { name: "Modifica" }));
      await userEvent.click(screen.getByRole("menuitem", { name: /^Elimina/ }));
      expect(records()).toEqual([]);
      expect(screen.queryByRole("menu")).toBeNull();
    });
  });

  describe("Annotations menu", () => {
    beforeEach(() => {
      useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
      useShapeStore.setState({ activeShapeId: "rectangle" });
    });
    const openMenu = async () => {
      render(<MenuBar />);
      await userEvent.click(screen.getByRole("menuitem", { name: "Annotazioni" }));
      return screen.getByRole("menu");
    };
    const entries = (menu: HTMLElement) =>
      within(menu)
        .getAllByRole("menuitem")
        .map((e) => [e.textContent, e.hasAttribute("data-disabled")]);

    it("with no document every entry, the shapes submenu included, is disabled", async () => {
      await resetStoreWithTabs([]);
      const shown = entries(await openMenu());
      expect(shown).toHaveLength(12);
      expect(shown.filter(([, disabled]) => !disabled)).toEqual([]);
    });

    it("with a document only the Arrow entry is disabled", async () => {
      await resetStoreWithTabs(["/d/a.pdf"]);
      expect(entries(await openMenu())).toEqual(
        [
          "Seleziona",
          "Evidenzia",
          "Sottolinea",
          "Barrato",
          "Forme",
          "Freccia",
          "Linea",
          "Testo",
          "Disegno libero",
          "Firma",
          "Nota adesiva",
          "Oscuramento",
        ].map((label) => [label, label === "Freccia"]),
      );
    });

    it.each([
      { id: "tool_select", tool: "select" },
      { id: "tool_highlight", tool: "highlight" },
      { id: "tool_underline", tool: "underline" },
      { id: "tool_strikethrough", tool: "strikethrough" },
      { id: "tool_line", tool: "line" },
      { id: "tool_text", tool: "text" },
      { id: "tool_freehand", tool: "freehand" },
      { id: "tool_sticky-note", tool: "sticky-note" },
      { id: "tool_redact", tool: "redact" },
    ])("$id chooses the tool $tool", async ({ id, tool }) => {
      await resetStoreWithTabs(["/d/a.pdf"]);
      useAnnotationStore.getState().setActiveTool(tool === "select" ? "line" : "select");
      item("annotations", id).run();
      expect(useAnnotationStore.getState().activeTool).toBe(tool);
    });

    it("Signature sends the signature command and leaves the tool alone", async () => {
      await resetStoreWithTabs(["/d/a.pdf"]);
      const sent: unknown[] = [];
      const onMenu = (e: Event) => sent.push((e as CustomEvent).detail);
      window.addEventListener("quiva-menu", onMenu);
      item("annotations", "annotation_signature").run();
      window.removeEventListener("quiva-menu", onMenu);
      expect(sent).toEqual(["signature"]);
      expect(useAnnotationStore.getState().activeTool).toBe("select");
    });

    it("the shapes submenu opens to the side; a shape makes itself and its tool active and closes the menus", async () => {
      await resetStoreWithTabs(["/d/a.pdf"]);
      const menu = await openMenu();
      const trigger = within(menu).getByRole("menuitem", { name: "Forme" });
      expect(trigger).toHaveAttribute("aria-haspopup", "menu");
      await userEvent.click(trigger);
      const sub = await screen.findByRole("menu", { name: "Forme" });
      expect(entries(sub)).toEqual([
        ["Rettangolo", false],
        ["Ellisse", false],
        ["Triangolo", false],
        ["Rombo", false],
        ["Pentagono", true],
        ["Esagono", true],
        ["Stella", true],
        ["Freccia piena", true],
        ["Croce", true],
        ["Disegna forma personalizzata", true],
      ]);
      await userEvent.click(within(sub).getByRole("menuitem", { name: "Triangolo" }));
      expect(useShapeStore.getState().activeShapeId).toBe("triangle");
      expect(useAnnotationStore.getState().activeTool).toBe("triangle");
      expect(screen.queryByRole("menu")).toBeNull();
    });

    it("a disabled shape chooses nothing, even when its entry is run", async () => {
      await resetStoreWithTabs(["/d/a.pdf"]);
      const menu = await openMenu();
      await userEvent.click(within(menu).getByRole("menuitem", { name: "Forme" }));
      const sub = await screen.findByRole("menu", { name: "Forme" });
      await userEvent.click(within(sub).getByRole("menuitem", { name: "Stella" }));
      const shapes = (buildMenus().find((m) => m.id === "annotations")!.entries as MenuEntry[]).find(
        (e) => e.kind === "submenu",
      );
      if (shapes?.kind !== "submenu") throw new Error("no shapes submenu");
      for (const e of shapes.entries) if (e.kind === "item" && e.alwaysDisabled) e.run();
      expect(useShapeStore.getState().activeShapeId).toBe("rectangle");
      expect(useAnnotationStore.getState().activeTool).toBe("select");
    });

    it("the keyboard reaches the submenu: ArrowRight opens it, Enter chooses", async () => {
      await resetStoreWithTabs(["/d/a.pdf"]);
      render(<MenuBar />);
      screen.getByRole("menuitem", { name: "Annotazioni" }).focus();
      await userEvent.keyboard("{ArrowDown}");
      const menu = await screen.findByRole("menu");
      // Select, Highlight, Underline, Strikethrough, then Shapes.
      await userEvent.keyboard("{ArrowDown}{ArrowDown}{ArrowDown}{ArrowDown}");
      expect(within(menu).getByRole("menuitem", { name: "Forme" })).toHaveFocus();
      await userEvent.keyboard("{ArrowRight}");
      const sub = await screen.findByRole("menu", { name: "Forme" });
      await waitFor(() => expect(within(sub).getByRole("menuitem", { name: "Rettangolo" })).toHaveFocus());
      await userEvent.keyboard("{ArrowDown}{Enter}");
      expect(useShapeStore.getState().activeShapeId).toBe("ellipse");
      expect(useAnnotationStore.getState().activeTool).toBe("ellipse");
    });
  });

  it("Tools > Redaction sends the redact command", async () => {
    await resetStoreWithTabs(["/d/a.pdf"]);
    const sent: unknown[] = [];
    const onMenu = (e: Event) => sent.push((e as CustomEvent).detail);
    window.addEventListener("quiva-menu", onMenu);
    render(<MenuBar />);
    await userEvent.click(screen.getByRole("menuitem", { name: "Strumenti" }));
    await userEvent.click(screen.getByRole("menuitem", { name: "Oscuramento" }));
    window.removeEventListener("quiva-menu", onMenu);
    expect(sent).toEqual(["redact"]);
  });

  it("shows every shortcut the same way in the menus, the toolbar's labels and the shortcuts dialog", () => {
    const shown = new Map<string, string>();
    const agree = (label: string, keys: string, where: string) => {
      expect(shown.get(label) ?? keys, `${label} in ${where}`).toBe(keys);
      shown.set(label, keys);
    };
    for (const menu of buildMenus()) {
      for (const entry of menu.entries) {
        if (entry.kind === "item" && entry.shortcut) agree(entry.label, entry.shortcut, "the menu");
      }
    }
    for (const group of SHORTCUT_GROUPS) {
      for (const entry of group.items) agree(entry.label, entry.keys.join("+"), "the shortcuts dialog");
    }
    // Labels that name their key in parentheses, like the toolbar's.
    for (const [label, keys] of shown) {
      const named = /\(([^()]+)\)$/.exec(t(label))?.[1];
      if (named) expect(named, label).toBe(keys);
    }
    expect(shown.get("toolbar.zoom_in")).toBe("Ctrl++");
  });
});

describe("the File menu's account entry", () => {
  it("follows the state and signs in or out", async () => {
    const bridge = installFakeBridge({ start_login: () => null, logout: () => null });
    useAppStore.setState(useAppStore.getInitialState(), true);
    const user = userEvent.setup();
    render(<MenuBar />);
    await user.click(screen.getByRole("menuitem", { name: t("menu.file") }));
    expect(screen.getByRole("menuitem", { name: t("ai.login_button") })).toBeInTheDocument();
    await user.keyboard("{Escape}");

    const entry = buildMenus()
      .find((m) => m.id === "file")!
      .entries.find((e) => e.kind === "item" && e.id === "account");
    if (entry?.kind !== "item") throw new Error("no account entry");
    entry.run();
    await waitFor(() => expect(bridge.callsOf("start_login")).toHaveLength(1));

    act(() => useAppStore.getState().setUser({ id: "u1", email: "mario@example.it", tenant: "t9" }));
    await user.click(screen.getByRole("menuitem", { name: t("menu.file") }));
    await user.click(screen.getByRole("menuitem", { name: t("auth.sign_out") }));
    await waitFor(() => expect(bridge.callsOf("logout")).toHaveLength(1));
    expect(useAppStore.getState().user).toBeNull();
  });
});
