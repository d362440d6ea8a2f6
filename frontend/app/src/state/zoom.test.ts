import { describe, expect, it } from "vitest";
import { fitWidthZoom, parseTypedZoom, parseZoomForm, renderScale, wheelZoom, zoomInStep, zoomOutStep } from "./zoom";

describe("zoom steps", () => {
  it.each([
    [1, 1.25, 0.9],
    [0.25, 0.33, 0.25],
    [3, 3, 2.5],
    [1.1, 1.25, 1],
    [4, 4, 3],
    [0.1, 0.25, 0.1],
  ])("from %s: in %s, out %s", (zoom, zoomIn, zoomOut) => {
    expect(zoomInStep(zoom)).toBe(zoomIn);
    expect(zoomOutStep(zoom)).toBe(zoomOut);
  });
});

describe("wheel zoom", () => {
  it("clamps to the step limits, also from a typed zoom beyond them", () => {
    expect(wheelZoom(4, 1)).toBe(3);
    expect(wheelZoom(1, -100000)).toBe(3);
    expect(wheelZoom(1, 100000)).toBe(0.25);
  });

  it("ignores tiny deltas and movements at a limit", () => {
    expect(wheelZoom(1, 0.005)).toBeNull();
    expect(wheelZoom(3, -500)).toBeNull();
    expect(wheelZoom(0.25, 500)).toBeNull();
  });

  it("rounds to three decimals", () => {
    expect(wheelZoom(1, -100)).toBe(Math.round(Math.exp(0.18) * 1000) / 1000);
  });
});

describe("typed and fitted zoom", () => {
  it.each([
    ["400", 4],
    ["10", 0.1],
    [" 150 ", 1.5],
    ["5", null],
    ["401", null],
    ["12.5", null],
    ["abc", null],
    ["", null],
  ])("toolbar field %j gives %s", (text, expected) => {
    expect(parseTypedZoom(text)).toBe(expected);
  });

  it.each([
    ["500", 3],
    ["10", 0.25],
    ["120", 1.2],
    ["x", null],
    ["", null],
  ])("context menu form %j gives %s", (text, expected) => {
    expect(parseZoomForm(text)).toBe(expected);
  });

  it("fits a width with the 400 px floor and the upper limit", () => {
    expect(fitWidthZoom(1280)).toBe(1.72);
    expect(fitWidthZoom(300)).toBe(0.67);
    expect(fitWidthZoom(10000)).toBe(3);
  });
});

describe("render scale", () => {
  it.each([
    // zoom, device pixel ratio, scale
    [1, 1, 1.5],
    [2, 1, 3],
    [1, 1.25, 1.5],
    [1, 1.5, 1.5],
    [1, 2, 2],
    [1.5, 2, 3],
    [0.25, 3, 0.75],
    [1, 0, 1.5],
    [1, Number.NaN, 1.5],
    [1, Number.POSITIVE_INFINITY, 1.5],
  ])("zoom %s at ratio %s renders at %s", (zoom, ratio, scale) => {
    expect(renderScale(zoom, ratio)).toBeCloseTo(scale, 10);
  });
});
