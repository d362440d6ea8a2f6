// All pages in one column. Slots render lazily when they come within 200 px of the visible area,
// the slots nearest the view first; a slot more than a few viewport heights away releases its
// image (its placeholder keeps the last known size) and cancels a request not sent yet, and
// renders again when it comes near, so long documents hold a bounded number of images. The
// current page follows the scroll position; a page changed from elsewhere is scrolled into view,
// and a zoom change keeps the current page where it was in the view.
import { TriangleAlert } from "lucide-react";
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { useAppStore } from "../../state/appStore";
import { distanceFromView, mostVisibleSlot, slotsInView } from "./geometry";
import { PageLayer } from "./PageLayer";
import { TextEditLayer } from "../textedit/TextEditLayer";
import { usePageRender } from "./pageRender";
import { usePageSize } from "./pageSize";
import { usePageAlignment } from "./usePageAlignment";
import { ViewportFrame, type PageMenuRequest } from "./ViewportFrame";

/** Slots within this margin of the visible area render. */
export const NEAR_MARGIN = "200px";
/** Slots further than this (two viewport heights) above or below the visible area release their image. */
export const KEEP_MARGIN = "200% 0px";
/** Scroll tracking rests this long after the view scrolls to a page by itself. */
export const PROGRAMMATIC_SCROLL_MS = 700;
/**
 * The window event that asks the continuous view for the end of the document (the End key): the
 * last page is then shown down to its bottom, not only from its top.
 */
export const SHOW_DOCUMENT_END_EVENT = "quiva-show-document-end";

type Observe = (el: Element, setActive: (active: boolean) => void) => () => void;

/**
 * Two observers on the scroll container: one activates slots that come near, the other releases
 * slots that went far. Without IntersectionObserver every slot is active.
 */
function useSlotObservers(containerRef: RefObject<HTMLDivElement | null>): Observe | null {
  const [observe, setObserve] = useState<Observe | null>(null);
  useEffect(() => {
    const root = containerRef.current;
    if (typeof IntersectionObserver === "undefined" || !root) {
      setObserve(() => (_el: Element, setActive: (active: boolean) => void) => {
        setActive(true);
        return () => {};
      });
      return;
    }
    const handlers = new Map<Element, (active: boolean) => void>();
    const near = new IntersectionObserver(
      (entries) => {
        for (const e of entries) if (e.isIntersecting) handlers.get(e.target)?.(true);
      },
      { root, rootMargin: NEAR_MARGIN },
    );
    const keep = new IntersectionObserver(
      (entries) => {
        for (const e of entries) if (!e.isIntersecting) handlers.get(e.target)?.(false);
      },
      { root, rootMargin: KEEP_MARGIN },
    );
    setObserve(() => (el: Element, setActive: (active: boolean) => void) => {
      handlers.set(el, setActive);
      near.observe(el);
      keep.observe(el);
      return () => {
        handlers.delete(el);
        near.unobserve(el);
        keep.unobserve(el);
      };
    });
    return () => {
      near.disconnect();
      keep.disconnect();
      handlers.clear();
    };
  }, [containerRef]);
  return observe;
}

