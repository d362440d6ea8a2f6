import { describe, expect, it } from "vitest";
import { clampPage, createAppStore, fileName, type DocumentInfo } from "./appStore";
import { installFakeBridge } from "../bridge/fakeBridge";
import { KEYS } from "./preferences";

const info = (pages: number): DocumentInfo => ({ page_count: pages, file_size: 2048 });

/** A bridge whose open_pdf answers only when the test resolves that path's request. */
function deferredOpens() {
  const pending = new Map<string, { resolve: (v: DocumentInfo) => void; reject: (e: unknown) => void }>();
  const bridge = installFakeBridge({
    open_pdf: (args) =>
      new Promise<DocumentInfo>((resolve, reject) => pending.set(String(args.path), { resolve, reject })),
  });
  const answer = async (path: string, value: DocumentInfo) => {
    pending.get(path)!.resolve(value);
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
  };
  const fail = async (path: string, error: unknown) => {
    pending.get(path)!.reject(error);
    await new Promise((r) => setTimeout(r, 0));
  };
  return { bridge, answer, fail };
}

async function storeWithTabs(paths: string[], pages = 3) {
  installFakeBridge({ open_pdf: () => info(pages) });
  const store = createAppStore();
  for (const p of paths) await store.getState().openFileFromPath(p);
  return store;
}

describe("opening documents", () => {
  it("a new tab takes the default zoom, page 0 and version 1", async () => {
    localStorage.setItem(KEYS.defaultZoom, "150");
    const store = await storeWithTabs(["C:\\docs\\a.pdf"]);
    const s = store.getState();
    expect(s.openTabs).toEqual([
      { path: "C:\\docs\\a.pdf", name: "a.pdf", pdfInfo: info(3), currentPage: 0, zoom: 1.5, fileVersion: 1 },
    ]);
    expect(s).toMatchObject({
      activeTabIndex: 0,
      currentFile: "C:\\docs\\a.pdf",
      zoom: 1.5,
      fileVersion: 1,
      loading: false,
    });
  });

  it("reopening an open path refreshes that tab instead of adding one", async () => {
    const store = await storeWithTabs(["/d/a.pdf", "/d/b.pdf"], 10);
    store.getState().setActiveTab(0);
    store.getState().setCurrentPage(8);
    store.getState().setZoom(2);
    store.getState().setActiveTab(1);
    installFakeBridge({ open_pdf: () => info(4) });
    await store.getState().openFileFromPath("/d/a.pdf");
    const s = store.getState();
    expect(s.openTabs).toHaveLength(2);
    expect(s.openTabs[0]).toMatchObject({ pdfInfo: info(4), currentPage: 3, zoom: 2, fileVersion: 2 });
    expect(s).toMatchObject({ activeTabIndex: 0, currentPage: 3, zoom: 2, fileVersion: 2 });
  });

  it("keeps the recent list newest first, unique and cut to the limit", async () => {
    const paths = Array.from({ length: 10 }, (_, i) => `/d/${i}.pdf`);
    const store = await storeWithTabs(paths);
    await store.getState().openFileFromPath("/d/new.pdf");
    let recent = store.getState().recentFiles.map((r) => r.path);
    expect(recent).toHaveLength(10);
    expect(recent[0]).toBe("/d/new.pdf");
    expect(recent).not.toContain("/d/0.pdf");
    await store.getState().openFileFromPath("/d/5.pdf");
    recent = store.getState().recentFiles.map((r) => r.path);
    expect(recent[0]).toBe("/d/5.pdf");
    expect(recent.filter((p) => p === "/d/5.pdf")).toHaveLength(1);
  });

  it("a failed open shows the error text and leaves tabs and recent files alone", async () => {
    const store = await storeWithTabs(["/d/a.pdf"]);
    installFakeBridge({
      open_pdf: () => {
        throw { kind: "file_not_found", code: "file_not_found", message: "/d/gone.pdf" };
      },
    });
    await store.getState().openFileFromPath("/d/gone.pdf");
    const s = store.getState();
    expect(s.error).toBe("Il file non esiste più in quel percorso.");
    expect(s.openTabs.map((t) => t.path)).toEqual(["/d/a.pdf"]);
    expect(s.recentFiles.map((r) => r.path)).toEqual(["/d/a.pdf"]);
    expect(s).toMatchObject({ currentFile: "/d/a.pdf", loading: false });
  });

  // The summary answers every file; with no pages, the engine's refusal of the outline tells why.
  it.each([
    {
      name: "a locked file",
      refusal: { kind: "pdf", code: "pdf", message: "Password required or incorrect" },
      reason: "password_required",
    },
    {
      name: "a damaged file",
      refusal: { kind: "pdf", code: "pdf", message: "Format error: not a PDF or corrupted" },
      reason: "pdf",
    },
    {
      name: "a missing engine",
      refusal: { kind: "pdf", code: "pdfium_unavailable", message: "PDFium non disponibile" },
      reason: "pdfium_unavailable",
    },
    { name: "a PDF without pages", refusal: null, reason: "document_empty" },
  ])("$name opens as a tab that says why, and stays out of the recent files", async ({ refusal, reason }) => {
    const store = await storeWithTabs(["/d/a.pdf"]);
    const bridge = installFakeBridge({
      open_pdf: () => info(0),
      get_bookmarks: () => {
        if (refusal) throw refusal;
        return [];
      },
    });
    await store.getState().openFileFromPath("/d/locked.pdf");
    const s = store.getState();
    expect(bridge.callsOf("get_bookmarks")).toEqual([{ path: "/d/locked.pdf" }]);
    expect(s.openTabs[1]).toMatchObject({ path: "/d/locked.pdf", unreadable: reason });
    expect(s).toMatchObject({ activeTabIndex: 1, currentFile: "/d/locked.pdf", error: null, loading: false });
    expect(s.recentFiles.map((r) => r.path)).toEqual(["/d/a.pdf"]);
  });

  it("a readable document asks nothing more, and a tab that becomes readable loses its reason", async () => {
    const bridge = installFakeBridge({
      open_pdf: () => info(0),
      get_bookmarks: () => {
        throw { kind: "pdf", code: "pdf", message: "Password required or incorrect" };
      },
    });
    const store = createAppStore();
    await store.getState().openFileFromPath("/d/x.pdf");
    expect(store.getState().openTabs[0]!.unreadable).toBe("password_required");
    bridge.handle("open_pdf", () => info(2));
    await store.getState().openFileFromPath("/d/x.pdf");
    expect(bridge.callsOf("get_bookmarks")).toHaveLength(1);
    expect(store.getState().openTabs[0]).not.toHaveProperty("unreadable");
    expect(store.getState().recentFiles.map((r) => r.path)).toEqual(["/d/x.pdf"]);
  });

  it("outside the desktop shell, openFile shows the browser-preview text and calls nothing", async () => {
    const store = createAppStore();
    await store.getState().openFile();
    expect(store.getState().error).toMatch(/browser/);
  });

  it("openFile asks the dialog, titled in the page's language, for one PDF and opens the choice", async () => {
    const bridge = installFakeBridge({ "plugin:dialog|open": () => "/d/picked.pdf", open_pdf: () => info(2) });
    const store = createAppStore();
    await store.getState().openFile();
    expect(bridge.callsOf("plugin:dialog|open")).toEqual([
      {
        options: {
          title: "Apri file",
          acceptLabel: "Apri",
          cancelLabel: "Annulla",
          multiple: false,
          filters: [{ name: "PDF", extensions: ["pdf"] }],
        },
      },
    ]);
    expect(store.getState().currentFile).toBe("/d/picked.pdf");
  });
});

