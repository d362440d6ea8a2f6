// Pure geometry of the viewer: which page a scroll position shows, and where on a page a click lands.

export interface Span {
  top: number;
  bottom: number;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * The index of the slot with the strictly largest visible height inside the view (the first in
 * document order wins ties), or null when no slot is visible.
 */
export function mostVisibleSlot(slots: readonly Span[], view: Span): number | null {
  let best: number | null = null;
  let bestHeight = 0;
  slots.forEach((slot, i) => {
    const visible = Math.min(slot.bottom, view.bottom) - Math.max(slot.top, view.top);
    if (visible > bestHeight) {
      best = i;
      bestHeight = visible;
    }
  });
  return best;
}

/**
 * The slots of a column (in document order, each below the one before) that reach into the view:
 * the index of the first one whose bottom lies below the view's top, found by halving, and the
 * spans from there on up to the first one that starts below the view. `spanOf` is called for
 * about log2(count) slots plus the ones in view.
 */
export function slotsInView(
  count: number,
  spanOf: (index: number) => Span,
  view: Span,
): { first: number; rects: Span[] } {
  let lo = 0;
  let hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (spanOf(mid).bottom <= view.top) lo = mid + 1;
    else hi = mid;
  }
  const rects: Span[] = [];
  for (let i = lo; i < count; i++) {
    const span = spanOf(i);
    if (span.top >= view.bottom) break;
    rects.push(span);
  }
  return { first: lo, rects };
}

/** How far a slot lies outside the view vertically (0 when any part of it is inside). */
export function distanceFromView(slot: Span, view: Span): number {
  if (slot.bottom < view.top) return view.top - slot.bottom;
  if (slot.top > view.bottom) return slot.top - view.bottom;
  return 0;
}

export function contains(box: Box, x: number, y: number): boolean {
  return x >= box.left && x <= box.left + box.width && y >= box.top && y <= box.top + box.height;
}

/**
 * The point in PDF points (origin bottom left) under a client position inside a page box that
 * shows a page of `width` × `height` points.
 */
export function pagePoint(box: Box, clientX: number, clientY: number, width: number, height: number) {
  const fx = box.width > 0 ? (clientX - box.left) / box.width : 0;
  const fy = box.height > 0 ? (clientY - box.top) / box.height : 0;
  return { pdfX: fx * width, pdfY: (1 - fy) * height };
}

/** The menu's top-left corner so that a menu of the given size stays `margin` px inside the window. */
export function placeInside(
  x: number,
  y: number,
  size: { width: number; height: number },
  win: { width: number; height: number },
  margin = 8,
) {
  const clampAxis = (at: number, extent: number, limit: number) =>
    Math.max(margin, Math.min(at, limit - extent - margin));
  return { left: clampAxis(x, size.width, win.width), top: clampAxis(y, size.height, win.height) };
}

/** The share of a scrollable range, in percent with one decimal; 0 when it cannot scroll. */
export function scrollShare(position: number, scrollSize: number, clientSize: number): number {
  const range = scrollSize - clientSize;
  if (range <= 0) return 0;
  return Math.round((position / range) * 1000) / 10;
}
