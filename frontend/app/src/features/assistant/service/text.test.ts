import { describe, expect, it } from "vitest";
import { cutAtCodePoint } from "./text";

describe("cuts on character boundaries", () => {
  it("keep at most the given UTF-16 units and never half of a pair", () => {
    const cases: [string, number, string][] = [
      ["abcdef", 3, "abc"],
      ["abc", 3, "abc"],
      ["abc", 10, "abc"],
      ["ab😀cd", 3, "ab"],
      ["ab😀cd", 4, "ab😀"],
      ["😀😀", 1, ""],
      ["😀", 0, ""],
      ["àè", 1, "à"],
    ];
    for (const [text, max, cut] of cases) expect(cutAtCodePoint(text, max), `${text} ${max}`).toBe(cut);
  });
});
