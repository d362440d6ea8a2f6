import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../bridge/fakeBridge";
import { KEYS } from "../../state/preferences";
import {
  DEFAULT_PREVIEW_PLACE,
  PREVIEW_WAIT_MS,
  STARTUP_PREVIEW_ID,
  STARTUP_PREVIEW_MARK,
  STARTUP_PREVIEW_URL,
  notePagePlace,
  planStartupPreview,
  releaseStartupPreview,
  resetStartupPreviewForTests,
  showStartupPreview,
} from "./startupPreview";

const storeState = (state: Record<string, unknown>) =>
  localStorage.setItem(KEYS.appState, JSON.stringify({ state, version: 0 }));
const tab = (path: string, currentPage: number, zoom: number) => ({
  path,
  name: "a.pdf",
  pdfInfo: { page_count: 3 },
  currentPage,
  zoom,
  fileVersion: 1,
});
/** An image element whose box starts at (left, top). */
const imageAt = (left: number, top: number) => {
  const img = document.createElement("img");
  img.getBoundingClientRect = () => ({
    left,
    top,
    right: left,
    bottom: top,
    width: 0,
    height: 0,
    x: left,
    y: top,
    toJSON: () => ({}),
  });
  return img;
};

describe("where the start-up preview goes", () => {
  beforeEach(() => resetStartupPreviewForTests());

  it.each([
    ["nothing stored", () => {}, { ...DEFAULT_PREVIEW_PLACE, zoom: 1 }],
    ["a default zoom", () => localStorage.setItem(KEYS.defaultZoom, "150"), { ...DEFAULT_PREVIEW_PLACE, zoom: 1.5 }],
    [
      "a stored record that cannot be read",
      () => localStorage.setItem(KEYS.appState, "{"),
      { ...DEFAULT_PREVIEW_PLACE, zoom: 1 },
    ],
    [
      "the dock closed (it does not move the page)",
      () => storeState({ aiDockOpen: false }),
      { ...DEFAULT_PREVIEW_PLACE, zoom: 1 },
    ],
    [
      "a restored tab of the file at page 1",
      () => storeState({ openTabs: [tab("/d/a.pdf", 0, 2)] }),
      { ...DEFAULT_PREVIEW_PLACE, zoom: 2 },
    ],
    [
      "a restored tab of another file",
      () => storeState({ openTabs: [tab("/d/b.pdf", 4, 2)] }),
      { ...DEFAULT_PREVIEW_PLACE, zoom: 1 },
    ],
    ["a restored tab of the file at page 4", () => storeState({ openTabs: [tab("/d/a.pdf", 3, 1)] }), null],
    ["the continuous view", () => storeState({ viewMode: "scroll" }), null],
    ["the sidebar on the left", () => storeState({ sidebarPosition: "left" }), null],
    ["centred pages", () => localStorage.setItem(KEYS.pageAlignment, "center"), null],
    ["large icons", () => localStorage.setItem(KEYS.iconSize, "large"), null],
  ])("%s", (_, store, expected) => {
    store();
    expect(planStartupPreview("/d/a.pdf")).toEqual(expected);
  });

  it("takes the place the viewer drew page 1 at in the last run with the same layout, zoom and window size", () => {
    storeState({ viewMode: "scroll" });
    // Another page first: nothing is recorded this run.
    notePagePlace(imageAt(10, 10), 3, 1);
    expect(planStartupPreview("/d/a.pdf")).toBeNull();

    resetStartupPreviewForTests();
    notePagePlace(imageAt(76.4, 175.6), 0, 1);
    // Once a run: a later image is not recorded.
    notePagePlace(imageAt(500, 500), 0, 1);
    expect(planStartupPreview("/d/a.pdf")).toEqual({ left: 76, top: 176, zoom: 1 });
    // Another zoom, or another window size, has its own place.
    localStorage.setItem(KEYS.defaultZoom, "200");
    expect(planStartupPreview("/d/a.pdf")).toBeNull();
    localStorage.removeItem(KEYS.defaultZoom);
    vi.spyOn(window, "innerWidth", "get").mockReturnValue(window.innerWidth + 100);
    expect(planStartupPreview("/d/a.pdf")).toBeNull();
  });
});

