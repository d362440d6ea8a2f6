import { describe, expect, it } from "vitest";
import type { TextBlock } from "../../bridge/commands";
import {
  blockBox,
  blurCommits,
  editorBox,
  fitTextSize,
  fontAppearance,
  isUnchanged,
  layoutEditText,
  normaliseEditText,
  overlayScale,
  type Measure,
} from "./textFit";

/** Every character 0.5 em wide, whatever the font. */
const halfEm: Measure = (text, font) => text.length * 0.5 * Number(/(\d+(?:\.\d+)?)px/.exec(font)![1]);

const block = (over: Partial<TextBlock> = {}): TextBlock => ({
  text: "Hello world",
  x: 100,
  y: 700,
  width: 66,
  height: 14.4,
  display_x: 100,
  display_y: 700,
  display_width: 66,
  display_height: 14.4,
  font_size: 12,
  color: "#000000",
  font_name: "Helvetica",
  bg_color: "#ffffff",
  ...over,
});

describe("normalising the typed text", () => {
  it.each([
    ["line ends", "a\r\nb", "a\nb"],
    ["odd spaces", "a\u00a0b\u2007c\u202fd", "a b c d"],
    ["curly quotes", "\u2018a\u2019 \u201cb\u201d", "'a' \"b\""],
    ["dashes", "a\u2013b\u2014c", "a-b-c"],
    ["runs of blanks inside a line", "a  \t b", "a b"],
    ["trailing blanks of every line", "a  \nb\t", "a\nb"],
    ["leading blanks stay", "  a", " a"],
  ])("%s", (_, typed, sent) => expect(normaliseEditText(typed)).toBe(sent));

  it.each([
    ["the same text", "Hello world", true],
    ["trailing blanks", "Hello world  \n", true],
    ["doubled spaces", "Hello  world", true],
    ["curly quotes against straight ones", "\u201cHi\u201d", true],
    ["a changed word", "Hello there", false],
  ])("%s is unchanged: %s", (_, typed, same) => {
    const original = typed.includes("Hi") ? '"Hi"' : "Hello world";
    expect(isUnchanged(typed, original)).toBe(same);
  });
});

describe("fitting by shrinking", () => {
  it("keeps the block's size when the text fits", () => {
    expect(fitTextSize("Hello world", block(), halfEm)).toBe(12);
  });

  it("shrinks a twice as long text in half-point steps until it fits", () => {
    // 23 characters in a box 66 pt wide and 14.4 pt high: down to 6.5 the text takes two lines
    // that are too high together; at 6 the two lines of 7.2 pt fit.
    expect(fitTextSize("Hello world Hello world", block(), halfEm)).toBe(6);
    const wide = block({ width: 132, height: 30 });
    // Two lines of 11 characters at 12 pt need 28.8 pt; one line of 23 needs 138 pt.
    expect(fitTextSize("Hello world Hello world", wide, halfEm)).toBe(12);
    // 12 and 11.5 wrap it onto two lines; at 11 it fills the one line exactly.
    expect(fitTextSize("Hello world Hello world!", block({ width: 132 }), halfEm)).toBe(11);
  });

  it("never goes below 5.5 and starts there for tiny blocks", () => {
    expect(fitTextSize("x".repeat(500), block(), halfEm)).toBe(5.5);
    expect(fitTextSize("x", block({ font_size: 4 }), halfEm)).toBe(5.5);
  });

  it("sends a blank text at the block's size", () => {
    expect(fitTextSize("   ", block({ font_size: 9 }), halfEm)).toBe(9);
    expect(fitTextSize("", block({ font_size: 3 }), halfEm)).toBe(5.5);
  });

  it("wraps greedily at blanks, keeps empty lines and leaves a long word alone", () => {
    const laid = layoutEditText("aa bb cc\n\nverylongword", 30, 10, "Helvetica", halfEm);
    expect(laid.lines).toEqual(["aa bb", "cc", "", "verylongword"]);
    expect(laid.widest).toBe(60);
    expect(laid.height).toBe(48);
  });

  it("estimates without a measuring context", () => {
    const laid = layoutEditText("abcd\nab", 100, 10, "Helvetica", null);
    expect(laid.lines).toEqual(["abcd", "ab"]);
    expect(laid.widest).toBe(22);
    expect(laid.height).toBe(24);
  });
});

describe("fonts and placement", () => {
  it.each([
    ["Helvetica-BoldOblique", { weight: 700, style: "italic", family: "Helvetica, Arial, sans-serif" }],
    ["Times-Italic", { weight: 400, style: "italic", family: '"Times New Roman", Times, serif' }],
    ["CourierNew", { weight: 400, style: "normal", family: '"Courier New", Courier, monospace' }],
    ["ABCDEF+Garamond", { weight: 400, style: "normal", family: "Arial, sans-serif" }],
    ["", { weight: 400, style: "normal", family: "Helvetica, Arial, sans-serif" }],
  ])("%s", (name, look) => expect(fontAppearance(name)).toEqual(look));

  it("puts blocks over the displayed page and keeps the editor inside it", () => {
    const scale = overlayScale({ width: 612, height: 792 }, { width: 918, height: 1188 });
    const box = blockBox(block(), scale);
    expect(box).toEqual({ left: 150, top: 1188 - 714.4 * 1.5, width: 99, height: 14.4 * 1.5 });
    const near = editorBox({ left: 900, top: 1180, width: 50, height: 10 }, scale);
    expect(near).toEqual({ left: 918 - 180 - 4, top: 1188 - 28 - 28 - 4, width: 180, height: 28 });
  });
});

describe("leaving the editor", () => {
  it("commits only while the window has the focus", () => {
    expect(blurCommits(true)).toBe(true);
    expect(blurCommits(false)).toBe(false);
  });
});
