import { describe, expect, it, vi } from "vitest";
import { createAppStore, type DocumentInfo } from "./appStore";
import { installFakeBridge } from "../bridge/fakeBridge";
import { KEYS } from "./preferences";

const info = (pages: number): DocumentInfo => ({
  page_count: pages,
  title: null,
  author: null,
  subject: null,
  file_size: 1024,
});

function stored(): { state: Record<string, unknown>; version: number } {
  return JSON.parse(localStorage.getItem(KEYS.appState) ?? "null");
}

async function storeWithOpenDocument() {
  installFakeBridge({ open_pdf: () => info(3) });
  const store = createAppStore();
  await store.getState().openFileFromPath("/docs/a.pdf");
  store.getState().setCurrentPage(2);
  return store;
}

describe("persisted subset", () => {
  const LAYOUT = ["aiDockOpen", "recentFiles", "sidebarPosition", "theme", "viewMode"];
  const SESSION = ["activeTabIndex", "currentFile", "currentPage", "fileVersion", "openTabs", "pdfInfo", "zoom"];

  it("holds only the layout fields while session restore is off", async () => {
    await storeWithOpenDocument();
    const record = stored();
    expect(record.version).toBe(0);
    expect(Object.keys(record.state).sort()).toEqual(LAYOUT);
  });

  it.each(["TRUE", "1", "yes", ""])("treats restore value %j as off", async (value) => {
    localStorage.setItem(KEYS.restoreSession, value);
    await storeWithOpenDocument();
    expect(Object.keys(stored().state).sort()).toEqual(LAYOUT);
  });

  it("adds the session fields from the next change after restore is switched on", async () => {
    const store = await storeWithOpenDocument();
    localStorage.setItem(KEYS.restoreSession, "true");
    expect(Object.keys(stored().state).sort()).toEqual(LAYOUT);
    store.getState().setZoom(1.5);
    const state = stored().state;
    expect(Object.keys(state).sort()).toEqual([...LAYOUT, ...SESSION].sort());
    expect(state).toMatchObject({ currentFile: "/docs/a.pdf", currentPage: 2, zoom: 1.5, fileVersion: 1 });
  });

  it("never writes the user or transient fields", async () => {
    localStorage.setItem(KEYS.restoreSession, "true");
    const store = await storeWithOpenDocument();
    store.getState().setUser({ id: "u1", tenant: "t" });
    store.getState().setError("x");
    const keys = Object.keys(stored().state);
    for (const k of ["user", "loginPending", "error", "loading", "favoriteFiles", "searchQuery"]) {
      expect(keys).not.toContain(k);
    }
  });
});

describe("unavailable storage", () => {
  it("a full storage does not stop the store", async () => {
    const store = await storeWithOpenDocument();
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => store.getState().setZoom(2)).not.toThrow();
    expect(store.getState().zoom).toBe(2);
  });

  it("storage that cannot be read gives the initial state", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    const s = createAppStore().getState();
    expect(s).toMatchObject({ theme: "dark", openTabs: [], favoriteFiles: [] });
  });
});

describe("rehydration at creation", () => {
  const session = {
    openTabs: [
      { path: "/d/a.pdf", name: "a.pdf", pdfInfo: info(3), currentPage: 1, zoom: 1.25, fileVersion: 2 },
      { path: "/d/b.pdf", name: "b.pdf", pdfInfo: info(5), currentPage: 4, zoom: 1, fileVersion: 1 },
    ],
    activeTabIndex: 1,
    currentFile: "/d/b.pdf",
    pdfInfo: info(5),
    currentPage: 4,
    zoom: 1,
    fileVersion: 1,
    theme: "light",
    viewMode: "scroll",
  };

  it("restores tabs, active tab and layout synchronously from a version 0 record", () => {
    localStorage.setItem(KEYS.appState, JSON.stringify({ state: session, version: 0 }));
    const s = createAppStore().getState();
    expect(s.openTabs.map((t) => t.path)).toEqual(["/d/a.pdf", "/d/b.pdf"]);
    expect(s).toMatchObject({
      activeTabIndex: 1,
      currentFile: "/d/b.pdf",
      currentPage: 4,
      theme: "light",
      viewMode: "scroll",
    });
  });

  it("never signs anybody in from storage", () => {
    const state = { ...session, user: { id: "u1" }, loginPending: true };
    localStorage.setItem(KEYS.appState, JSON.stringify({ state, version: 0 }));
    const s = createAppStore().getState();
    expect(s.user).toBeNull();
    expect(s.loginPending).toBe(false);
  });

  it("ignores members that are not state fields", () => {
    const state = { theme: "light", openFile: "not a function", bogus: 1 };
    localStorage.setItem(KEYS.appState, JSON.stringify({ state, version: 0 }));
    const s = createAppStore().getState();
    expect(typeof s.openFile).toBe("function");
    expect(s).not.toHaveProperty("bogus");
    expect(s.theme).toBe("light");
  });

  it.each([
    ["another version", JSON.stringify({ state: session, version: 1 })],
    ["unreadable JSON", "{not json"],
  ])("keeps the initial state for %s", (_name, text) => {
    localStorage.setItem(KEYS.appState, text);
    const s = createAppStore().getState();
    expect(s).toMatchObject({ openTabs: [], activeTabIndex: -1, currentFile: null, theme: "dark", viewMode: "single" });
  });

  it("reads favourites apart, an unreadable list as empty", () => {
    localStorage.setItem(KEYS.favorites, JSON.stringify(["/d/a.pdf", 3, "/d/b.pdf"]));
    expect(createAppStore().getState().favoriteFiles).toEqual(["/d/a.pdf", "/d/b.pdf"]);
    localStorage.setItem(KEYS.favorites, "{broken");
    expect(createAppStore().getState().favoriteFiles).toEqual([]);
  });

  it("toggling a favourite writes the list under its own key", () => {
    const store = createAppStore();
    store.getState().toggleFavorite("/d/a.pdf");
    store.getState().toggleFavorite("/d/b.pdf");
    store.getState().toggleFavorite("/d/a.pdf");
    expect(JSON.parse(localStorage.getItem(KEYS.favorites)!)).toEqual(["/d/b.pdf"]);
    expect(stored().state).not.toHaveProperty("favoriteFiles");
  });
});
