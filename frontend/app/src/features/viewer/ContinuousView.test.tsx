import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetStoreWithTabs } from "../../test/testStore";
import type { FakeBridge } from "../../bridge/fakeBridge";
import { useAppStore } from "../../state/appStore";
import { installIntersectionObserver } from "../../test/intersectionObserver";
import {
  ContinuousView,
  KEEP_MARGIN,
  NEAR_MARGIN,
  PROGRAMMATIC_SCROLL_MS,
  SHOW_DOCUMENT_END_EVENT,
} from "./ContinuousView";
import type { PageImage } from "./pageRender";
import { resetPageImagesForTests } from "./pageImages";
import { IMAGES_BEFORE_COLLECTION, resetViewerCollectorForTests, STILL_BEFORE_COLLECTION_MS } from "./idleCollection";

type Pending = { args: Record<string, unknown>; resolve: (p: PageImage) => void };

/** A document of `pages` pages whose render_page replies wait for the test. */
async function openDocument(pages: number, firstPageSize?: { width: number; height: number }) {
  const bridge: FakeBridge = await resetStoreWithTabs(["/d/long.pdf"], pages);
  if (firstPageSize) {
    bridge.handle("get_page_dimensions", (args) =>
      args.pageIndex === 0 ? firstPageSize : Promise.reject({ kind: "pdf", code: "pdf", message: "only page 1" }),
    );
  }
  const calls: Pending[] = [];
  bridge.handle("render_page", (args) => new Promise<PageImage>((resolve) => calls.push({ args, resolve })));
  return calls;
}

/** An image of a 600 × 800 point page at the request's scale. */
const answer = (call: Pending) => {
  const scale = (call.args.options as { scale: number }).scale;
  call.resolve({ data: "AAAA", width: 600 * scale, height: 800 * scale, page_index: call.args.pageIndex as number });
};

const flush = () =>
  act(async () => {
    await Promise.resolve();
    await Promise.resolve();
  });

const slot = (i: number) => document.getElementById(`page-${i}`)!;
const box = (i: number) => slot(i).querySelector<HTMLElement>(".pdf-page-chrome")!;
const renderedPages = (calls: Pending[]) => calls.map((c) => c.args.pageIndex);

let io: ReturnType<typeof installIntersectionObserver>;
const near = (pages: number[], yes = true) => act(() => io.observer(NEAR_MARGIN).report(pages.map(slot), yes));
const far = (pages: number[]) => act(() => io.observer(KEEP_MARGIN).report(pages.map(slot), false));

