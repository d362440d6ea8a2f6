import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { useAppStore } from "../../state/appStore";
import { t } from "../../i18n";
import { buildMenus } from "./menus";
import { SHORTCUT_GROUPS } from "./ShortcutsDialog";
import { MenuBar } from "./MenuBar";
import { resetStoreWithTabs } from "../../test/testStore";

const item = (menuId: string, id: string) => {
  const entry = buildMenus(useAppStore)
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

  it("lists only the built features, in order", () => {
    expect(buildMenus(useAppStore).map((m) => [m.id, m.entries.map((e) => (e.kind === "item" ? e.id : "-"))])).toEqual([
      ["file", ["open", "-", "settings", "properties", "-", "close_file"]],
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
        ],
      ],
      [
        "tools",
        [
          "tool_merge",
          "tool_split",
          "tool_compress",
          "tool_extract",
          "-",
          "tool_rotateAll",
          "tool_password",
          "-",
          "tool_export",
          "-",
          "tool_x509Sign",
          "tool_verifySignature",
        ],
      ],
      ["help", ["shortcuts"]],
    ]);
  });

  it.each([
    { name: "no document", paths: [], disabled: ["Chiudi file"], enabled: ["Apri"] },
    { name: "a document", paths: ["/d/a.pdf"], disabled: [], enabled: ["Apri", "Chiudi file"] },
  ])("File menu with $name", async ({ paths, disabled, enabled }) => {
    await resetStoreWithTabs(paths);
    render(<MenuBar />);
    await userEvent.click(screen.getByRole("menuitem", { name: "File" }));
    for (const label of disabled)
      expect(screen.getByRole("menuitem", { name: label })).toHaveAttribute("data-disabled");
    for (const label of enabled)
      expect(screen.getByRole("menuitem", { name: new RegExp(`^${label}`) })).not.toHaveAttribute("data-disabled");
    expect(screen.queryByRole("menuitem", { name: /Salva/ })).toBeNull();
  });

  it("Close file closes the current document", async () => {
    await resetStoreWithTabs(["/d/a.pdf", "/d/b.pdf"]);
    render(<MenuBar />);
    await userEvent.click(screen.getByRole("menuitem", { name: "File" }));
    await userEvent.click(screen.getByRole("menuitem", { name: "Chiudi file" }));
    expect(useAppStore.getState().openTabs.map((t) => t.name)).toEqual(["a.pdf"]);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("shows every shortcut the same way in the menus, the toolbar's labels and the shortcuts dialog", () => {
    const shown = new Map<string, string>();
    const agree = (label: string, keys: string, where: string) => {
      expect(shown.get(label) ?? keys, `${label} in ${where}`).toBe(keys);
      shown.set(label, keys);
    };
    for (const menu of buildMenus(useAppStore)) {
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