describe("open-request race", () => {
  it("the last open wins; an earlier one finishing later only adds an inactive tab", async () => {
    const { answer } = deferredOpens();
    const store = createAppStore();
    const first = store.getState().openFileFromPath("/d/first.pdf");
    const second = store.getState().openFileFromPath("/d/second.pdf");
    await answer("/d/second.pdf", info(2));
    await answer("/d/first.pdf", info(7));
    await Promise.all([first, second]);
    const s = store.getState();
    expect(s.openTabs.map((t) => t.path)).toEqual(["/d/second.pdf", "/d/first.pdf"]);
    expect(s).toMatchObject({ currentFile: "/d/second.pdf", activeTabIndex: 0, pdfInfo: info(2), loading: false });
    expect(s.recentFiles.map((r) => r.path)).toEqual(["/d/first.pdf", "/d/second.pdf"]);
  });

  it("a tab switch supersedes an open in flight and ends loading", async () => {
    const store = await storeWithTabs(["/d/a.pdf", "/d/b.pdf"]);
    const { answer } = deferredOpens();
    const open = store.getState().openFileFromPath("/d/c.pdf");
    expect(store.getState().loading).toBe(true);
    store.getState().setActiveTab(0);
    expect(store.getState().loading).toBe(false);
    await answer("/d/c.pdf", info(1));
    await open;
    expect(store.getState()).toMatchObject({ currentFile: "/d/a.pdf", activeTabIndex: 0 });
    expect(store.getState().openTabs).toHaveLength(3);
  });

  it("a superseded open that fails does not show its error", async () => {
    const store = await storeWithTabs(["/d/a.pdf"]);
    const { fail } = deferredOpens();
    const open = store.getState().openFileFromPath("/d/c.pdf");
    store.getState().closeTab(0);
    await fail("/d/c.pdf", { kind: "io", code: "io", message: "x" });
    await open;
    expect(store.getState()).toMatchObject({ error: null, loading: false });
  });
});

