import { describe, expect, it } from "vitest";
import { snippetLine, splitSnippet } from "./snippetMarks";

/** The UTF-8 byte offset and length of `word` inside `text`, as the native side reports them. */
function bytesOf(text: string, word: string): [number, number] {
  const at = text.indexOf(word);
  const enc = new TextEncoder();
  return [enc.encode(text.slice(0, at)).length, enc.encode(word).length];
}

describe("splitSnippet", () => {
  it.each([
    ["plain ASCII", "Lorem ipsum dolor", "ipsum"],
    ["accented letters before the match", "città è già più lorem così", "lorem"],
    ["an accented match", "der Straße entlang", "Straße"],
    ["characters of three bytes", "東京都の地図と大阪", "地図"],
    ["characters of four bytes (outside the BMP)", "a 😀😀 b 𝄞 lorem 😀", "lorem"],
    ["a match at the very start", "über alles", "über"],
    ["a match at the very end", "il perché", "perché"],
  ])("marks exactly the matched word: %s", (_, text, word) => {
    const [start, length] = bytesOf(text, word);
    const parts = splitSnippet(text, start, length);
    expect(parts.match).toBe(word);
    expect(parts.before + parts.match + parts.after).toBe(text);
    expect(parts.before).toBe(text.slice(0, text.indexOf(word)));
  });

  it.each([
    // "é" is bytes 1..2 of "céa": a range that starts or ends inside it takes it whole.
    ["starting inside a character", "céa", 2, 2, { before: "c", match: "éa", after: "" }],
    ["ending inside a character", "céa", 0, 2, { before: "", match: "cé", after: "a" }],
    ["running past the end", "abc", 1, 99, { before: "a", match: "bc", after: "" }],
    ["starting past the end", "abc", 10, 2, { before: "abc", match: "", after: "" }],
    ["of length zero", "abc", 1, 0, { before: "abc", match: "", after: "" }],
    ["with negative or absurd values", "abc", -5, Number.NaN, { before: "abc", match: "", after: "" }],
  ])("a byte range %s stays inside the text", (_, text, start, length, expected) => {
    expect(splitSnippet(text, start, length)).toEqual(expected);
  });
});

describe("snippetLine", () => {
  it.each([
    // As search_pdf sends them: the page text joins lines with "\r\n".
    [
      "a join before the match",
      "it amet,\r\nconsectetur adipiscing elit,\r\nlorem ipsum.",
      "lorem",
      "it amet, consectetur adipiscing elit, ",
      "lorem",
      " ipsum.",
    ],
    [
      "a join after the match",
      "Lorem ipsum dolor sit amet,\r\nconsectetur adip",
      "Lorem",
      "",
      "Lorem",
      " ipsum dolor sit amet, consectetur adip",
    ],
    ["a match across a join", "ab\r\ncd città\r\nfine", "b\r\nc", "a", "b c", "d città fine"],
    ["lone line feeds and returns", "uno\ndue\rtre lorem", "lorem", "uno due tre ", "lorem", ""],
  ])("keeps a space at %s and the match in place", (_, text, word, before, match, after) => {
    const [start, length] = bytesOf(text, word);
    expect(snippetLine(text, start, length)).toEqual({ before, match, after });
  });

  it("keeps the marked word exact after accented letters and a join", () => {
    const text = "perché è così\r\nlorem già";
    const [start, length] = bytesOf(text, "lorem");
    expect(snippetLine(text, start, length)).toEqual({ before: "perché è così ", match: "lorem", after: " già" });
  });
});
