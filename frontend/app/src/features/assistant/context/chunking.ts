// Passages of a page text: windows of 1500 characters overlapping by 200, each cut after the last
// line feed, full stop or semicolon of its second half when there is one.
export const CHUNK_LENGTH = 1500;
export const CHUNK_OVERLAP = 200;

function isHigh(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

function isLow(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

/**
 * Where the passages of one page's text stand in it: start and end of each, in turn (lengths in
 * UTF-16 code units, no character split in two).
 */
export function chunkSpans(raw: string): number[] {
  const text = raw.trim();
  if (text === "") return [];
  const lead = raw.length - raw.trimStart().length;
  const spans: number[] = [];
  const add = (from: number, to: number) => {
    const slice = text.slice(from, to);
    const start = from + (slice.length - slice.trimStart().length);
    const end = from + slice.trimEnd().length;
    if (end > start) spans.push(lead + start, lead + end);
  };
  if (text.length <= CHUNK_LENGTH) {
    spans.push(lead, lead + text.length);
    return spans;
  }
  let s = 0;
  for (;;) {
    let e = Math.min(s + CHUNK_LENGTH, text.length);
    if (e < text.length) {
      const window = text.slice(s, e);
      const p = Math.max(window.lastIndexOf("\n"), window.lastIndexOf(". "), window.lastIndexOf("; "));
      if (p > CHUNK_LENGTH / 2) e = s + p + 1;
      else if (isHigh(text.charCodeAt(e - 1)) && isLow(text.charCodeAt(e))) e -= 1;
    }
    add(s, e);
    if (e >= text.length) return spans;
    let next = Math.max(e - CHUNK_OVERLAP, s + 1);
    if (isLow(text.charCodeAt(next)) && isHigh(text.charCodeAt(next - 1)) && next - 1 > s) next -= 1;
    s = next;
  }
}

/** The passages of one page's text. */
export function chunkText(raw: string): string[] {
  const spans = chunkSpans(raw);
  const chunks: string[] = [];
  for (let k = 0; k < spans.length; k += 2) chunks.push(raw.slice(spans[k], spans[k + 1]));
  return chunks;
}
