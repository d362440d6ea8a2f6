// The two page-range readers of the tool dialogs. Both take the 1-based text the user typed and
// the page count, and give 0-based indexes, ascending and without repetitions.

const ascending = (pages: Set<number>) => [...pages].sort((a, b) => a - b);

/**
 * The strict rule (extract, print): every piece must name pages of the document. Pieces are
 * split at commas and trimmed; "a-b" adds a to b, anything else is read from its leading digits.
 * Returns null when the text names no page or any piece is out of 1..pageCount or reversed.
 */
export function parseStrictPageRanges(text: string, pageCount: number): number[] | null {
  const pieces = text
    .split(",")
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
  if (pieces.length === 0) return null;
  const pages = new Set<number>();
  for (const piece of pieces) {
    const range = /^(\d+)\s*-\s*(\d+)$/.exec(piece);
    if (range) {
      const first = Number(range[1]);
      const last = Number(range[2]);
      if (first < 1 || last > pageCount || first > last) return null;
      for (let page = first; page <= last; page++) pages.add(page - 1);
      continue;
    }
    const lead = /^\d+/.exec(piece);
    if (!lead) return null;
    const page = Number(lead[0]);
    if (page < 1 || page > pageCount) return null;
    pages.add(page - 1);
  }
  return ascending(pages);
}

/** The integer of a text's leading digits after optional blanks, or null when there are none. */
function leadingNumber(text: string | undefined): number | null {
  const match = /^\s*(\d+)/.exec(text ?? "");
  return match ? Number(match[1]) : null;
}

/**
 * The lenient rule (export as images): pages outside 1..pageCount and unreadable pieces are
 * dropped silently; only an empty result means the text is unusable (an empty list).
 */
export function parseLenientPageRanges(text: string, pageCount: number): number[] {
  const pages = new Set<number>();
  for (const piece of text.split(",").map((p) => p.trim())) {
    if (piece.includes("-")) {
      const [from, to] = piece.split("-");
      const first = leadingNumber(from);
      const last = leadingNumber(to);
      if (first === null || last === null) continue;
      for (let page = Math.max(1, first); page <= Math.min(pageCount, last); page++) pages.add(page - 1);
      continue;
    }
    const page = leadingNumber(piece);
    if (page !== null && page >= 1 && page <= pageCount) pages.add(page - 1);
  }
  return ascending(pages);
}
