import { describe, expect, it } from "vitest";
import { clampHsv, hexToHsv, hsvToHex, sanitizeHexDigits, wrapHue } from "./colorMath";

describe("hex and HSV", () => {
  it.each([
    ["#ff0000", { h: 0, s: 1, v: 1 }],
    ["#00ff00", { h: 120, s: 1, v: 1 }],
    ["#0000ff", { h: 240, s: 1, v: 1 }],
    ["#ffff00", { h: 60, s: 1, v: 1 }],
    ["#ff00ff", { h: 300, s: 1, v: 1 }], // red is the largest with green < blue: the hue wraps
    ["#000000", { h: 0, s: 0, v: 0 }],
    ["#ffffff", { h: 0, s: 0, v: 1 }],
    ["#808080", { h: 0, s: 0, v: 128 / 255 }],
  ])("%s is %o", (hex, hsv) => {
    const got = hexToHsv(hex)!;
    expect(got.h).toBeCloseTo(hsv.h, 9);
    expect(got.s).toBeCloseTo(hsv.s, 9);
    expect(got.v).toBeCloseTo(hsv.v, 9);
    expect(hsvToHex(hsv)).toBe(hex);
  });

  it("takes the '#' as optional and any letter case; anything else is no colour", () => {
    expect(hexToHsv("AA4C0E")).toEqual(hexToHsv("#aa4c0e"));
    for (const bad of ["", "#", "#abc", "#12345g", "#1234567", "rgb(1,2,3)", "##123456"]) {
      expect(hexToHsv(bad), bad).toBeNull();
    }
  });

  it("every colour survives hex -> HSV -> hex (a sweep over the cube)", () => {
    const failures: string[] = [];
    for (let r = 0; r < 256; r += 15) {
      for (let g = 0; g < 256; g += 17) {
        for (let b = 0; b < 256; b += 5) {
          const hex = `#${[r, g, b].map((c) => c.toString(16).padStart(2, "0")).join("")}`;
          const back = hsvToHex(hexToHsv(hex)!);
          if (back !== hex) failures.push(`${hex} -> ${back}`);
        }
      }
    }
    expect(failures).toEqual([]);
  });

  it("HSV -> hex -> HSV keeps the colour when saturation and value are not zero", () => {
    for (const hsv of [
      { h: 24, s: 0.92, v: 0.67 },
      { h: 217, s: 0.76, v: 0.96 },
      { h: 359.5, s: 0.5, v: 0.5 },
    ]) {
      const back = hexToHsv(hsvToHex(hsv))!;
      const dh = Math.abs(back.h - hsv.h);
      expect(Math.min(dh, 360 - dh)).toBeLessThan(1.5); // hues go round: 359.5 and 0 are close
      expect(Math.abs(back.s - hsv.s)).toBeLessThan(0.01);
      expect(Math.abs(back.v - hsv.v)).toBeLessThan(0.005);
    }
  });
});

describe("clamping", () => {
  it.each([
    [{ h: 360, s: 1, v: 1 }, "#ff0000"],
    [{ h: 480, s: 1, v: 1 }, "#00ff00"],
    [{ h: -120, s: 1, v: 1 }, "#0000ff"],
    [{ h: 0, s: 2, v: 1 }, "#ff0000"],
    [{ h: 0, s: -1, v: 1 }, "#ffffff"],
    [{ h: 0, s: 1, v: 7 }, "#ff0000"],
    [{ h: 0, s: 1, v: -0.5 }, "#000000"],
    [{ h: Number.NaN, s: Number.NaN, v: Number.NaN }, "#000000"],
    [{ h: Infinity, s: 1, v: 1 }, "#ff0000"],
  ])("%o gives %s", (hsv, hex) => {
    expect(hsvToHex(hsv)).toBe(hex);
    const c = clampHsv(hsv);
    expect(c.h).toBeGreaterThanOrEqual(0);
    expect(c.h).toBeLessThan(360);
    for (const x of [c.s, c.v]) expect(x >= 0 && x <= 1).toBe(true);
  });

  it("wraps hues into [0, 360)", () => {
    expect([0, 359, 360, 720, -1, -360, 725.5].map(wrapHue)).toEqual([0, 359, 0, 0, 359, 0, 5.5]);
  });
});

describe("the panel's hexadecimal digits", () => {
  it.each([
    ["3b82f6", "3B82F6"],
    ["#3b82f6", "3B82F6"],
    ["3b 82 f6", "3B82F6"],
    ["zz12xy34", "1234"],
    ["1234567890", "123456"],
    ["", ""],
  ])("%j -> %j", (typed, kept) => {
    expect(sanitizeHexDigits(typed)).toBe(kept);
  });
});
