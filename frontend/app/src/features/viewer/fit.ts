// Fit to width and fit to page: the zoom at which the current page fills the viewer's inner
// width, or shows whole, measured on the real page size and the real viewport (its padding, the
// label under the page, and the vertical scroll bar that the fitted page will need or not).
import { useAppStore } from "../../state/appStore";
import { fitWidthZoom, MAX_ZOOM, MIN_ZOOM } from "../../state/zoom";
import { pageSize, type PageSize } from "./pageSize";

export interface ViewportMetrics {
  /** The container's inner size with no scroll bar shown. */
  width: number;
  height: number;
  /** Padding around the page column, both sides together. */
  padX: number;
  padY: number;
  /** What a page slot holds below and above its box (the page label). */
  slotExtraY: number;
  /** The width of a vertical scroll bar that takes room (0 for overlay scroll bars). */
  scrollbar: number;
  /** Several pages in one column: it scrolls vertically whatever the zoom. */
  stacked: boolean;
}

/** Down to whole percents (a rounded-up zoom would overflow by a pixel), within the limits. */
const settle = (zoom: number) => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, Math.floor(zoom * 100 + 1e-6) / 100));

const contentHeight = (page: PageSize, m: ViewportMetrics, zoom: number) => m.padY + page.height * zoom + m.slotExtraY;

/** The page's width fills the inner width; a page that then overflows the height leaves room for the scroll bar. */
export function fitWidthFor(page: PageSize, m: ViewportMetrics): number {
  const room = m.width - m.padX;
  let zoom = room / page.width;
  if (m.scrollbar > 0 && (m.stacked || contentHeight(page, m, zoom) > m.height)) {
    zoom = (room - m.scrollbar) / page.width;
  }
  return settle(zoom);
}

/** The whole page is in view, in width and in height. */
export function fitPageFor(page: PageSize, m: ViewportMetrics): number {
  const room = m.width - m.padX - (m.stacked ? m.scrollbar : 0);
  const zoom = Math.min(room / page.width, (m.height - m.padY - m.slotExtraY) / page.height);
  return settle(zoom);
}

let scrollbarWidth: number | null = null;

/** The width of the viewer's vertical scroll bar, measured once on a probe with the viewer's look. */
function measureScrollbar(doc: Document): number {
  if (scrollbarWidth !== null) return scrollbarWidth;
  const probe = doc.createElement("div");
  probe.className = "pdf-viewport";
  probe.style.cssText = "position:absolute;top:-1000px;width:100px;height:100px;overflow:scroll;visibility:hidden";
  doc.body.append(probe);
  scrollbarWidth = Math.max(0, probe.offsetWidth - probe.clientWidth);
  probe.remove();
  return scrollbarWidth;
}

const px = (value: string) => Number.parseFloat(value) || 0;

/** The metrics of the viewer's scroll container now shown, or null when there is none. */
export function measureViewport(doc: Document = document): ViewportMetrics | null {
  const el = doc.getElementById("pdf-viewport-scroll") ?? doc.getElementById("pdf-viewport-single");
  if (!el || el.clientWidth === 0) return null;
  const style = getComputedStyle(el);
  const borderX = px(style.borderLeftWidth) + px(style.borderRightWidth);
  const borderY = px(style.borderTopWidth) + px(style.borderBottomWidth);
  // The scroll bars shown now give their room back: the fit decides whether one is needed.
  const shownY = Math.max(0, el.offsetWidth - borderX - el.clientWidth);
  const shownX = Math.max(0, el.offsetHeight - borderY - el.clientHeight);
  const column = el.firstElementChild instanceof HTMLElement ? getComputedStyle(el.firstElementChild) : null;
  const slot = el.querySelector<HTMLElement>(".pdf-page-slot");
  const box = slot?.querySelector<HTMLElement>(".pdf-page-chrome");
  return {
    width: el.clientWidth + shownY,
    height: el.clientHeight + shownX,
    padX: column ? px(column.paddingLeft) + px(column.paddingRight) : 0,
    padY: column ? px(column.paddingTop) + px(column.paddingBottom) : 0,
    slotExtraY: slot && box ? Math.max(0, slot.getBoundingClientRect().height - box.getBoundingClientRect().height) : 0,
    scrollbar: measureScrollbar(doc),
    stacked: el.id === "pdf-viewport-scroll" && el.querySelectorAll("[data-page-index]").length > 1,
  };
}

/** Forgets the measured scroll bar, for tests. */
export function forgetScrollbarWidth(): void {
  scrollbarWidth = null;
}

/** The shown box of page `pageIndex` at `zoom`, in points: the size when the engine cannot tell it. */
function shownPageSize(doc: Document, pageIndex: number, zoom: number): PageSize | null {
  const box = doc.querySelector<HTMLElement>(`[data-page-index="${pageIndex}"] .pdf-page-chrome`);
  const rect = box?.getBoundingClientRect();
  if (!rect || rect.width === 0 || rect.height === 0 || !(zoom > 0)) return null;
  return { width: rect.width / zoom, height: rect.height / zoom };
}

export type FitKind = "width" | "page";

/**
 * The zoom that fits page `pageIndex` of the document into the viewer, or null when there is no
 * viewer to measure or no size to fit.
 */
export async function fitZoom(
  kind: FitKind,
  at: { path: string; pageIndex: number; fileVersion: number; zoom: number },
  doc: Document = document,
): Promise<number | null> {
  const size = await pageSize(at.path, at.pageIndex, at.fileVersion).catch(() =>
    shownPageSize(doc, at.pageIndex, at.zoom),
  );
  const metrics = measureViewport(doc);
  if (!size || !metrics) return null;
  return kind === "width" ? fitWidthFor(size, metrics) : fitPageFor(size, metrics);
}

/**
 * Fits the current page into the viewer as it is measured now. Without a viewer to measure, fit
 * to width falls back to the window's width and fit to page to 100 %.
 */
export async function fitCurrentPage(kind: FitKind): Promise<void> {
  const s = useAppStore.getState();
  if (!s.currentFile) return;
  const at = { path: s.currentFile, pageIndex: s.currentPage, fileVersion: s.fileVersion, zoom: s.zoom };
  const zoom = (await fitZoom(kind, at)) ?? (kind === "width" ? fitWidthZoom(window.innerWidth) : 1);
  const now = useAppStore.getState();
  // The user went to another document or page meanwhile: that one was not measured.
  if (now.currentFile === at.path && now.currentPage === at.pageIndex) now.setZoom(zoom);
}
