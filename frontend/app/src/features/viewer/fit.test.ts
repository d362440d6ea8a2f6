import { describe, expect, it } from "vitest";
import { fitPageFor, fitWidthFor, type ViewportMetrics } from "./fit";

const letter = { width: 612, height: 792 };
const landscape = { width: 842, height: 595 };
/** The single page view of a 1280 × 900 window: 32 px padding, the label 43 px under the page. */
const single: ViewportMetrics = {
  width: 1280,
  height: 820,
  padX: 64,
  padY: 64,
  slotExtraY: 43,
  scrollbar: 10,
  stacked: false,
};
const continuous: ViewportMetrics = { ...single, padY: 80, slotExtraY: 23, stacked: true };

describe("fit to width", () => {
  it.each([
    { name: "a tall page leaves room for the scroll bar it brings", page: letter, m: single, zoom: 1.97 },
    { name: "overlay scroll bars take no room", page: letter, m: { ...single, scrollbar: 0 }, zoom: 1.98 },
    {
      name: "a page that stays within the height needs no scroll bar",
      page: landscape,
      m: { ...single, height: 1100 },
      zoom: 1.44,
    },
    { name: "the continuous column always scrolls", page: landscape, m: { ...continuous, height: 1100 }, zoom: 1.43 },
    { name: "a narrow window", page: letter, m: { ...single, width: 400 }, zoom: 0.54 },
    { name: "a tiny page stops at the upper limit", page: { width: 100, height: 100 }, m: single, zoom: 3 },
  ])("$name", ({ page, m, zoom }) => {
    const fitted = fitWidthFor(page, m);
    expect(fitted).toBe(zoom);
    // What is left beside the page is the padding and, when one is needed, the scroll bar.
    if (fitted < 3)
      expect(m.width - m.padX - page.width * fitted).toBeLessThan(page.width * 0.01 + m.scrollbar + 0.001);
  });
});

describe("fit to page", () => {
  it.each([
    { name: "a tall page fits the height, label included", page: letter, m: single, zoom: 0.9 },
    { name: "a wide page fits the width", page: landscape, m: { ...single, width: 700 }, zoom: 0.75 },
    {
      name: "the continuous column keeps room for its scroll bar",
      page: landscape,
      m: { ...continuous, width: 700, height: 2000 },
      zoom: 0.74,
    },
    { name: "a huge page stops at the lower limit", page: { width: 14400, height: 14400 }, m: single, zoom: 0.25 },
  ])("$name", ({ page, m, zoom }) => {
    const fitted = fitPageFor(page, m);
    expect(fitted).toBe(zoom);
    if (fitted > 0.25) expect(m.padY + page.height * fitted + m.slotExtraY).toBeLessThanOrEqual(m.height);
  });
});
