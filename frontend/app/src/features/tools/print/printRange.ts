// The page choice of the print dialog: the typed range read against the document's page count.

export type PrintPageMode = "all" | "current" | "range";

/** Why a typed range names no page: malformed text, or well-formed but wholly past the end. */
export type PrintRangeResult = { pages: number[] } | { error: "invalid_range" | "no_pages_selected" };

const RANGE = /^(\d+)\s*-\s*(\d+)$/;
const LEADING_INTEGER = /^[+-]?\d+/;

/**
 * Reads "1-3, 5, 8" into sorted 0-based indexes. A range or page past the last page is cut back
 * to the document (a range that starts past it names nothing); when nothing is left the
 * selection is empty. A part whose numbers are below 1 or reversed makes the text invalid; a
 * single page is the integer its part starts with ("3x" is page 3, "1-3-5" is page 1).
 */
export function readPrintRange(text: string, pageCount: number): PrintRangeResult {
  const parts = text
    .split(",")
    .map((part) => part.trim())
    .filter((part) => part !== "");
  if (parts.length === 0) return { error: "invalid_range" };
  const pages = new Set<number>();
  for (const part of parts) {
    const range = RANGE.exec(part);
    if (range) {
      const from = Number(range[1]);
      const to = Number(range[2]);
      if (from < 1 || from > to) return { error: "invalid_range" };
      for (let page = from; page <= Math.min(to, pageCount); page++) pages.add(page - 1);
      continue;
    }
    const single = LEADING_INTEGER.exec(part);
    if (!single) return { error: "invalid_range" };
    const page = Number(single[0]);
    if (page < 1) return { error: "invalid_range" };
    if (page <= pageCount) pages.add(page - 1);
  }
  if (pages.size === 0) return { error: "no_pages_selected" };
  return { pages: [...pages].sort((a, b) => a - b) };
}

/** The 0-based indexes the text names, or null when it names none. */
export function parsePrintRange(text: string, pageCount: number): number[] | null {
  const read = readPrintRange(text, pageCount);
  return "pages" in read ? read.pages : null;
}

/** P of the summary: the pages one copy prints (0 while a typed range names none). */
export function printedPageCount(mode: PrintPageMode, rangeText: string, pageCount: number): number {
  if (mode === "all") return pageCount;
  if (mode === "current") return 1;
  return parsePrintRange(rangeText, pageCount)?.length ?? 0;
}

export const MIN_COPIES = 1;
export const MAX_COPIES = 99;
export const clampCopies = (n: number) => Math.min(MAX_COPIES, Math.max(MIN_COPIES, n));