const PageSlot = memo(function PageSlot({
  path,
  index,
  fileVersion,
  zoom,
  total,
  centred,
  observe,
  sizeHint,
}: {
  sizeHint: { width: number; height: number } | null;
  path: string;
  index: number;
  fileVersion: number;
  zoom: number;
  total: number;
  centred: boolean;
  observe: Observe | null;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [active, setActive] = useState(false);
  useEffect(() => (observe && ref.current ? observe(ref.current, setActive) : undefined), [observe]);
  // A waiting request goes in the order of the slots' distance from the visible area.
  const priority = useCallback(() => {
    const el = ref.current;
    const view = el?.closest(".pdf-viewport");
    return el && view ? distanceFromView(el.getBoundingClientRect(), view.getBoundingClientRect()) : 0;
  }, []);
  const render = usePageRender({ path, pageIndex: index, fileVersion, zoom, enabled: active, sizeHint, priority });
  let body;
  const textEditMode = useAppStore((s) => s.textEditMode);
  const logical = { width: render.logicalWidth, height: render.logicalHeight };
  if (render.page)
    body = (
      <PageLayer render={render} zoom={zoom} pageIndex={index}>
        {textEditMode && (
          <TextEditLayer
            path={path}
            pageIndex={index}
            fileVersion={fileVersion}
            page={logical}
            layer={{ width: logical.width * render.committedZoom, height: logical.height * render.committedZoom }}
          />
        )}
      </PageLayer>
    );
  else if (render.loading) body = <span className="spinner spinner-small" aria-busy="true" />;
  else if (render.error !== null)
    body = <TriangleAlert size={18} className="text-neutral-300" aria-label={render.error} />;
  else body = <span className="text-sm font-semibold tracking-widest text-neutral-300">PDF</span>;
  return (
    <div
      ref={ref}
      id={`page-${index}`}
      data-page-index={index}
      className="pdf-page-slot"
      style={centred ? { marginInline: "auto" } : undefined}
    >
      <div
        className="pdf-page-chrome"
        style={{ width: render.logicalWidth * zoom, height: render.logicalHeight * zoom }}
      >
        {render.page ? body : <div className="flex h-full items-center justify-center">{body}</div>}
      </div>
      <div className="pdf-page-label" style={{ marginTop: 8 }}>
        {index + 1} / {total}
      </div>
    </div>
  );
});

export function ContinuousView({ path, onPageMenu }: { path: string; onPageMenu: (request: PageMenuRequest) => void }) {
  const zoom = useAppStore((s) => s.zoom);
  const fileVersion = useAppStore((s) => s.fileVersion);
  const count = useAppStore((s) => s.pdfInfo?.page_count ?? 0);
  const currentPage = useAppStore((s) => s.currentPage);
  const centred = usePageAlignment() === "center";
  const containerRef = useRef<HTMLDivElement>(null);
  const observe = useSlotObservers(containerRef);
  // Until its own image arrives, every slot takes the shape of the first page.
  const sizeHint = usePageSize(path, 0, fileVersion);
  // The page this view last put into the store (or scrolled to), and whether a scroll it started
  // is still under way.
  const shownPage = useRef<number | null>(null);
  const programmatic = useRef<ReturnType<typeof setTimeout> | null>(null);

  const track = useCallback(() => {
    const el = containerRef.current;
    if (!el) return;
    const view = el.getBoundingClientRect();
    // Only the slots around the view are measured: a long document would otherwise measure
    // every slot on every scroll event.
    const slots = Array.from(el.querySelectorAll<HTMLElement>("[data-page-index]"));
    const { first, rects } = slotsInView(slots.length, (i) => slots[i]!.getBoundingClientRect(), view);
    const found = mostVisibleSlot(rects, view);
    if (found === null) return;
    const best = first + found;
    shownPage.current = best;
    if (useAppStore.getState().currentPage !== best) useAppStore.getState().setCurrentPage(best);
  }, []);

  const onScroll = useCallback(() => {
    if (programmatic.current === null) track();
  }, [track]);

  /**
   * Suspends tracking while the view scrolls to `page` by itself. When the time is up and that
   * page is out of sight (the view was scrolled elsewhere meanwhile), the page in view is taken.
   */
  const suspendTracking = useCallback(
    (page: number) => {
      if (programmatic.current !== null) clearTimeout(programmatic.current);
      programmatic.current = setTimeout(() => {
        programmatic.current = null;
        const el = containerRef.current;
        const slot = el?.querySelector(`#page-${page}`);
        if (!el || !slot) return;
        const view = el.getBoundingClientRect();
        const rect = slot.getBoundingClientRect();
        if (mostVisibleSlot([rect], view) === null) track();
      }, PROGRAMMATIC_SCROLL_MS);
    },
    [track],
  );

  // A zoom change: where the current page stood in the view is noted while the old layout is
  // still there (the store tells its listeners before the view renders), and restored once the
  // pages have their new size. The part of the page above the view's top scales with the zoom.
  const zoomAnchor = useRef<{ page: number; offset: number; zoom: number } | null>(null);
  useEffect(
    () =>
      useAppStore.subscribe((state, prev) => {
        if (state.zoom === prev.zoom || state.currentFile !== prev.currentFile) return;
        const el = containerRef.current;
        const slot = el?.querySelector<HTMLElement>(`#page-${prev.currentPage}`);
        if (!el || !slot) return;
        const offset = el.getBoundingClientRect().top - slot.getBoundingClientRect().top;
        zoomAnchor.current = { page: prev.currentPage, offset, zoom: prev.zoom };
      }),
    [],
  );
  useLayoutEffect(() => {
    const anchor = zoomAnchor.current;
    zoomAnchor.current = null;
    const el = containerRef.current;
    const slot = el?.querySelector<HTMLElement>(`#page-${anchor?.page}`);
    if (!anchor || anchor.zoom === zoom || !el || !slot) return;
    const offset = anchor.offset > 0 ? (anchor.offset * zoom) / anchor.zoom : anchor.offset;
    const top = el.scrollTop + slot.getBoundingClientRect().top - el.getBoundingClientRect().top + offset;
    suspendTracking(anchor.page);
    el.scrollTop = Math.max(0, top);
  }, [zoom, suspendTracking]);

  // The end of the document was asked for: shown once the last page is the current one.
  const endWanted = useRef(false);
  const scrollToEnd = useCallback(
    (page: number) => {
      const el = containerRef.current;
      if (!el) return;
      suspendTracking(page);
      el.scrollTo?.({ top: el.scrollHeight, behavior: "smooth" });
    },
    [suspendTracking],
  );
  useEffect(() => {
    const onEnd = () => {
      const last = count - 1;
      if (last < 0 || useAppStore.getState().textEditMode) return;
      if (shownPage.current === last && useAppStore.getState().currentPage === last) scrollToEnd(last);
      else endWanted.current = true;
    };
    window.addEventListener(SHOW_DOCUMENT_END_EVENT, onEnd);
    return () => window.removeEventListener(SHOW_DOCUMENT_END_EVENT, onEnd);
  }, [count, scrollToEnd]);

  // A page chosen elsewhere (toolbar, keys, ...) is brought into view; the first time without motion.
  useLayoutEffect(() => {
    const first = shownPage.current === null;
    const toEnd = endWanted.current && currentPage === count - 1;
    endWanted.current = false;
    if (currentPage === shownPage.current) return;
    shownPage.current = currentPage;
    if (useAppStore.getState().textEditMode || (first && currentPage === 0)) return;
    if (toEnd) return scrollToEnd(currentPage);
    const slot = containerRef.current?.querySelector<HTMLElement>(`#page-${currentPage}`);
    if (!slot) return;
    suspendTracking(currentPage);
    slot.scrollIntoView?.({ behavior: first ? "auto" : "smooth", block: "start" });
  }, [currentPage, count, suspendTracking, scrollToEnd]);

  useEffect(
    () => () => {
      if (programmatic.current !== null) clearTimeout(programmatic.current);
    },
    [],
  );

  const slots = [];
  for (let index = 0; index < count; index++) {
    slots.push(
      <PageSlot
        key={`${path}\u0000${fileVersion}\u0000${index}`}
        path={path}
        index={index}
        fileVersion={fileVersion}
        zoom={zoom}
        total={count}
        centred={centred}
        observe={observe}
        sizeHint={sizeHint}
      />,
    );
  }
  return (
    <ViewportFrame
      id="pdf-viewport-scroll"
      containerRef={containerRef}
      padding="40px 32px"
      onScroll={onScroll}
      onPageMenu={onPageMenu}
    >
      <div className="flex w-full flex-col items-start gap-10">{slots}</div>
    </ViewportFrame>
  );
}