beforeEach(() => {
  io = installIntersectionObserver();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("continuous view", () => {
  it("lays out one A4-shaped slot per page and renders none before it comes near", async () => {
    const calls = await openDocument(3);
    render(<ContinuousView path="/d/long.pdf" onPageMenu={() => {}} />);
    const container = document.getElementById("pdf-viewport-scroll")!;
    expect(container.querySelectorAll("[data-page-index]")).toHaveLength(3);
    for (const i of [0, 1, 2]) {
      expect(slot(i).dataset.pageIndex).toBe(String(i));
      expect(box(i)).toHaveStyle({ width: "595px", height: "842px" });
      expect(box(i)).toHaveTextContent("PDF");
      expect(slot(i)).toHaveTextContent(`${i + 1} / 3`);
    }
    expect(calls).toHaveLength(0);
    expect(io.observer(NEAR_MARGIN).options.root).toBe(container);
    expect(io.observer(KEEP_MARGIN).options.root).toBe(container);
  });

  it("shapes the slots like the first page as soon as the engine tells its size", async () => {
    const calls = await openDocument(3, { width: 612, height: 792 });
    render(<ContinuousView path="/d/long.pdf" onPageMenu={() => {}} />);
    await flush();
    for (const i of [0, 1, 2]) expect(box(i)).toHaveStyle({ width: "612px", height: "792px" });
    // A slot's own image then gives its own size.
    near([2]);
    answer(calls[0]!);
    await flush();
    expect(box(2)).toHaveStyle({ width: "600px", height: "800px" });
    expect(box(1)).toHaveStyle({ width: "612px", height: "792px" });
  });

  it("renders a slot once it comes near, and only that slot", async () => {
    const calls = await openDocument(4);
    render(<ContinuousView path="/d/long.pdf" onPageMenu={() => {}} />);
    near([1]);
    expect(renderedPages(calls)).toEqual([1]);
    expect(box(1).querySelector(".spinner")).not.toBeNull();
    answer(calls[0]!);
    await flush();
    expect(screen.getByRole("img", { name: "Pagina 2" })).toBeInTheDocument();
    expect(box(1)).toHaveStyle({ width: "600px", height: "800px" });
    // Coming near again while the image is held asks for nothing.
    near([1]);
    expect(calls).toHaveLength(1);
  });

  it("releases a far slot's image, keeps its size, and renders it again when it comes back", async () => {
    const calls = await openDocument(12);
    render(<ContinuousView path="/d/long.pdf" onPageMenu={() => {}} />);
    near([0, 1]);
    calls.forEach(answer);
    await flush();
    expect(document.querySelectorAll("img")).toHaveLength(2);

    far([0]);
    expect(document.querySelectorAll("img")).toHaveLength(1);
    expect(box(0).querySelector("img")).toBeNull();
    expect(box(0)).toHaveTextContent("PDF");
    expect(box(0)).toHaveStyle({ width: "600px", height: "800px" });

    // A zoom change while it is away does not render it.
    act(() => useAppStore.getState().setZoom(1.5));
    near([0]);
    expect(renderedPages(calls)).toEqual([0, 1, 0]);
    expect((calls[2]!.args.options as { scale: number }).scale).toBe(2.25);
    expect(box(0)).toHaveStyle({ width: "900px", height: "1200px" });
    answer(calls[2]!);
    await flush();
    expect(box(0).querySelector("img")).not.toBeNull();
  });

  it("sends two renders at a time, the nearest waiting slot next, and never one for a slot gone far", async () => {
    // As with two engine instances.
    resetPageImagesForTests(2);
    const calls = await openDocument(8);
    render(<ContinuousView path="/d/long.pdf" onPageMenu={() => {}} />);
    // A fast scroll: slots 0..5 came near one after another; the view now rests on 4 and 5.
    const container = document.getElementById("pdf-viewport-scroll")!;
    container.getBoundingClientRect = () => ({ top: 0, bottom: 600 }) as DOMRect;
    const at = (top: number) => () => ({ top, bottom: top + 800 }) as DOMRect;
    [-3400, -2500, -1800, -1000, 0, 700, 1500, 2300].forEach((top, i) => (slot(i).getBoundingClientRect = at(top)));
    near([0, 1, 2, 3, 4, 5]);
    expect(renderedPages(calls)).toEqual([0, 1]);
    far([2]);
    answer(calls[0]!);
    await flush();
    answer(calls[1]!);
    await flush();
    // The slots in view go first; slot 2, gone far, is never asked for.
    expect(renderedPages(calls)).toEqual([0, 1, 4, 5]);
    answer(calls[2]!);
    await flush();
    expect(renderedPages(calls)).toEqual([0, 1, 4, 5, 3]);
  });

  it("a reply for a slot released meanwhile is dropped", async () => {
    const calls = await openDocument(3);
    render(<ContinuousView path="/d/long.pdf" onPageMenu={() => {}} />);
    near([2]);
    far([2]);
    answer(calls[0]!);
    await flush();
    expect(document.querySelectorAll("img")).toHaveLength(0);
  });

  it("three quick zoom steps render each started slot once, at the last zoom", async () => {
    const calls = await openDocument(5);
    render(<ContinuousView path="/d/long.pdf" onPageMenu={() => {}} />);
    near([0, 1]);
    calls.forEach(answer);
    await flush();
    vi.useFakeTimers();
    for (const zoom of [1.25, 1.5, 1.75]) {
      act(() => useAppStore.getState().setZoom(zoom));
      act(() => vi.advanceTimersByTime(100));
    }
    expect(calls).toHaveLength(2);
    // Meanwhile the old image is stretched to the new zoom.
    expect(box(0)).toHaveStyle({ width: "1050px" });
    expect(box(0).querySelector<HTMLElement>(".pdf-page-layer")!.style.transform).toBe("scale(1.75)");
    act(() => vi.advanceTimersByTime(50));
    expect(calls.slice(2).map((c) => [c.args.pageIndex, (c.args.options as { scale: number }).scale])).toEqual([
      [0, 2.625],
      [1, 2.625],
    ]);
  });

  it("a new file version rebuilds every slot, which renders again when near", async () => {
    const calls = await openDocument(2);
    render(<ContinuousView path="/d/long.pdf" onPageMenu={() => {}} />);
    near([0]);
    answer(calls[0]!);
    await flush();
    const before = slot(0);
    act(() => useAppStore.getState().bumpFileVersion());
    expect(slot(0)).not.toBe(before);
    expect(document.querySelectorAll("img")).toHaveLength(0);
    expect(box(0)).toHaveStyle({ width: "595px", height: "842px" });
    near([0]);
    expect(renderedPages(calls)).toEqual([0, 0]);
  });

  it("asks for a collection once the view is still after a burst of page images, never while it scrolls", async () => {
    const collect = vi.fn();
    resetViewerCollectorForTests(collect);
    const pages = IMAGES_BEFORE_COLLECTION + 2;
    const calls = await openDocument(pages);
    render(<ContinuousView path="/d/long.pdf" onPageMenu={() => {}} />);
    vi.useFakeTimers();
    const container = document.getElementById("pdf-viewport-scroll")!;
    for (let i = 0; i < pages; i++) {
      near([i]);
      expect(renderedPages(calls).at(-1)).toBe(i);
      answer(calls.at(-1)!);
      await flush();
      act(() => void container.dispatchEvent(new Event("scroll")));
      act(() => vi.advanceTimersByTime(STILL_BEFORE_COLLECTION_MS / 2));
    }
    expect(document.querySelectorAll("img").length).toBeGreaterThan(0);
    expect(collect).not.toHaveBeenCalled();
    // Still scrolling: nothing yet.
    for (let n = 0; n < 5; n++) {
      act(() => void container.dispatchEvent(new Event("scroll")));
      act(() => vi.advanceTimersByTime(STILL_BEFORE_COLLECTION_MS - 1));
    }
    expect(collect).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(collect).toHaveBeenCalledTimes(1);
    resetViewerCollectorForTests();
  });
});

describe("continuous view page tracking", () => {
  /** Places the container at 0..600 and each slot at the given span, in client coordinates. */
  function layout(spans: [number, number][]) {
    const rect = (top: number, bottom: number) =>
      ({ top, bottom, left: 0, right: 600, width: 600, height: bottom - top, x: 0, y: top }) as DOMRect;
    document.getElementById("pdf-viewport-scroll")!.getBoundingClientRect = () => rect(0, 600);
    spans.forEach(([top, bottom], i) => (slot(i).getBoundingClientRect = () => rect(top, bottom)));
  }
  const scroll = () =>
    act(() => void document.getElementById("pdf-viewport-scroll")!.dispatchEvent(new Event("scroll")));

  it.each([
    {
      name: "the largest visible part wins",
      spans: [
        [-700, 100],
        [140, 940],
        [980, 1780],
      ],
      page: 1,
    },
    {
      name: "ties go to the first",
      spans: [
        [-500, 300],
        [300, 1100],
        [1140, 1940],
      ],
      page: 0,
    },
    {
      name: "a page wholly inside the view",
      spans: [
        [-1000, -200],
        [-160, 640],
        [680, 1480],
      ],
      page: 1,
    },
  ] as { name: string; spans: [number, number][]; page: number }[])("$name", async ({ spans, page }) => {
    await openDocument(3);
    render(<ContinuousView path="/d/long.pdf" onPageMenu={() => {}} />);
    layout(spans);
    scroll();
    expect(useAppStore.getState().currentPage).toBe(page);
  });

  it.each([
    { name: "out, as fit page does", from: 2, to: 1 },
    { name: "in", from: 1, to: 1.5 },
  ])("a zoom $name keeps the current page where it stood in the view", async ({ from, to }) => {
    await openDocument(36);
    act(() => useAppStore.getState().setZoom(from));
    render(<ContinuousView path="/d/long.pdf" onPageMenu={() => {}} />);
    // Slots as high as their drawn page box, 40 px apart, below 40 px of padding.
    const container = document.getElementById("pdf-viewport-scroll")!;
    let scrollTop = 0;
    Object.defineProperty(container, "scrollTop", {
      configurable: true,
      get: () => scrollTop,
      set: (v: number) => void (scrollTop = v),
    });
    const height = () => Number.parseFloat(box(0).style.height);
    const slotTop = (i: number) => 40 + i * (height() + 40);
    const rect = (top: number, height: number) =>
      ({ top, bottom: top + height, left: 0, right: 600, width: 600, height, x: 0, y: top }) as DOMRect;
    container.getBoundingClientRect = () => rect(0, 600);
    for (let i = 0; i < 36; i++) {
      slot(i).getBoundingClientRect = () => rect(slotTop(i) - scrollTop, height());
    }
    Element.prototype.scrollIntoView = () => {};
    act(() => useAppStore.getState().setCurrentPage(15));
    // The reader scrolled 100 px into page 16.
    scrollTop = slotTop(15) + 100;
    act(() => void container.dispatchEvent(new Event("scroll")));
    expect(useAppStore.getState().currentPage).toBe(15);

    act(() => useAppStore.getState().setZoom(to));
    expect(slot(15).getBoundingClientRect().top).toBeCloseTo((-100 * to) / from);
    act(() => void container.dispatchEvent(new Event("scroll")));
    expect(useAppStore.getState().currentPage).toBe(15);
    delete (Element.prototype as Partial<Element>).scrollIntoView;
  });

  it("scrolls smoothly to a page chosen elsewhere and ignores scrolling for 700 ms", async () => {
    await openDocument(3);
    render(<ContinuousView path="/d/long.pdf" onPageMenu={() => {}} />);
    const scrolled: Element[] = [];
    const options: unknown[] = [];
    Element.prototype.scrollIntoView = function (this: Element, o?: boolean | ScrollIntoViewOptions) {
      scrolled.push(this);
      options.push(o);
    };
    vi.useFakeTimers();
    act(() => useAppStore.getState().setCurrentPage(2));
    expect(scrolled).toEqual([slot(2)]);
    expect(options).toEqual([{ behavior: "smooth", block: "start" }]);

    // The smooth scroll passes page 1 on its way: tracking is suspended meanwhile.
    layout(
      [
        [-1700, -900],
        [-860, -60],
        [-20, 780],
      ].map(([a, b]) => [a! + 400, b! + 400]) as [number, number][],
    );
    scroll();
    expect(useAppStore.getState().currentPage).toBe(2);
    act(() => vi.advanceTimersByTime(PROGRAMMATIC_SCROLL_MS));
    scroll();
    expect(useAppStore.getState().currentPage).toBe(1);
    // A page set by tracking does not scroll the view again.
    expect(scrolled).toHaveLength(1);
    delete (Element.prototype as Partial<Element>).scrollIntoView;
  });

  it("shows the end of the document down to the bottom of the last page when asked, not only its top", async () => {
    await openDocument(3);
    render(<ContinuousView path="/d/long.pdf" onPageMenu={() => {}} />);
    const container = document.getElementById("pdf-viewport-scroll")!;
    Object.defineProperty(container, "scrollHeight", { configurable: true, value: 2600 });
    const toTop = vi.fn();
    const scrollTo = vi.fn();
    Element.prototype.scrollIntoView = toTop;
    container.scrollTo = scrollTo as typeof container.scrollTo;
    // From page 1: the last page becomes current and the view goes to the very end.
    act(() => {
      window.dispatchEvent(new Event(SHOW_DOCUMENT_END_EVENT));
      useAppStore.getState().setCurrentPage(2);
    });
    expect(scrollTo.mock.calls).toEqual([[{ top: 2600, behavior: "smooth" }]]);
    expect(toTop).not.toHaveBeenCalled();
    // Already on the last page: the end again.
    act(() => void window.dispatchEvent(new Event(SHOW_DOCUMENT_END_EVENT)));
    expect(scrollTo).toHaveBeenCalledTimes(2);
    // Any other way to a page shows its top.
    act(() => useAppStore.getState().setCurrentPage(0));
    act(() => useAppStore.getState().setCurrentPage(2));
    expect(toTop.mock.calls).toEqual([
      [{ behavior: "smooth", block: "start" }],
      [{ behavior: "smooth", block: "start" }],
    ]);
    expect(scrollTo).toHaveBeenCalledTimes(2);
    delete (Element.prototype as Partial<Element>).scrollIntoView;
  });

  it.each([
    // The view was scrolled back to the top while tracking rested: page 3 is out of sight.
    {
      name: "out of sight is replaced by the page in view",
      spans: [
        [40, 840],
        [880, 1680],
        [1720, 2520],
      ],
      page: 0,
    },
    // The last page cannot reach the top, so page 2 shows more of itself: page 3 stays.
    {
      name: "still in view is kept",
      spans: [
        [-1100, -300],
        [-260, 540],
        [580, 1380],
      ],
      page: 2,
    },
  ] as { name: string; spans: [number, number][]; page: number }[])(
    "when tracking resumes, a page scrolled to that is $name",
    async ({ spans, page }) => {
      await openDocument(3);
      render(<ContinuousView path="/d/long.pdf" onPageMenu={() => {}} />);
      vi.useFakeTimers();
      act(() => useAppStore.getState().setCurrentPage(2));
      layout(spans);
      scroll();
      expect(useAppStore.getState().currentPage).toBe(2);
      act(() => vi.advanceTimersByTime(PROGRAMMATIC_SCROLL_MS));
      expect(useAppStore.getState().currentPage).toBe(page);
    },
  );
});
