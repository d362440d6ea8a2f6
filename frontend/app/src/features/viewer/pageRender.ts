// Rendering of one page slot. The slot's identity is (path, page, file version); a new identity
// renders at once, a zoom change on the same identity renders once, 150 ms after the last change.
// Replies for inputs that have moved on, or for a slot that went away, are dropped.
// A slot that is disabled holds no image: the continuous view disables slots far from view, which
// drops their image (keeping its size for the placeholder) and renders afresh when they come back.
import { useEffect, useRef, useState } from "react";
import { renderPage, type PageImage } from "../../bridge/commands";
import { describeError } from "../../state/describeError";
import { RENDER_FACTOR } from "../../state/zoom";

export type { PageImage };

export const ZOOM_RENDER_DELAY_MS = 150;
const A4 = { width: 595, height: 842 };

interface Committed {
  identity: string;
  zoom: number;
  page: PageImage | null;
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
}

interface KnownSize {
  identity: string;
  width: number;
  height: number;
}

export interface PageRenderState {
  page: PageImage | null;
  committedZoom: number;
  logicalWidth: number;
  logicalHeight: number;
  loading: boolean;
  error: string | null;
}

/** The page's size in points from an image rendered at `zoom`. */
function logicalSize(page: PageImage, zoom: number): { width: number; height: number } {
  return { width: page.width / RENDER_FACTOR / zoom, height: page.height / RENDER_FACTOR / zoom };
}

const identityOf = (i: PageRenderInput) => JSON.stringify([i.path, i.pageIndex, i.fileVersion]);

export function usePageRender(input: PageRenderInput): PageRenderState {
  const { path, pageIndex, fileVersion, zoom, enabled } = input;
  const identity = identityOf(input);
  const [committed, setCommitted] = useState<Committed | null>(null);
  // The logical size of a released image, so that its placeholder keeps the page's shape.
  const [released, setReleased] = useState<KnownSize | null>(null);
  const lastSuccess = useRef<string | null>(null);
  const held = useRef<Committed | null>(null);
  const commit = (value: Committed | null) => {
    held.current = value;
    setCommitted(value);
  };

  useEffect(() => {
    if (!enabled) {
      const old = held.current;
      lastSuccess.current = null;
      if (old === null) return;
      if (old.page && old.zoom > 0) setReleased({ identity: old.identity, ...logicalSize(old.page, old.zoom) });
      commit(null);
      return;
    }
    let live = true;
    const request = () => {
      renderPage({
        path,
        pageIndex,
        options: { scale: zoom * RENDER_FACTOR, rotation: 0 },
      }).then(
        (page) => {
          if (!live) return;
          lastSuccess.current = identity;
          commit({ identity, zoom, page, error: null });
        },
        (error) => {
          if (live) commit({ identity, zoom, page: null, error: describeError(error) });
        },
      );
    };
    if (lastSuccess.current !== identity) {
      request();
      return () => {
        live = false;
      };
    }
    const timer = setTimeout(request, ZOOM_RENDER_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [path, pageIndex, fileVersion, zoom, enabled, identity]);

  const current = committed && committed.identity === identity ? committed : null;
  const page = current?.page ?? null;
  const committedZoom = current?.zoom ?? zoom;
  const logical =
    page && committedZoom > 0
      ? logicalSize(page, committedZoom)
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
