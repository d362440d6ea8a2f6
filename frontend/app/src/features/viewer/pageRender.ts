// Rendering of one page slot. The slot's identity is (path, page, file version); a new identity
// renders at once, a zoom change on the same identity renders once, 150 ms after the last change.
// Replies for inputs that have moved on, or for a slot that went away, are dropped (their image
// goes to the cache for a quick return); requests not sent yet are cancelled.
// A slot that is disabled holds no image: the continuous view disables slots far from view, which
// drops their image (keeping its size for the placeholder) and renders afresh when they come back.
// Images are rendered at the scale of `renderScale` for the screen's device pixel ratio, come from
// the shared cache when it holds them, and are decoded before they replace what the slot shows.
import { useEffect, useRef, useState } from "react";
import { describeError } from "../../state/describeError";
import { renderScale } from "../../state/zoom";
import { arrivedFirstPage, takeFirstPage } from "./firstPage";
import { viewerCollector } from "./idleCollection";
import { imageKey, pageImageCache, prepareImage, renderQueue, type PreparedImage, type ShownPage } from "./pageImages";

export type { PageImage } from "../../bridge/commands";
export type { ShownPage };

export const ZOOM_RENDER_DELAY_MS = 150;
const A4 = { width: 595, height: 842 };

interface Committed {
  identity: string;
  zoom: number;
  /** The scale the image was rendered at. */
  scale: number;
  /** The image's key in the cache, while the slot uses it. */
  key: string | null;
  page: ShownPage | null;
  error: string | null;
}

export interface PageRenderInput {
  path: string;
  pageIndex: number;
  fileVersion: number;
  zoom: number;
  /** False: no request, and an image already shown is released. */
  enabled: boolean;
  /** The page's size in points while no image tells it (A4 when not known either). */
  sizeHint?: { width: number; height: number } | null;
  /** How urgent the slot's request is while it waits (lower first); read when a call can go. */
  priority?: () => number;
}

interface KnownSize {
  identity: string;
  width: number;
  height: number;
}

export interface PageRenderState {
  page: ShownPage | null;
  committedZoom: number;
  logicalWidth: number;
  logicalHeight: number;
  loading: boolean;
  error: string | null;
}

/** The page's size in points from an image rendered at `scale`. */
function logicalSize(page: ShownPage, scale: number): { width: number; height: number } {
  return { width: page.width / scale, height: page.height / scale };
}

const identityOf = (i: PageRenderInput) => JSON.stringify([i.path, i.pageIndex, i.fileVersion]);

/**
 * What a slot shows in its first drawing: the start-up page's image when its reply is in already
 * (nothing is on the slot to be replaced, so it need not wait for the decoding), else nothing.
 * The slot's effect then takes that render over as usual, which draws the same image.
 */
function firstDrawn(input: PageRenderInput, ratio: number): Committed | null {
  if (!input.enabled) return null;
  const scale = renderScale(input.zoom, ratio);
  const page = arrivedFirstPage(imageKey(input.path, input.pageIndex, input.fileVersion, scale));
  return page ? { identity: identityOf(input), zoom: input.zoom, scale, key: null, page, error: null } : null;
}

/** The window's device pixel ratio, followed when the window moves to a screen of another ratio. */
export function useDevicePixelRatio(): number {
  const [ratio, setRatio] = useState(() => (typeof window === "undefined" ? 1 : window.devicePixelRatio || 1));
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(`(resolution: ${ratio}dppx)`);
    const onChange = () => setRatio(window.devicePixelRatio || 1);
    query.addEventListener?.("change", onChange);
    return () => query.removeEventListener?.("change", onChange);
  }, [ratio]);
  return ratio;
}

export function usePageRender(input: PageRenderInput): PageRenderState {
  const { path, pageIndex, fileVersion, zoom, enabled } = input;
  const identity = identityOf(input);
  const ratio = useDevicePixelRatio();
  const [committed, setCommitted] = useState<Committed | null>(() => firstDrawn(input, ratio));
  // The logical size of a released image, so that its placeholder keeps the page's shape.
  const [released, setReleased] = useState<KnownSize | null>(null);
  const lastSuccess = useRef<string | null>(null);
  const held = useRef<Committed | null>(null);
  const priority = useRef(input.priority);
  useEffect(() => {
    priority.current = input.priority;
  });
  const commit = (value: Committed | null) => {
    const old = held.current;
    held.current = value;
    setCommitted(value);
    // The old image goes back to the cache once the new one has taken its place.
    if (old?.key && old.key !== value?.key) pageImageCache().release(old.key);
  };

  useEffect(() => {
    if (!enabled) {
      const old = held.current;
      lastSuccess.current = null;
      if (old === null) return;
      if (old.page && old.scale > 0) setReleased({ identity: old.identity, ...logicalSize(old.page, old.scale) });
      commit(null);
      return;
    }
    const scale = renderScale(zoom, ratio);
    const key = imageKey(path, pageIndex, fileVersion, scale);
    if (held.current?.key === key) return;
    let live = true;
    let cancel = () => {};
    const show = (page: ShownPage) => {
      lastSuccess.current = identity;
      commit({ identity, zoom, scale, key, page, error: null });
    };
    const take = (image: PreparedImage) => {
      const page = pageImageCache().add(key, image);
      if (live) show(page);
      else pageImageCache().release(key);
    };
    const request = () => {
      const cached = pageImageCache().acquire(key);
      if (cached) {
        show(cached);
        return;
      }
      const fail = (error: unknown) => {
        if (live) commit({ identity, zoom, scale, key: null, page: null, error: describeError(error) });
      };
      // The start-up document's first page may be on its way already.
      const early = takeFirstPage(key);
      if (early) {
        early.then(take, fail);
        return;
      }
      const ticket = renderQueue().request({ path, pageIndex, scale }, () => priority.current?.() ?? 0);
      cancel = ticket.cancel;
      ticket.promise.then((reply) => {
        const { image, decoded } = prepareImage(reply);
        viewerCollector().imageArrived();
        if (decoded) void decoded.then(() => take(image));
        else take(image);
      }, fail);
    };
    if (lastSuccess.current !== identity) {
      request();
      return () => {
        live = false;
        cancel();
      };
    }
    const timer = setTimeout(request, ZOOM_RENDER_DELAY_MS);
    return () => {
      live = false;
      cancel();
      clearTimeout(timer);
    };
  }, [path, pageIndex, fileVersion, zoom, enabled, identity, ratio]);

  // The slot's image goes back to the cache when the slot goes away.
  useEffect(
    () => () => {
      const old = held.current;
      held.current = null;
      if (old?.key) pageImageCache().release(old.key);
    },
    [],
  );

  const current = committed && committed.identity === identity ? committed : null;
  const page = current?.page ?? null;
  const committedZoom = current?.zoom ?? zoom;
  const logical =
    page && current && current.scale > 0
      ? logicalSize(page, current.scale)
      : released && released.identity === identity
        ? released
        : (input.sizeHint ?? A4);
  return {
    page,
    committedZoom,
    logicalWidth: logical.width,
    logicalHeight: logical.height,
    loading: enabled && current === null,
    error: current?.error ?? null,
  };
}
