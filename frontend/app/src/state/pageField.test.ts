import { describe, expect, it } from "vitest";
import { parsePageField } from "./pageField";

describe("typed page number", () => {
  it.each([
    ["1", 0],
    ["3", 2],
    ["2.7", 1],
    [" 2 ", 1],
    ["2abc", 1],
    ["0", null],
    ["4", null],
    ["-1", null],
    ["", null],
    ["abc", null],
    ["Infinity", null],
  ] as const)("%j in a 3-page document gives index %s", (text, expected) => {
    expect(parsePageField(text, 3)).toBe(expected);
  });

  it("names no page in a document without pages", () => {
    expect(parsePageField("1", 0)).toBeNull();
  });
});
