/**
 * The toolbar's typed page: the leading whole number of the text (as parseInt reads it, so "2.7"
 * is 2), as a 0-based index when it names a page from 1 to the page count; else null.
 */
export function parsePageField(text: string, pageCount: number): number | null {
  const n = Number.parseInt(text, 10);
  if (!Number.isFinite(n) || n < 1 || n > pageCount) return null;
  return n - 1;
}
