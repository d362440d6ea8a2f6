import { act, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { installFakeBridge } from "../../bridge/fakeBridge";
import { i18n } from "../../i18n";
import { createAppStore, useAppStore } from "../../state/appStore";
import { KEYS } from "../../state/preferences";
import { renderScale } from "../../state/zoom";
import { pageImageCache } from "../viewer/pageImages";
import { forgetFirstPagesForTests, startupFirstPageSettled } from "../viewer/firstPage";
import { SinglePageView } from "../viewer/SinglePageView";
import { beginStartupDocument, resetStartupForTests, startDesktopListeners } from "./desktopListeners";
import { firstScreenShown, resetFirstScreenForTests } from "../../state/firstScreen";

const flush = () => act(async () => new Promise((r) => setTimeout(r, 0)));
/** Past the next frame. */
const nextFrame = () => act(async () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 10))));
const PAGE = { data: "AAAA", width: 893, height: 1263, page_index: 0 };
/** A bridge whose start-up file is a three-page PDF, with `handlers` added or put in place. */
const startBridge = (handlers: Parameters<typeof installFakeBridge>[0]) =>
  installFakeBridge({
    take_pending_file: () => "/d/start.pdf",
    open_pdf: () => ({ page_count: 3, file_size: 10 }),
    ...handlers,
  });

beforeEach(() => {
  resetStartupForTests();
  resetFirstScreenForTests(false);
  useAppStore.setState(useAppStore.getInitialState(), true);
});
afterEach(() => resetStartupForTests());

