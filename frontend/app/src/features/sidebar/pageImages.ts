// The page images of a sidebar tab. The tab lists the first `shown` pages (50 more per
// load-more); of those, only the ones near the visible part of the list are rendered, in page
// order and one request at a time, and the images of rows scrolled far away are released (their
// size is kept, so the list does not jump). The first failed render ends the loading.
// The owner remounts the hook's component for another document, file version or page count,
// which drops everything loaded.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { renderPage, type PageImage } from "../../bridge/commands";

export const PAGE_BATCH = 50;
/** Rows this close to the visible part are rendered. */
export const NEAR_MARGIN = "600px 0px";
/** Rows farther than this from the visible part give their image back. */
export const KEEP_MARGIN = "3000px 0px";

export interface PageImages {
  /** The number of pages listed. */
  listed: number;
  /** Pages not listed yet, and the size of the next batch (0 when all are listed). */
  nextBatch: number;
  loadMore(): void;
  image(index: number): PageImage | undefined;
  /** The page's width / height once known (kept after its image is released). */
  aspect(index: number): number | undefined;
  loadingIndex: number | null;
  /** The ref of one row, observed for its distance from view. */
  rowRef(index: number): (el: Element | null) => void;
}

function toggled(set: ReadonlySet<number>, index: number, present: boolean): ReadonlySet<number> {
  if (set.has(index) === present) return set;
  const next = new Set(set);
  if (present) next.add(index);
  else next.delete(index);
  return next;
}

export function usePageImages(
  path: string,
  pageCount: number,
  scale: number,
  rootRef: RefObject<Element | null>,
): PageImages {
  const [shown, setShown] = useState(PAGE_BATCH);
  const [images, setImages] = useState<ReadonlyMap<number, PageImage>>(new Map());
  const [near, setNear] = useState<ReadonlySet<number>>(new Set());
  const [loadingIndex, setLoadingIndex] = useState<number | null>(null);
  const [stopped, setStopped] = useState(false);
  const aspects = useRef(new Map<number, number>());
  const mounted = useRef(true);
  const rows = useRef(new Map<number, Element>());
  const refs = useRef(new Map<number, (el: Element | null) => void>());
  const observers = useRef<{ near: IntersectionObserver; keep: IntersectionObserver } | null>(null);
  const listed = Math.min(pageCount, shown);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useLayoutEffect(() => {
    if (typeof IntersectionObserver === "undefined") return;
    const indexOf = (el: Element) => Number((el as HTMLElement).dataset.index);
    const nearObserver = new IntersectionObserver(
      (entries) => {
        setNear((set) => entries.reduce((s, e) => toggled(s, indexOf(e.target), e.isIntersecting), set));
      },
      { root: rootRef.current, rootMargin: NEAR_MARGIN },
    );
    const keepObserver = new IntersectionObserver(
      (entries) => {
        const released = entries.filter((e) => !e.isIntersecting).map((e) => indexOf(e.target));
        if (released.length === 0) return;
        setImages((map) => {
          if (!released.some((i) => map.has(i))) return map;
          const next = new Map(map);
          for (const i of released) next.delete(i);
          return next;
        });
      },
      { root: rootRef.current, rootMargin: KEEP_MARGIN },
    );
    observers.current = { near: nearObserver, keep: keepObserver };
    for (const el of rows.current.values()) {
      nearObserver.observe(el);
      keepObserver.observe(el);
    }
    return () => {
      nearObserver.disconnect();
      keepObserver.disconnect();
      observers.current = null;
    };
  }, [rootRef]);

  const rowRef = useCallback((index: number) => {
    let ref = refs.current.get(index);
    if (!ref) {
      let current: Element | null = null;
      ref = (el: Element | null) => {
        if (current) {
          observers.current?.near.unobserve(current);
          observers.current?.keep.unobserve(current);
          rows.current.delete(index);
        }
        current = el;
        if (el) {
          rows.current.set(index, el);
          observers.current?.near.observe(el);
          observers.current?.keep.observe(el);
        }
      };
      refs.current.set(index, ref);
    }
    return ref;
  }, []);

  // One request at a time: the first listed page near view that has no image.
  useEffect(() => {
    if (loadingIndex !== null || stopped) return;
    let next = -1;
    // Without an observer every listed page counts as near.
    const everyRow = typeof IntersectionObserver === "undefined";
    for (let i = 0; i < listed; i++) {
      if ((everyRow || near.has(i)) && !images.has(i)) {
        next = i;
        break;
      }
    }
    if (next < 0) return;
    // eslint-disable-next-line react-hooks/set-state-in-effect -- the mark of the request in flight is what holds back the next one
    setLoadingIndex(next);
    renderPage({ path, pageIndex: next, options: { scale, rotation: 0 } }).then(
      (image) => {
        if (!mounted.current) return;
        if (image.height > 0) aspects.current.set(next, image.width / image.height);
        setImages((map) => new Map(map).set(next, image));
        setLoadingIndex(null);
      },
      () => {
        if (!mounted.current) return;
        setStopped(true);
        setLoadingIndex(null);
      },
    );
  }, [loadingIndex, stopped, near, images, listed, path, scale]);

  return {
    listed,
    nextBatch: Math.min(PAGE_BATCH, pageCount - listed),
    loadMore: () => setShown((n) => n + PAGE_BATCH),
    image: (index) => images.get(index),
    aspect: (index) => aspects.current.get(index),
    loadingIndex,
    rowRef,
  };
}
