// The start-up document's first image is asked for as soon as the document's summary is in the
// store, before the viewer is drawn: the engine renders it while the page draws the window. The
// slot that shows the page takes the call over (`takeFirstPage`, read by usePageRender); a slot
// drawn once the reply is in shows its image in its first drawing (`arrivedFirstPage`), without
// waiting for its decoding and a second drawing. An image no slot takes is let go after a while.
import type { AppState, AppStoreHook } from "../../state/appStore";
import { renderScale } from "../../state/zoom";
import { imageKey, prepareImage, renderQueue, type PreparedImage, type ShownPage } from "./pageImages";
import { releaseStartupPreview } from "./startupPreview";

/** How long the store is watched for the summary, and how long an image waits for its slot. */
export const FIRST_PAGE_LIMIT_MS = 10000;

const early = new Map<string, Promise<PreparedImage>>();
/** The early images whose reply is in, by key, until a slot takes them or they are let go. */
const arrived = new Map<string, ShownPage>();

let settle = () => {};
let settled = new Promise<void>((resolve) => (settle = resolve));

/**
 * Settles once the start-up document's first image is in (its reply; it may still be decoding),
 * or once it is known that there will be none (no start-up document, a failed open or render).
 */
export function startupFirstPageSettled(): Promise<void> {
  return settled;
}

/** There is no early image to wait for, or no longer. */
export function settleStartupFirstPage(): void {
  settle();
}

/** The key of the image the viewer shows first for this state: the current page at the zoom. */
function firstKey(state: AppState, ratio: number): { key: string; scale: number } | null {
  if (!state.currentFile || !state.pdfInfo || state.pdfInfo.page_count < 1) return null;
  const scale = renderScale(state.zoom, ratio);
  return { key: imageKey(state.currentFile, state.currentPage, state.fileVersion, scale), scale };
}

/**
 * Watches `store` until the open of `path` settles; when `path` is then the document shown, its
 * current page is rendered at once, as the viewer will ask for it.
 */
export function prefetchFirstPage(store: AppStoreHook, path: string): void {
  let done = false;
  let unsubscribe = () => {};
  const limit = setTimeout(() => stop(), FIRST_PAGE_LIMIT_MS);
  const stop = () => {
    settle();
    done = true;
    unsubscribe();
    clearTimeout(limit);
  };
  unsubscribe = store.subscribe((state) => {
    if (done || state.loading) return;
    done = true;
    unsubscribe();
    clearTimeout(limit);
    const ratio = typeof window === "undefined" ? 1 : window.devicePixelRatio || 1;
    const first = state.currentFile === path ? firstKey(state, ratio) : null;
    // The start-up document does not show a page, or another one: no preview of its first.
    if (!first || state.currentPage !== 0) releaseStartupPreview();
    if (!first || early.has(first.key)) return settle();
    const request = { path, pageIndex: state.currentPage, scale: first.scale };
    const ready = renderQueue()
      .request(request)
      .promise.then(async (reply) => {
        const { image, decoded } = prepareImage(reply);
        if (early.get(first.key) === ready) arrived.set(first.key, image.page);
        settle();
        if (decoded) await decoded;
        return image;
      });
    ready.catch(() => {
      releaseStartupPreview();
      settle();
    });
    early.set(first.key, ready);
    // Nobody came for it: the image goes.
    const letGo = () =>
      setTimeout(() => {
        if (early.get(first.key) !== ready) return;
        early.delete(first.key);
        arrived.delete(first.key);
        void ready.then((image) => image.release());
      }, FIRST_PAGE_LIMIT_MS);
    ready.then(letGo, letGo);
  });
}

/** The early render of `key`, once: the slot that asks takes it over. */
export function takeFirstPage(key: string): Promise<PreparedImage> | null {
  const ready = early.get(key);
  if (!ready) return null;
  early.delete(key);
  arrived.delete(key);
  return ready;
}

/**
 * The image of the early render of `key` once its reply is in (it may still be decoding), for a
 * slot's first drawing; the slot still takes the render over with `takeFirstPage`.
 */
export function arrivedFirstPage(key: string): ShownPage | null {
  return arrived.get(key) ?? null;
}

/** Forgets the early renders, for tests. */
export function forgetFirstPagesForTests(): void {
  early.clear();
  arrived.clear();
  settled = new Promise<void>((resolve) => (settle = resolve));
}