describe("the start-up document", () => {
  it("opens before the window is drawn; its first page is asked for as the summary arrives, and the viewer takes that call over", async () => {
    const bridge = startBridge({ render_page: () => PAGE });
    beginStartupDocument(useAppStore);
    await flush();
    // Nothing drawn yet: the summary is in and the page's render is on its way.
    const state = useAppStore.getState();
    expect(state.currentFile).toBe("/d/start.pdf");
    expect(bridge.callsOf("render_page")).toEqual([
      {
        path: "/d/start.pdf",
        pageIndex: 0,
        options: { scale: renderScale(state.zoom, window.devicePixelRatio || 1), rotation: 0 },
      },
    ]);
    // The listeners do not take the start-up file a second time.
    const stop = startDesktopListeners(useAppStore);
    render(
      <I18nextProvider i18n={i18n}>
        <SinglePageView path="/d/start.pdf" onPageMenu={() => {}} />
      </I18nextProvider>,
    );
    expect(await screen.findByRole("img", { name: "Pagina 1" })).toBeInTheDocument();
    expect(bridge.callsOf("render_page")).toHaveLength(1);
    expect(bridge.callsOf("take_pending_file")).toHaveLength(1);
    expect(useAppStore.getState().openTabs.map((t) => t.path)).toEqual(["/d/start.pdf"]);
    stop();
  });

  it("a viewer drawn once the first page's reply is in shows the image in its first drawing, decoded or not", async () => {
    // The page decodes ahead where it can (jsdom cannot): here the decoding waits for the test.
    let decoded = () => {};
    const decode = vi.fn(() => new Promise<void>((resolve) => (decoded = resolve)));
    Object.defineProperty(HTMLImageElement.prototype, "decode", { value: decode, configurable: true });
    onTestFinished(() => {
      delete (HTMLImageElement.prototype as { decode?: unknown }).decode;
    });
    const bridge = startBridge({ render_page: () => PAGE });
    beginStartupDocument(useAppStore);
    await flush();
    const view = render(
      <I18nextProvider i18n={i18n}>
        <SinglePageView path="/d/start.pdf" onPageMenu={() => {}} />
      </I18nextProvider>,
    );
    // No waiting: the first drawing has it.
    const src = screen.getByRole("img", { name: "Pagina 1" }).getAttribute("src");
    expect(src).toBeTruthy();
    expect(decode).toHaveBeenCalledTimes(1);
    decoded();
    await flush();
    // The slot then takes the render over: the same image, one call, held once by the cache.
    expect(screen.getByRole("img", { name: "Pagina 1" }).getAttribute("src")).toBe(src);
    expect(bridge.callsOf("render_page")).toHaveLength(1);
    expect(pageImageCache().inUse).toBe(1);
    view.unmount();
    expect(pageImageCache().inUse).toBe(0);
  });

  it.each([
    ["the first page's reply is in", { render_page: () => PAGE }, true],
    ["its render fails", { render_page: () => Promise.reject({ kind: "pdf", message: "broken" }) }, true],
    ["its render is still on its way", { render_page: () => new Promise(() => {}) }, false],
    [
      "the document has no pages",
      { open_pdf: () => ({ page_count: 0, file_size: 10 }), get_bookmarks: () => [] },
      true,
    ],
    ["there is no start-up file", { take_pending_file: () => null }, true],
    ["the handoff fails", { take_pending_file: () => Promise.reject(new Error("gone")) }, true],
  ])("the wait for the start-up page is over once %s", async (_, handlers, over) => {
    const quiet = console.error;
    console.error = () => {};
    try {
      forgetFirstPagesForTests();
      startBridge(handlers);
      let settled = false;
      void startupFirstPageSettled().then(() => (settled = true));
      beginStartupDocument(useAppStore);
      await flush();
      expect(settled).toBe(over);
    } finally {
      console.error = quiet;
    }
  });

  it("reads the restored tabs again, then opens the start-up file: each once, whenever the listeners start", async () => {
    const old = {
      path: "/d/old.pdf",
      name: "old.pdf",
      pdfInfo: { page_count: 2, file_size: 1 },
      currentPage: 1,
      zoom: 1,
      fileVersion: 2,
    };
    localStorage.setItem(KEYS.restoreSession, "true");
    localStorage.setItem(
      KEYS.appState,
      JSON.stringify({
        state: {
          openTabs: [old],
          activeTabIndex: 0,
          currentFile: old.path,
          pdfInfo: old.pdfInfo,
          currentPage: 1,
          zoom: 1,
          fileVersion: 2,
        },
        version: 0,
      }),
    );
    const bridge = startBridge({ render_page: () => PAGE });
    const store = createAppStore();
    beginStartupDocument(store);
    await flush();
    const stop = startDesktopListeners(store);
    await flush();
    expect(bridge.callsOf("open_pdf")).toEqual([{ path: "/d/old.pdf" }, { path: "/d/start.pdf" }]);
    expect(store.getState().openTabs.map((t) => t.path)).toEqual(["/d/old.pdf", "/d/start.pdf"]);
    expect(store.getState().currentFile).toBe("/d/start.pdf");
    stop();
  });

  it.each([
    ["no start-up file", { take_pending_file: () => null }],
    ["a file that is no PDF", { take_pending_file: () => "/d/notes.txt" }],
    ["a failed handoff", { take_pending_file: () => Promise.reject(new Error("gone")) }],
  ])("%s: nothing opens or renders, and the first screen is the window as drawn", async (_, handlers) => {
    const quiet = console.error;
    console.error = () => {};
    try {
      const bridge = installFakeBridge({ ...handlers, open_pdf: () => ({ page_count: 3, file_size: 10 }) });
      beginStartupDocument(useAppStore);
      await flush();
      await nextFrame();
      expect(bridge.callsOf("open_pdf")).toEqual([]);
      expect(bridge.callsOf("render_page")).toEqual([]);
      expect(firstScreenShown()).toBe(true);
    } finally {
      console.error = quiet;
    }
  });

  it("a document without pages asks for no page", async () => {
    const bridge = installFakeBridge({
      take_pending_file: () => "/d/empty.pdf",
      open_pdf: () => ({ page_count: 0, file_size: 10 }),
      get_bookmarks: () => Promise.reject({ kind: "pdf", code: "pdf", message: "broken" }),
    });
    beginStartupDocument(useAppStore);
    await flush();
    await flush();
    expect(useAppStore.getState().openTabs[0]?.unreadable).toBe("pdf");
    expect(bridge.callsOf("render_page")).toEqual([]);
  });
});
