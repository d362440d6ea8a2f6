import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../bridge/fakeBridge";
import { pageImageCache } from "./pageImages";
import { type PageImage, type PageRenderInput, usePageRender } from "./pageRender";
import { formatFileSize } from "./formatFileSize";

/** A render_page that answers each call only when the test says so. */
function deferredRenders() {
  const calls: { args: Record<string, unknown>; resolve: (p: PageImage) => void; reject: (e: unknown) => void }[] = [];
  installFakeBridge({
    render_page: (args) => new Promise((resolve, reject) => calls.push({ args, resolve, reject })),
  });
  return calls;
}

const image = (scale: number, pageIndex = 0): PageImage => ({
  data: "iVBORw0KGgo=",
  width: 600 * scale,
  height: 800 * scale,
  page_index: pageIndex,
});

const base: PageRenderInput = { path: "/d/a.pdf", pageIndex: 0, fileVersion: 1, zoom: 1, enabled: true };

async function settle() {
  await act(async () => {
    await Promise.resolve();
    await Promise.resolve();
  });
}

describe("usePageRender", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("renders a new identity at once at zoom × 1.5 and derives the logical size", async () => {
    const calls = deferredRenders();
    const { result } = renderHook(() => usePageRender(base));
    expect(calls.map((c) => c.args)).toEqual([
      { path: "/d/a.pdf", pageIndex: 0, options: { scale: 1.5, rotation: 0 } },
    ]);
    expect(result.current).toMatchObject({ loading: true, logicalWidth: 595, logicalHeight: 842 });
    calls[0]!.resolve(image(1.5));
    await settle();
    expect(result.current).toMatchObject({ loading: false, committedZoom: 1, logicalWidth: 600, logicalHeight: 800 });
  });

  it("three quick zoom steps render once, 150 ms after the last, at the last zoom", async () => {
    const calls = deferredRenders();
    const { result, rerender } = renderHook((p: PageRenderInput) => usePageRender(p), { initialProps: base });
    calls[0]!.resolve(image(1.5));
    await settle();
    for (const zoom of [1.25, 1.5, 1.75]) {
      rerender({ ...base, zoom });
      act(() => vi.advanceTimersByTime(100));
    }
    expect(calls).toHaveLength(1);
    expect(result.current).toMatchObject({ committedZoom: 1, loading: false });
    expect(result.current.page).not.toBeNull();
    act(() => vi.advanceTimersByTime(49));
    expect(calls).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1));
    expect(calls.map((c) => (c.args.options as { scale: number }).scale)).toEqual([1.5, 2.625]);
    calls[1]!.resolve(image(2.625));
    await settle();
    expect(result.current).toMatchObject({ committedZoom: 1.75, logicalWidth: 600 });
  });

  it("a page turn drops the old image and requests without delay", async () => {
    const calls = deferredRenders();
    const { result, rerender } = renderHook((p: PageRenderInput) => usePageRender(p), { initialProps: base });
    calls[0]!.resolve(image(1.5));
    await settle();
    rerender({ ...base, pageIndex: 1 });
    expect(calls).toHaveLength(2);
    expect(result.current).toMatchObject({ page: null, loading: true });
  });

  it("a reply for a page no longer shown is dropped", async () => {
    const calls = deferredRenders();
    const { result, rerender } = renderHook((p: PageRenderInput) => usePageRender(p), { initialProps: base });
    rerender({ ...base, pageIndex: 1 });
    calls[1]!.resolve(image(1.5, 1));
    calls[0]!.resolve(image(1.5, 0));
    await settle();
    expect(result.current.page?.page_index).toBe(1);
  });

  it("a new file version renders again at once", async () => {
    const calls = deferredRenders();
    const { rerender } = renderHook((p: PageRenderInput) => usePageRender(p), { initialProps: base });
    calls[0]!.resolve(image(1.5));
    await settle();
    rerender({ ...base, fileVersion: 2 });
    expect(calls).toHaveLength(2);
  });

  it("a failure commits the error text; a disabled slot never renders", async () => {
    const calls = deferredRenders();
    const { result } = renderHook(() => usePageRender(base));
    calls[0]!.reject({ kind: "invalid_page", code: "invalid_page", message: "7" });
    await settle();
    expect(result.current).toMatchObject({
      loading: false,
      page: null,
      error: "Quella pagina non esiste nel documento.",
    });
    const idle = renderHook(() => usePageRender({ ...base, path: "/d/b.pdf", enabled: false }));
    expect(calls).toHaveLength(1);
    expect(idle.result.current.loading).toBe(false);
  });
});

describe("usePageRender on other screens and with the cache", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("renders at zoom × the device pixel ratio on a scale-2 screen and keeps the logical size", async () => {
    vi.stubGlobal("devicePixelRatio", 2);
    const calls = deferredRenders();
    const { result } = renderHook(() => usePageRender({ ...base, zoom: 1.5 }));
    expect((calls[0]!.args.options as { scale: number }).scale).toBe(3);
    calls[0]!.resolve(image(3));
    await settle();
    expect(result.current).toMatchObject({ committedZoom: 1.5, logicalWidth: 600, logicalHeight: 800 });
  });

  it("a slot that goes and comes back takes its image from the cache without a render", async () => {
    const calls = deferredRenders();
    const first = renderHook((p: PageRenderInput) => usePageRender(p), { initialProps: base });
    calls[0]!.resolve(image(1.5));
    await settle();
    const url = first.result.current.page!.url;
    expect(pageImageCache().inUse).toBe(1);
    first.rerender({ ...base, enabled: false });
    expect(first.result.current.page).toBeNull();
    expect(pageImageCache().inUse).toBe(0);
    first.rerender(base);
    expect(calls).toHaveLength(1);
    expect(first.result.current.page?.url).toBe(url);
    // Unmounted, the image is no longer in use; a zoom change renders afresh at the new scale.
    first.unmount();
    expect(pageImageCache().inUse).toBe(0);
    renderHook(() => usePageRender({ ...base, zoom: 2 }));
    expect((calls[1]!.args.options as { scale: number }).scale).toBe(3);
  });
});

describe("formatFileSize", () => {
  it.each([
    [0, "0 B"],
    [512, "512 B"],
    [1536, "1.5 KB"],
    [2097152, "2.0 MB"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
  ])("%s bytes read %j", (size, text) => {
    expect(formatFileSize(size)).toBe(text);
  });
});