describe("the start-up preview", () => {
  const decode = vi.fn<() => Promise<void>>();
  beforeEach(() => {
    resetStartupPreviewForTests();
    decode.mockReset();
    Object.defineProperty(HTMLImageElement.prototype, "decode", { value: decode, configurable: true });
    Object.defineProperty(HTMLImageElement.prototype, "naturalWidth", { get: () => 893, configurable: true });
    Object.defineProperty(HTMLImageElement.prototype, "naturalHeight", { get: () => 1263, configurable: true });
  });
  afterEach(() => {
    performance.clearMarks();
    for (const key of ["decode", "naturalWidth", "naturalHeight"])
      delete (HTMLImageElement.prototype as unknown as Record<string, unknown>)[key];
    document.getElementById(STARTUP_PREVIEW_ID)?.remove();
  });
  const shown = () => document.getElementById(STARTUP_PREVIEW_ID);

  it("draws the shell's image at page 1's place and size, under the application's root, until released", async () => {
    decode.mockResolvedValue(undefined);
    localStorage.setItem(KEYS.defaultZoom, "200");
    installFakeBridge({ take_pending_file: () => "/d/a.pdf" });
    await showStartupPreview();
    const frame = shown();
    expect(frame).not.toBeNull();
    expect(frame!.parentElement).toBe(document.body);
    expect(frame!.getAttribute("aria-hidden")).toBe("true");
    expect([frame!.style.left, frame!.style.top]).toEqual([
      `${DEFAULT_PREVIEW_PLACE.left}px`,
      `${DEFAULT_PREVIEW_PLACE.top}px`,
    ]);
    const img = frame!.querySelector("img")!;
    expect(img.getAttribute("src")).toBe(STARTUP_PREVIEW_URL);
    // Rendered at 1.5 for zoom 1: at zoom 2 the page is 893 / 1.5 * 2 px wide.
    expect([img.style.width, img.style.height]).toEqual([`${(893 / 1.5) * 2}px`, `${(1263 / 1.5) * 2}px`]);

    // Marked once on the page, with the box it was drawn in.
    expect(performance.getEntriesByName(STARTUP_PREVIEW_MARK)).toHaveLength(1);

    releaseStartupPreview();
    expect(shown()).toBeNull();
    expect(img.hasAttribute("src")).toBe(false);
  });

  it.each([
    ["no start-up file", () => null, () => Promise.resolve()],
    ["a start-up file that is not a PDF", () => "/d/a.txt", () => Promise.resolve()],
    ["a failed take", () => Promise.reject(new Error("gone")), () => Promise.resolve()],
    ["no image from the shell", () => "/d/a.pdf", () => Promise.reject(new Error("404"))],
  ])("draws nothing with %s", async (_, take, decoded) => {
    decode.mockImplementation(decoded);
    installFakeBridge({ take_pending_file: take });
    await showStartupPreview();
    expect(shown()).toBeNull();
  });

  it("does not hold the application up for an image that is late, and draws none once released", async () => {
    vi.useFakeTimers();
    try {
      let arrive = () => {};
      decode.mockImplementation(() => new Promise<void>((resolve) => (arrive = resolve)));
      installFakeBridge({ take_pending_file: () => "/d/a.pdf" });
      let done = false;
      void showStartupPreview().then(() => (done = true));
      await vi.advanceTimersByTimeAsync(PREVIEW_WAIT_MS - 1);
      expect(done).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(done).toBe(true);
      // The first screen came first: the image that arrives now is not drawn.
      releaseStartupPreview();
      arrive();
      await vi.advanceTimersByTimeAsync(50);
      expect(shown()).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("is never drawn outside the desktop shell", async () => {
    decode.mockResolvedValue(undefined);
    await showStartupPreview();
    expect(shown()).toBeNull();
    expect(decode).not.toHaveBeenCalled();
  });
});
