import { describe, expect, it } from "vitest";
import { splitSnippet } from "./snippetMarks";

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
