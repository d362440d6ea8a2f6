import { describe, expect, it } from "vitest";
import { durationTime, meterTime, offsetTime, tokenCount } from "./format";
import { revealStep, wholeRevealCount, wordsPerSecond } from "./reveal";

describe("status numbers", () => {
  it.each([
    [999, "999"],
    [1000, "1k"],
    [1234, "1.2k"],
    [12_345, "12k"],
    [999_499, "999k"],
    [1_230_000, "1.23M"],
    [2_000_000, "2M"],
    [12_340_000, "12.3M"],
  ])("%d tokens read %s", (n, text) => {
    expect(tokenCount(n)).toBe(text);
  });

  it.each([
    [3400, "3.4s", "3.4s"],
    [42_600, "42s", "43s"],
    [125_000, "2:05", "125s"],
  ])("%d ms", (ms, meter, offset) => {
    expect(meterTime(ms)).toBe(meter);
    expect(offsetTime(ms)).toBe(offset);
  });

  it("gives durations one decimal", () => {
    expect(durationTime(12_345)).toBe("12.3s");
  });
});

describe("paced reveal", () => {
  it.each([
    [300, 22],
    [5, 22],
    ["40", 40],
    [6, 6],
    ["abc", 22],
  ])("preference %s gives %d words per second", (value, wps) => {
    expect(wordsPerSecond(value)).toBe(wps);
  });

  it("runs faster than the base speed while the backlog exceeds 1.2 s of text", () => {
    // Default speed: 132 characters per second, 16 ms frames give 2 characters at base speed.
    let shown = 0;
    const received = 600;
    const fast: number[] = [];
    const base: number[] = [];
    while (shown < received) {
      const next = revealStep(shown, received, 16, 22);
      (received - shown > 132 * 1.2 ? fast : base).push(next - shown);
      shown = next;
    }
    expect(fast[0]).toBe(Math.round((132 * (600 / 132 / 1.2) * 16) / 1000));
    expect(fast[0]).toBeGreaterThan(2);
    expect(Math.min(...fast)).toBeGreaterThanOrEqual(2);
    expect(Math.max(...base)).toBeLessThanOrEqual(2);
    expect(shown).toBe(600);
    // The long frame is capped at 100 ms.
    expect(revealStep(0, 10_000, 5000, 22) - 0).toBe(revealStep(0, 10_000, 100, 22));
    expect(revealStep(5, 6, 16, 22)).toBe(6);
  });

  it.each([
    [100, 3500, 100],
    [100, 1750, 50],
    [1000, 4000, 1000],
    [1000, 2000, 500],
    [1300, 0, 1300],
  ])("a whole answer of %d code points at %d ms shows %d", (n, t, k) => {
    expect(wholeRevealCount(n, t)).toBe(k);
  });
});
