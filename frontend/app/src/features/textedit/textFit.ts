// The pure rules of text-edit mode: cleaning the typed text, fitting it into the block's box by
// shrinking the font, the font a block is shown in, where blocks and the editor sit over the
// page, and when leaving the editor commits.
import type { TextBlock } from "../../bridge/commands";

/** The smallest size the fit goes down to, and its step, in points. */
export const MIN_FIT_SIZE = 5.5;
const FIT_STEP = 0.5;

/**
 * The typed text as it is sent: CRLF as LF; no-break, figure and narrow no-break spaces as
 * spaces; curly quotes straight; en and em dashes as hyphens; in every line runs of spaces or
 * tabs as one space and trailing blanks removed.
 */
export function normaliseEditText(value: string): string {
  return value
    .replace(/\r\n/g, "\n")
    .replace(/[\u00a0\u2007\u202f]/g, " ")
    .replace(/[\u2018\u2019]/g, "'")
    .replace(/[\u201c\u201d]/g, '"')
    .replace(/[\u2013\u2014]/g, "-")
    .split("\n")
    .map((line) => line.replace(/[ \t]{2,}/g, " ").replace(/[ \t]+$/, ""))
    .join("\n");
}

/** Whether the normalised value says nothing new: equal to the block's text once both are trimmed. */
export function isUnchanged(value: string, original: string): boolean {
  return normaliseEditText(value).trim() === original.trim();
}

export interface FontAppearance {
  weight: number;
  style: "normal" | "italic";
  family: string;
}

/** How text in a font of this name is shown; no name counts as Helvetica. */
export function fontAppearance(fontName: string | null | undefined): FontAppearance {
  const name = (fontName || "Helvetica").toLowerCase();
  let family = "Arial, sans-serif";
  if (name.includes("helvetica")) family = "Helvetica, Arial, sans-serif";
  else if (name.includes("times")) family = '"Times New Roman", Times, serif';
  else if (name.includes("courier")) family = '"Courier New", Courier, monospace';
  return {
    weight: name.includes("bold") ? 700 : 400,
    style: name.includes("italic") || name.includes("oblique") ? "italic" : "normal",
    family,
  };
}

/** Measures the width of a text at a CSS font; null when no measuring context exists. */
export type Measure = ((text: string, font: string) => number) | null;

let canvasContext: CanvasRenderingContext2D | null | undefined;

/** A measurer over a 2-D canvas context, or null where there is none (tests without canvas). */
export function canvasMeasure(): Measure {
  if (canvasContext === undefined) {
    try {
      canvasContext = typeof document === "undefined" ? null : document.createElement("canvas").getContext("2d");
    } catch {
      canvasContext = null;
    }
  }
  const context = canvasContext;
  if (!context) return null;
  return (text, font) => {
    context.font = font;
    return context.measureText(text).width;
  };
}

export interface EditLayout {
  lines: string[];
  widest: number;
  height: number;
}

/** The text wrapped greedily to width `width` at size `size` in the block's font. */
export function layoutEditText(
  text: string,
  width: number,
  size: number,
  fontName: string | null | undefined,
  measure: Measure,
): EditLayout {
  const lineHeight = Math.max(1.2 * size, 1);
  const sources = text.split("\n");
  if (!measure) {
    const longest = Math.max(0, ...sources.map((l) => [...l].length));
    return {
      lines: sources,
      widest: Math.min(width, longest * size * 0.55),
      height: Math.max(1, sources.length) * lineHeight,
    };
  }
  const look = fontAppearance(fontName);
  const font = `${look.style} ${look.weight} ${size}px ${look.family}`;
  const lines: string[] = [];
  let widest = 0;
  const close = (line: string) => {
    const kept = line.replace(/\s+$/u, "");
    lines.push(kept);
    widest = Math.max(widest, measure(kept, font));
  };
  for (const source of sources) {
    if (source.trim() === "") {
      lines.push("");
      continue;
    }
    const runs = source.match(/\s+|\S+/gu) ?? [];
    let current = "";
    for (const run of runs) {
      const blank = run.trim() === "";
      if (current !== "" && !blank && measure(current + run, font) > width) {
        close(current);
        current = run.replace(/^\s+/u, "");
      } else {
        current += run;
      }
    }
    close(current);
  }
  return { lines, widest, height: Math.max(1, lines.length) * lineHeight };
}

/** The largest size from the block's own (at least 5.5) down in 0.5 pt steps at which the text fits its box. */
export function fitTextSize(
  text: string,
  block: Pick<TextBlock, "width" | "height" | "font_size" | "font_name">,
  measure: Measure,
): number {
  const start = Math.max(MIN_FIT_SIZE, block.font_size);
  if (text.trim() === "") return start;
  const bw = Math.max(4, block.width);
  const bh = Math.max(4, block.height);
  for (let s = start; s >= MIN_FIT_SIZE; s -= FIT_STEP) {
    const laid = layoutEditText(text, bw, s, block.font_name, measure);
    if (laid.widest <= bw + 0.5 && laid.height <= bh + 0.5) return s;
  }
  return MIN_FIT_SIZE;
}

export interface ScreenBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Scales from page points to the overlay's pixels. */
export interface OverlayScale {
  horizontal: number;
  vertical: number;
  /** The mean of the two: the block zoom that sizes fonts. */
  zoom: number;
  width: number;
  height: number;
}

export function overlayScale(page: { width: number; height: number }, layer: { width: number; height: number }) {
  const horizontal = layer.width / Math.max(1, page.width);
  const vertical = layer.height / Math.max(1, page.height);
  return { horizontal, vertical, zoom: (horizontal + vertical) / 2, width: layer.width, height: layer.height };
}

/** A block's outline over the displayed page (origin top-left). */
export function blockBox(block: TextBlock, scale: OverlayScale): ScreenBox {
  return {
    left: block.display_x * scale.horizontal,
    top: scale.height - (block.display_y + block.display_height) * scale.vertical,
    width: Math.max(block.display_width * scale.horizontal, 20),
    height: Math.max(block.display_height * scale.vertical, 10),
  };
}

/** The editor's box: at least 180 px wide, 28 to 180 px high, 4 px inside the page with room for the hint. */
export function editorBox(box: ScreenBox, scale: OverlayScale): ScreenBox {
  const width = Math.max(box.width, 180);
  const height = Math.min(Math.max(box.height + 8, 28), 180);
  return {
    left: Math.min(Math.max(box.left, 4), Math.max(4, scale.width - width - 4)),
    top: Math.min(Math.max(box.top, 4), Math.max(4, scale.height - height - 28 - 4)),
    width,
    height,
  };
}

/**
 * Whether leaving the editor commits: only while the window itself has the focus. A blur that
 * comes from switching to another window keeps the editor open and sends nothing.
 */
export function blurCommits(windowFocused: boolean): boolean {
  return windowFocused;
}
