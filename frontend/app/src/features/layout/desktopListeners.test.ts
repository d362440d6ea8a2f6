import { describe, expect, it } from "vitest";
import { installFakeBridge } from "../../bridge/fakeBridge";
import { createAppStore, type DocumentInfo } from "../../state/appStore";
import { FILE_DROP_EVENT, startDesktopListeners } from "./desktopListeners";

const info: DocumentInfo = { page_count: 3, file_size: 10 };
const flush = () => new Promise((r) => setTimeout(r, 0));

function setUp(pending: string | null) {
  const bridge = installFakeBridge({ take_pending_file: () => pending, open_pdf: () => info });
  const store = createAppStore();
  const stop = startDesktopListeners(store);
  return { bridge, store, stop };
}

describe("desktop listeners", () => {
  it("opens the start-up file once", async () => {
    const { bridge, store } = setUp("/d/start.pdf");
    await flush();
    expect(bridge.callsOf("take_pending_file")).toHaveLength(1);
    expect(bridge.callsOf("open_pdf")).toEqual([{ path: "/d/start.pdf" }]);
    expect(store.getState().currentFile).toBe("/d/start.pdf");
  });

  it("a second start opens its PDF in a new tab; other payloads are ignored", async () => {
    const { bridge, store } = setUp("/d/start.pdf");
    await flush();
    bridge.emit("open-file", "/d/notes.txt");
    bridge.emit("open-file", "");
    bridge.emit("open-file", "/d/SECOND.PDF");
    await flush();
    expect(store.getState().openTabs.map((t) => t.path)).toEqual(["/d/start.pdf", "/d/SECOND.PDF"]);
    expect(store.getState().currentFile).toBe("/d/SECOND.PDF");
  });

  it("a drop opens the first PDF among the paths, once", async () => {
    const { bridge, store } = setUp(null);
    await flush();
    bridge.emit(FILE_DROP_EVENT, { paths: ["/d/a.txt", "/d/B.Pdf", "/d/c.pdf"] });
    bridge.emit(FILE_DROP_EVENT, { paths: ["/d/only.txt"] });
    bridge.emit(FILE_DROP_EVENT, "garbage");
    await flush();
    expect(store.getState().openTabs.map((t) => t.path)).toEqual(["/d/B.Pdf"]);
  });

  it("after teardown nothing opens", async () => {
    const { bridge, store, stop } = setUp("/d/start.pdf");
    stop();
    await flush();
    bridge.emit("open-file", "/d/late.pdf");
    await flush();
    expect(store.getState().openTabs).toEqual([]);
  });

  it("outside the desktop shell subscribes to nothing", () => {
    const store = createAppStore();
    expect(() => startDesktopListeners(store)()).not.toThrow();
  });
});
