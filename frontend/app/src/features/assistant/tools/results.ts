// The result objects of the reading and marking tools, built from the native commands' replies.
import type { CompareResult, PageSize, SearchHit, TextBlock, TextRect } from "../../../bridge/commands";
import type { PiiEntity, PiiHit } from "./detectors";
import { countByEntity } from "./detectors";

/** A rectangle in fractions of the displayed page, origin top left. */
export interface PageRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Hit rectangles in PDF points (y upwards) as page fractions from the top left. */
export const toPageFractions = (rects: readonly TextRect[], size: PageSize): PageRect[] =>
  rects.map((r) => ({
    x: r.left / size.width,
    y: (size.height - r.top) / size.height,
    width: (r.right - r.left) / size.width,
    height: (r.top - r.bottom) / size.height,
  }));

/** The smallest rectangle holding them all; undefined for none. */
export function boundingBox(rects: readonly PageRect[]): PageRect | undefined {
  if (rects.length === 0) return undefined;
  const x = Math.min(...rects.map((r) => r.x));
  const y = Math.min(...rects.map((r) => r.y));
  const right = Math.max(...rects.map((r) => r.x + r.width));
  const bottom = Math.max(...rects.map((r) => r.y + r.height));
  return { x, y, width: right - x, height: bottom - y };
}

/** Distinct 1-based pages of search hits, in the order found. */
export const hitPages = (hits: readonly SearchHit[]) => [...new Set(hits.map((h) => h.page_index + 1))];

export const searchResult = (hits: readonly SearchHit[]) => ({
  matches: hits.length,
  pages: hitPages(hits).slice(0, 40),
  preview: hits.slice(0, 8).map((h) => ({ page: h.page_index + 1, snippet: h.snippet.slice(0, 200) })),
});

/** The pages `highlight` marks (the first 50) and how many it leaves out. */
export const highlightPages = (pages: readonly number[]) => ({
  pages: pages.slice(0, 50),
  truncated_pages: Math.max(0, pages.length - 50),
});

export const textBlocksResult = (blocks: readonly TextBlock[]) =>
  blocks.slice(0, 120).map((b) => ({
    text: b.text.slice(0, 120),
    x: Math.round(b.x),
    y: Math.round(b.y),
    w: Math.round(b.width),
    h: Math.round(b.height),
  }));

export function compareResult(result: CompareResult) {
  const changed = result.diffs.filter((d) => d.diff_percentage > 0.5);
  return {
    identical: changed.length === 0,
    changed_pages: changed
      .slice(0, 50)
      .map((d) => ({ page: d.page + 1, diff_percent: Math.round(d.diff_percentage * 100) / 100 })),
  };
}

export const REDACTION_NEXT = "Nothing has been removed yet. Call apply_redactions to burn these boxes into the file.";

export const redactionResult = (hits: readonly PiiHit[], entities: readonly PiiEntity[], previewBoxes: number) => ({
  found: hits.length,
  preview_boxes: previewBoxes,
  by_entity: countByEntity(hits, entities),
  hits: hits.slice(0, 40),
  next: REDACTION_NEXT,
});

/** At most this many hits get preview boxes. */
export const MAX_PREVIEW_HITS = 200;

let counter = 0;
/** The id of an annotation a tool adds: "ai_", the time in base 36, "_", a counter of the run. */
export const nextAnnotationId = (nowMs: number = Date.now()) => `ai_${nowMs.toString(36)}_${counter++}`;

/** Whether an annotation was made by a tool (clear_highlights removes these). */
export const isToolAnnotation = (id: string) => id.startsWith("ai_");
