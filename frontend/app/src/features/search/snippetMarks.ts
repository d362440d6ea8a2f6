// The marked part of a search hit's snippet. The native side measures the match in bytes of the
// snippet's UTF-8 form; the snippet is cut into plain text around the matched characters, so that
// nothing of the page's text is ever read as markup.

export interface SnippetParts {
  before: string;
  match: string;
  after: string;
}

/** Bytes of one code point in UTF-8 (a lone surrogate is sent as U+FFFD, three bytes). */
function utf8Length(codePoint: number): number {
  if (codePoint < 0x80) return 1;
  if (codePoint < 0x800) return 2;
  if (codePoint < 0x10000) return 3;
  return 4;
}

/**
 * Splits `snippet` at the characters covered by the bytes [start, start + length) of its UTF-8
 * form. A byte range that begins or ends inside a character takes the whole character; a range
 * beyond the end is cut to it; an empty range marks nothing.
 */
export function splitSnippet(snippet: string, start: number, length: number): SnippetParts {
  const from = Math.max(0, Number.isFinite(start) ? start : 0);
  const to = from + Math.max(0, Number.isFinite(length) ? length : 0);
  if (to <= from) return { before: snippet, match: "", after: "" };
  let first = -1; // string index of the first marked character
  let last = snippet.length; // string index after the last marked character
  let byte = 0;
  let index = 0;
  for (const ch of snippet) {
    const end = byte + utf8Length(ch.codePointAt(0)!);
    if (first < 0 && end > from) first = index;
    if (byte >= to) {
      last = index;
      break;
    }
    byte = end;
    index += ch.length;
  }
  if (first < 0) return { before: snippet, match: "", after: "" };
  return { before: snippet.slice(0, first), match: snippet.slice(first, last), after: snippet.slice(last) };
}

/** A line join of the page text ("\r\n", "\r" or "\n") as one space. */
const LINE_JOIN = /\r\n|[\r\n\u2028\u2029]/g;

/**
 * The snippet's parts as one line of text: the page text joins its lines with "\r\n", which the
 * web view draws as nothing. Cut first and replace afterwards, so the byte offsets still count
 * in the text as the native side sent it.
 */
export function snippetLine(snippet: string, start: number, length: number): SnippetParts {
  const { before, match, after } = splitSnippet(snippet, start, length);
  const line = (text: string) => text.replace(LINE_JOIN, " ");
  return { before: line(before), match: line(match), after: line(after) };
}
