import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetStoreWithTabs } from "../../test/testStore";
import { useAppStore } from "../../state/appStore";
import { KEYS, writePreference } from "../../state/preferences";
import { installIntersectionObserver } from "../../test/intersectionObserver";
import { DocumentViewer } from "./DocumentViewer";
import { pageAt } from "./ViewportFrame";

const PATH = "/d/three.pdf";

async function openViewer(mode: "single" | "scroll") {
  const bridge = await resetStoreWithTabs([PATH], 3);
  bridge.handle("render_page", () => new Promise(() => {}));
  act(() => useAppStore.getState().setViewMode(mode));
  return render(<DocumentViewer path={PATH} />);
}

const rect = (left: number, top: number, width: number, height: number) =>
  ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top }) as DOMRect;

/** Gives slot i's page box the client rectangle r. */
function placeBox(i: number, r: DOMRect) {
  const box = document.querySelector(`[data-page-index="${i}"] .pdf-page-chrome`) as HTMLElement;
  box.getBoundingClientRect = () => r;
}

beforeEach(() => {
  installIntersectionObserver();
});
afterEach(() => vi.unstubAllGlobals());

describe("document viewer", () => {
  it.each([
    { mode: "single" as const, id: "pdf-viewport-single", other: "pdf-viewport-scroll" },
    { mode: "scroll" as const, id: "pdf-viewport-scroll", other: "pdf-viewport-single" },
  ])("shows the $mode view by the view mode", async ({ mode, id, other }) => {
    await openViewer(mode);
    expect(document.getElementById(id)).not.toBeNull();
    expect(document.getElementById(other)).toBeNull();
  });

  it.each([
    { stored: null, grid: true },
    { stored: "maybe", grid: true },
    { stored: "false", grid: false },
  ])("dot grid with quiva-show-grid $stored: $grid", async ({ stored, grid }) => {
    if (stored !== null) localStorage.setItem(KEYS.showGrid, stored);
    await openViewer("single");
    expect(screen.queryByTestId("viewer-grid") !== null).toBe(grid);
  });

  it("follows the page alignment when the toolbar or another page changes it", async () => {
    await openViewer("scroll");
    const slot = () => document.getElementById("page-1")!;
    expect(slot().style.marginInline).toBe("");
    act(() => writePreference(KEYS.pageAlignment, "center"));
    expect(slot().style.marginInline).toBe("auto");
    localStorage.setItem(KEYS.pageAlignment, "right");
    act(() => void window.dispatchEvent(new StorageEvent("storage", { key: KEYS.pageAlignment })));
    expect(slot().style.marginInline).toBe("");
  });

  it("shows the lock badge while the viewport is locked", async () => {
    await openViewer("single");
    expect(screen.queryByText("Viewport bloccato")).toBeNull();
    act(() => useAppStore.getState().toggleViewportLocked());
    expect(screen.getByText("Viewport bloccato")).toBeInTheDocument();
  });
});

describe("viewport gestures in the viewer", () => {
  it.each([
    { mode: "single" as const, id: "pdf-viewport-single" },
    { mode: "scroll" as const, id: "pdf-viewport-scroll" },
  ])("Ctrl+wheel zooms the $mode view unless the viewport is locked", async ({ mode, id }) => {
    await openViewer(mode);
    const container = document.getElementById(id)!;
    act(() => useAppStore.getState().toggleViewportLocked());
    expect(fireEvent.wheel(container, { ctrlKey: true, deltaY: -100 })).toBe(true);
    await new Promise((r) => setTimeout(r, 60));
    expect(useAppStore.getState().zoom).toBe(1);

    act(() => useAppStore.getState().toggleViewportLocked());
    expect(fireEvent.wheel(container, { ctrlKey: true, deltaY: -100 })).toBe(false);
    await waitFor(() => expect(useAppStore.getState().zoom).toBe(Math.round(Math.exp(0.18) * 1000) / 1000));
  });
});

describe("right-click on the viewer", () => {
  it.each([
    // A 600 × 800 px box at zoom 1 shows a 600 × 800 point page: a click at a quarter across and
    // a quarter down is 150 pt from the left and 600 pt from the bottom.
    { zoom: 1, box: rect(100, 50, 600, 800), at: [250, 250], expected: { index: 1, pdfX: 150, pdfY: 600 } },
    // At zoom 2 the same box shows a 300 × 400 point page.
    { zoom: 2, box: rect(100, 50, 600, 800), at: [700, 850], expected: { index: 1, pdfX: 300, pdfY: 0 } },
    { zoom: 1, box: rect(100, 50, 600, 800), at: [100, 50], expected: { index: 1, pdfX: 0, pdfY: 800 } },
  ])("maps fractions of the page box to PDF points (zoom $zoom, at $at)", async ({ zoom, box, at, expected }) => {
    await openViewer("scroll");
    placeBox(0, rect(100, -900, 600, 800));
    placeBox(1, box);
    placeBox(2, rect(100, 1000, 600, 800));
    const container = document.getElementById("pdf-viewport-scroll")!;
    expect(pageAt(container, at[0]!, at[1]!, zoom)).toEqual(expected);
  });

  it("opens the page menu on the clicked page, and with no page between pages", async () => {
    await openViewer("scroll");
    placeBox(0, rect(100, 40, 595, 842));
    placeBox(1, rect(100, 922, 595, 842));
    placeBox(2, rect(100, 1804, 595, 842));
    const container = document.getElementById("pdf-viewport-scroll")!;
    const click = fireEvent.contextMenu(container, { clientX: 300, clientY: 1000 });
    expect(click).toBe(false); // the browser's own menu is cancelled
    expect(screen.getByRole("menu")).toHaveTextContent("Pagina 2 / 3");

    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
    act(() => useAppStore.getState().setCurrentPage(2));
    fireEvent.contextMenu(container, { clientX: 300, clientY: 900 });
    expect(screen.getByRole("menu")).toHaveTextContent("Pagina 3 / 3");
  });

  it.each([
    { name: "zoom", change: () => useAppStore.getState().setZoom(1.5) },
    { name: "page", change: () => useAppStore.getState().setCurrentPage(1) },
    { name: "file version", change: () => useAppStore.getState().bumpFileVersion() },
    { name: "text-edit mode", change: () => useAppStore.getState().toggleTextEditMode() },
  ])("discards the open menu when the $name changes", async ({ change }) => {
    await openViewer("single");
    fireEvent.contextMenu(document.getElementById("pdf-viewport-single")!, { clientX: 10, clientY: 10 });
    expect(screen.getByRole("menu")).toBeInTheDocument();
    act(change);
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
