// Cuts a streaming answer into parts that render on their own, so that a new piece of text only
// redraws the tail: fenced code (closed or still open) and Markdown blocks ending after a blank
// line. Every part starts at a line start outside a fence, so splitting again from the start of
// any part gives the same parts as splitting the whole text.

/** `start` and `end` delimit the part's source in the normalised text, fence lines included. */
export type StreamPart =
  | { kind: "markdown"; start: number; end: number; text: string }
  | { kind: "code"; start: number; end: number; text: string; language: string; closed: boolean };

export interface SplitState {
  text: string;
  parts: StreamPart[];
}

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})(.*)$/;

interface Fence {
  char: string;
  length: number;
  info: string;
}

function fenceOf(line: string): Fence | null {
  const body = line.endsWith("\n") ? line.slice(0, -1) : line;
  const m = FENCE_OPEN.exec(body);
  if (!m) return null;
  const marks = m[1]!;
  const info = m[2]!;
  // A backtick fence whose info string holds a backtick is inline code, not a fence.
  if (marks[0] === "`" && info.includes("`")) return null;
  return { char: marks[0]!, length: marks.length, info: info.trim() };
}

function closes(line: string, open: Fence): boolean {
  const close = fenceOf(line);
  return close !== null && close.char === open.char && close.length >= open.length && close.info === "";
}

function linesOf(text: string, from: number): { start: number; line: string }[] {
  const out: { start: number; line: string }[] = [];
  let at = from;
  while (at < text.length) {
    const lf = text.indexOf("\n", at);
    const end = lf < 0 ? text.length : lf + 1;
    out.push({ start: at, line: text.slice(at, end) });
    at = end;
  }
  return out;
}

/** Splits `text` from offset `from` (a part start) to its end. */
function splitFrom(text: string, from: number): StreamPart[] {
  const parts: StreamPart[] = [];
  const lines = linesOf(text, from);
  let mdStart = -1;
  let mdEnd = -1;
  let blankRun = false;
  const flushMarkdown = () => {
    if (mdStart >= 0) parts.push({ kind: "markdown", start: mdStart, end: mdEnd, text: text.slice(mdStart, mdEnd) });
    mdStart = -1;
    blankRun = false;
  };
  for (let i = 0; i < lines.length; i++) {
    const { start, line } = lines[i]!;
    const fence = fenceOf(line);
    if (fence) {
      flushMarkdown();
      let j = i + 1;
      let closed = false;
      while (j < lines.length) {
        if (closes(lines[j]!.line, fence)) {
          closed = true;
          break;
        }
        j++;
      }
      const bodyStart = start + line.length;
      const bodyEnd = j < lines.length ? lines[j]!.start : text.length;
      parts.push({
        kind: "code",
        start,
        end: closed ? lines[j]!.start + lines[j]!.line.length : text.length,
        text: text.slice(bodyStart, bodyEnd),
        language: fence.info.split(/\s+/)[0] ?? "",
        closed,
      });
      i = closed ? j : lines.length;
      if (!closed) return parts;
      continue;
    }
    const blank = line === "\n";
    if (mdStart >= 0 && blankRun && !blank) flushMarkdown();
    if (mdStart < 0) mdStart = start;
    mdEnd = start + line.length;
    blankRun = blank;
  }
  flushMarkdown();
  return parts;
}

/** CR LF becomes LF once the text holds a CR. */
export function normalizeStream(text: string): string {
  return text.includes("\r") ? text.replace(/\r\n/g, "\n") : text;
}

export function splitStream(text: string): StreamPart[] {
  return splitFrom(normalizeStream(text), 0);
}

/**
 * Splits `text` again, reusing the parts of the previous state when the text only grew: all
 * parts but the last two are kept as they were (the same objects, so their renders are kept).
 */
export function splitStreamIncremental(previous: SplitState | null, raw: string): SplitState {
  const text = normalizeStream(raw);
  if (!previous || !text.startsWith(previous.text) || previous.parts.length < 2) {
    return { text, parts: splitFrom(text, 0) };
  }
  const keep = previous.parts.slice(0, -2);
  const from = previous.parts[previous.parts.length - 2]!.start;
  return { text, parts: [...keep, ...splitFrom(text, from)] };
}

// A finished answer is drawn block by block, each block memoised by its text. A cut is made
// only where Markdown could not join the two sides: before a block at the left margin that
// does not start a list item (an indented line may continue a list item or be indented code,
// and a list item may continue the list above). Link and footnote definitions reach across
// blocks, and so do HTML blocks that run over blank lines: a text with either stays whole.
const DEFINITION = /^ {0,3}\[[^\]\n]+\]:/m;
const LONG_HTML = /^ {0,3}(<[!?]|<(script|pre|style|textarea)(\s|>|$))/im;
const JOINS_ABOVE = /^([ \t]|[-*+]([ \t]|$)|\d{1,9}[.)]([ \t]|$))/;

/** The sources of the blocks of a whole answer, in order; joined they give the text (LF line ends). */
export function markdownBlocks(raw: string): string[] {
  const text = normalizeStream(raw);
  if (text === "") return [];
  if (DEFINITION.test(text) || LONG_HTML.test(text)) return [text];
  const blocks: string[] = [];
  for (const part of splitFrom(text, 0)) {
    const source = text.slice(part.start, part.end);
    if (blocks.length > 0 && JOINS_ABOVE.test(source)) blocks[blocks.length - 1] += source;
    else blocks.push(source);
  }
  return blocks;
}
