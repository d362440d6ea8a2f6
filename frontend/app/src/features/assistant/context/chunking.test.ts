import { describe, expect, it } from "vitest";
import { chunkText } from "./chunking";

const letters = (n: number, c = "x") => c.repeat(n);

describe("page chunks", () => {
  it("are one for a short text and none for a blank one", () => {
    expect(chunkText("  \n\t ")).toEqual([]);
    expect(chunkText(letters(1499))).toEqual([letters(1499)]);
    expect(chunkText(`  ${letters(1500)}\n`)).toEqual([letters(1500)]);
  });

  it("overlap by 200 characters where no break helps", () => {
    // Distinct characters so that each chunk's place can be read from its first one.
    const text = Array.from({ length: 3200 }, (_, i) => String.fromCharCode(0x4e00 + i)).join("");
    const chunks = chunkText(text);
    expect(chunks.map((c) => text.indexOf(c))).toEqual([0, 1300, 2600]);
    expect(chunks.map((c) => c.length)).toEqual([1500, 1500, 600]);
  });

  it("end after the last line feed, full stop or semicolon of the window's second half", () => {
    const cases: [string, string, number][] = [
      // [what stands at the break, why, expected length of the first chunk]
      [". ", "full stop at 900: cut after the stop", 901],
      ["; ", "semicolon at 900", 901],
      ["\n", "line feed at 900: cut after it, then trimmed", 900],
    ];
    for (const [mark, why, length] of cases) {
      const text = letters(900) + mark + letters(2000, "y");
      expect(chunkText(text)[0]!.length, why).toBe(length);
    }
    // The latest of the three wins.
    const mixed = letters(800) + ". " + letters(100) + "\n" + letters(100) + "; " + letters(2000);
    expect(chunkText(mixed)[0]!.length).toBe(800 + 2 + 100 + 1 + 100 + 1);
  });

  it("ignore a break at or before the middle of the window", () => {
    const at600 = letters(600) + ". " + letters(3000);
    expect(chunkText(at600)[0]!.length).toBe(1500);
    const at750 = letters(750) + ". " + letters(3000);
    expect(chunkText(at750)[0]!.length).toBe(1500);
    const at751 = letters(751) + ". " + letters(3000);
    expect(chunkText(at751)[0]!.length).toBe(752);
  });

  it("continue 200 characters before the cut, and never split a character in two", () => {
    const text = letters(1000) + ". " + letters(1200);
    const [first, second] = chunkText(text);
    expect(first).toBe(letters(1000) + ".");
    expect(text.indexOf(second!)).toBe(801);

    const pair = "😀"; // two UTF-16 code units
    const surrogates = letters(1499) + pair.repeat(1000);
    for (const chunk of chunkText(surrogates)) {
      expect(chunk).not.toMatch(/^[\uDC00-\uDFFF]|[\uD800-\uDBFF]$/);
    }
  });
});
