import { describe, expect, it } from "vitest";
import { createAppStore, type DocumentInfo, type DocumentTab } from "./appStore";
import { installFakeBridge } from "../bridge/fakeBridge";
import { KEYS } from "./preferences";

const info = (pages: number): DocumentInfo => ({ page_count: pages, file_size: 100 });
const tab = (path: string, currentPage: number, pages: number): DocumentTab => ({
  path,
  name: path.slice(3),
  pdfInfo: info(pages),
  currentPage,
  zoom: 1,
  fileVersion: 3,
});

function restoredStore(tabs: DocumentTab[], active: number) {
  const t = tabs[active]!;
  const state = {
    openTabs: tabs,
    activeTabIndex: active,
    currentFile: t.path,
    pdfInfo: t.pdfInfo,
    currentPage: t.currentPage,
    zoom: t.zoom,
    fileVersion: t.fileVersion,
  };
  localStorage.setItem(KEYS.restoreSession, "true");
  localStorage.setItem(KEYS.appState, JSON.stringify({ state, version: 0 }));
  return createAppStore();
}

const gone = (path: string) => ({ kind: "file_not_found", code: "file_not_found", message: path });

describe("refreshing restored tabs", () => {
  it("reads every tab again and clamps its page to the new page count", async () => {
    const bridge = installFakeBridge({ open_pdf: (a) => info(a.path === "/d/a.pdf" ? 2 : 9) });
    const store = restoredStore([tab("/d/a.pdf", 6, 8), tab("/d/b.pdf", 4, 9)], 0);
    await store.getState().refreshRestoredTabs();
    const s = store.getState();
    expect(bridge.callsOf("open_pdf")).toEqual([{ path: "/d/a.pdf" }, { path: "/d/b.pdf" }]);
    expect(s.openTabs.map((t) => [t.pdfInfo.page_count, t.currentPage, t.fileVersion])).toEqual([
      [2, 1, 3],
      [9, 4, 3],
    ]);
    expect(s).toMatchObject({ pdfInfo: info(2), currentPage: 1, activeTabIndex: 0 });
    expect(s.recentFiles).toEqual([]);
  });

  it("a restored tab whose file became locked says so, and one unlocked again shows its pages", async () => {
    installFakeBridge({
      open_pdf: (a) => info(a.path === "/d/a.pdf" ? 0 : 3),
      get_bookmarks: () => {
        throw { kind: "pdf", code: "pdf", message: "Password required or incorrect" };
      },
    });
    const store = restoredStore([tab("/d/a.pdf", 0, 3), { ...tab("/d/b.pdf", 0, 0), unreadable: "pdf" }], 0);
    await store.getState().refreshRestoredTabs();
    const [a, b] = store.getState().openTabs;
    expect(a).toMatchObject({ path: "/d/a.pdf", unreadable: "password_required" });
    expect(b).not.toHaveProperty("unreadable");
    expect(b!.pdfInfo.page_count).toBe(3);
  });

  it("closes a tab whose file is gone with the no-longer-there notice", async () => {
    installFakeBridge({
      open_pdf: (a) => {
        if (a.path === "/d/b.pdf") throw gone("/d/b.pdf");
        return info(3);
      },
    });
    const store = restoredStore([tab("/d/a.pdf", 0, 3), tab("/d/b.pdf", 1, 3), tab("/d/c.pdf", 2, 3)], 1);
    await store.getState().refreshRestoredTabs();
    const s = store.getState();
    expect(s.openTabs.map((t) => t.path)).toEqual(["/d/a.pdf", "/d/c.pdf"]);
    expect(s).toMatchObject({ activeTabIndex: 1, currentFile: "/d/c.pdf", currentPage: 2 });
    expect(s.error).toBe("Il file non esiste più in quel percorso.");
  });

  it("with every file gone, no document is left", async () => {
    installFakeBridge({ open_pdf: (a) => Promise.reject(gone(String(a.path))) });
    const store = restoredStore([tab("/d/a.pdf", 0, 3)], 0);
    await store.getState().refreshRestoredTabs();
    expect(store.getState()).toMatchObject({ openTabs: [], activeTabIndex: -1, currentFile: null, fileVersion: 0 });
  });

  it("does not supersede the start-up file opened meanwhile", async () => {
    let answerGone: () => void = () => {};
    installFakeBridge({
      open_pdf: (a) => {
        if (a.path === "/d/old.pdf") {
          return new Promise((_, reject) => (answerGone = () => reject(gone("/d/old.pdf"))));
        }
        return info(5);
      },
    });
    const store = restoredStore([tab("/d/old.pdf", 0, 3)], 0);
    const refresh = store.getState().refreshRestoredTabs();
    const open = store.getState().openFileFromPath("/d/start.pdf");
    await open;
    answerGone();
    await refresh;
    expect(store.getState()).toMatchObject({ currentFile: "/d/start.pdf", activeTabIndex: 0 });
    expect(store.getState().openTabs.map((t) => t.path)).toEqual(["/d/start.pdf"]);
  });
});