describe("closing tabs", () => {
  const cases = [
    { name: "active tab at the end activates the new last", active: 3, close: 3, path: "/d/2.pdf", index: 2 },
    { name: "tab left of the active keeps the document", active: 2, close: 0, path: "/d/2.pdf", index: 1 },
    { name: "tab right of the active keeps index and document", active: 1, close: 3, path: "/d/1.pdf", index: 1 },
    { name: "active tab in the middle activates its right neighbour", active: 1, close: 1, path: "/d/2.pdf", index: 1 },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const store = await storeWithTabs(["/d/0.pdf", "/d/1.pdf", "/d/2.pdf", "/d/3.pdf"]);
      store.getState().setActiveTab(c.active);
      store.getState().setSearchQuery("needle");
      store.getState().closeTab(c.close);
      const s = store.getState();
      expect(s.openTabs).toHaveLength(3);
      expect(s).toMatchObject({ activeTabIndex: c.index, currentFile: c.path, searchQuery: "" });
    });
  }

  it("closing the only tab returns every document field to its initial value", async () => {
    const store = await storeWithTabs(["/d/a.pdf"]);
    store.getState().setCurrentPage(2);
    store.getState().setZoom(2);
    store.getState().closeTab(0);
    expect(store.getState()).toMatchObject({
      openTabs: [],
      activeTabIndex: -1,
      currentFile: null,
      pdfInfo: null,
      currentPage: 0,
      zoom: 1,
      fileVersion: 0,
      loading: false,
    });
  });

  it("a missing index changes nothing", async () => {
    const store = await storeWithTabs(["/d/a.pdf"]);
    const before = store.getState().openTabs;
    store.getState().closeTab(5);
    store.getState().closeTab(-1);
    store.getState().setActiveTab(3);
    expect(store.getState().openTabs).toBe(before);
    expect(store.getState().activeTabIndex).toBe(0);
  });

  it("closeFile also closes the search bar and clears the error", async () => {
    const store = await storeWithTabs(["/d/a.pdf", "/d/b.pdf"]);
    store.getState().toggleSearch();
    store.getState().setError("old");
    store.getState().closeFile();
    expect(store.getState()).toMatchObject({ currentFile: "/d/a.pdf", searchOpen: false, error: null });
  });
});

describe("page and version helpers", () => {
  it.each([
    [5, info(3), 2],
    [-2, info(3), 0],
    [1, info(3), 1],
    [7, null, 7],
    [7, { page_count: 0, file_size: 0 }, 7],
    [7, { page_count: 2.9, file_size: 0 }, 1],
  ])("clampPage(%s, %j) = %s", (page, summary, expected) => {
    expect(clampPage(page, summary)).toBe(expected);
  });

  it("setCurrentPage, setZoom and bumpFileVersion write the active tab too", async () => {
    const store = await storeWithTabs(["/d/a.pdf", "/d/b.pdf"]);
    store.getState().setCurrentPage(99);
    store.getState().setZoom(4);
    store.getState().bumpFileVersion();
    const s = store.getState();
    expect(s.openTabs[1]).toMatchObject({ currentPage: 2, zoom: 4, fileVersion: 2 });
    expect(s.openTabs[0]).toMatchObject({ currentPage: 0, zoom: 1, fileVersion: 1 });
    expect(s).toMatchObject({ currentPage: 2, zoom: 4, fileVersion: 2 });
  });

  it.each([
    ["/home/u/a.pdf", "a.pdf"],
    ["C:\\Users\\u\\b.pdf", "b.pdf"],
    ["mixed/dir\\c.pdf", "c.pdf"],
  ])("fileName(%j) = %j", (path, name) => {
    expect(fileName(path)).toBe(name);
  });
});

describe("theme and account", () => {
  it("toggleTheme swaps the root class", () => {
    const store = createAppStore();
    document.documentElement.className = "dark";
    store.getState().toggleTheme();
    expect(document.documentElement.classList.contains("light")).toBe(true);
    expect(document.documentElement.classList.contains("dark")).toBe(false);
  });

  it("logout clears the user even when the command fails, and passes the failure on", async () => {
    installFakeBridge({
      logout: () => {
        throw { kind: "auth", code: "auth", message: "x" };
      },
    });
    const store = createAppStore();
    store.getState().setUser({ id: "u" });
    await expect(store.getState().logout()).rejects.toMatchObject({ kind: "auth" });
    expect(store.getState().user).toBeNull();
  });

  it("a failed start_login ends the pending state and passes the failure on", async () => {
    installFakeBridge({
      start_login: () => {
        throw { kind: "network", code: "network", message: "offline" };
      },
    });
    const store = createAppStore();
    await expect(store.getState().login()).rejects.toMatchObject({ kind: "network" });
    expect(store.getState().loginPending).toBe(false);
  });
});
