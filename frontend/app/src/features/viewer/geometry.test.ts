import { describe, expect, it } from "vitest";
import { distanceFromView, mostVisibleSlot, pagePoint, scrollShare, slotsInView } from "./geometry";

describe("most visible slot", () => {
  const view = { top: 0, bottom: 600 };
  it.each([
    {
      name: "largest visible height",
      slots: [
        [-700, 100],
        [140, 940],
      ],
      expected: 1,
    },
    {
      name: "tie goes to the first",
      slots: [
        [-500, 300],
        [300, 1100],
      ],
      expected: 0,
    },
    {
      name: "strictly larger is needed to replace",
      slots: [
        [0, 300],
        [300, 600],
        [600, 900],
      ],
      expected: 0,
    },
    {
      name: "nothing visible",
      slots: [
        [-900, -100],
        [700, 900],
      ],
      expected: null,
    },
    { name: "no slots", slots: [], expected: null },
  ])("$name", ({ slots, expected }) => {
    expect(
      mostVisibleSlot(
        slots.map(([top, bottom]) => ({ top: top!, bottom: bottom! })),
        view,
      ),
    ).toBe(expected);
  });
});

describe("page point", () => {
  it.each([
    { at: [0, 0], expected: { pdfX: 0, pdfY: 842 } },
    { at: [595, 842], expected: { pdfX: 595, pdfY: 0 } },
    { at: [297.5, 210.5], expected: { pdfX: 297.5, pdfY: 631.5 } },
  ])("a click at $at of an A4 box at zoom 1 is $expected", ({ at, expected }) => {
    expect(pagePoint({ left: 0, top: 0, width: 595, height: 842 }, at[0]!, at[1]!, 595, 842)).toEqual(expected);
  });
});

describe("scroll share", () => {
  it.each([
    [0, 1000, 800, 0],
    [200, 1000, 800, 100],
    [1234, 5000, 1000, 30.9],
    [0, 800, 800, 0],
  ])("scrolled %s of %s in %s is %s %", (position, size, client, expected) => {
    expect(scrollShare(position, size, client)).toBe(expected);
  });
});

describe("slots in view", () => {
  // 1000 slots of 800 px, 40 px apart, the column starting at 40.
  const span = (i: number) => ({ top: 40 + i * 840, bottom: 40 + i * 840 + 800 });

  it.each([
    { name: "the top of the column", view: { top: 0, bottom: 600 }, first: 0, count: 1 },
    { name: "a view across two slots", view: { top: 800, bottom: 1400 }, first: 0, count: 2 },
    { name: "a view in the gap below a slot", view: { top: 841, bottom: 878 }, first: 1, count: 0 },
    { name: "deep in the column", view: { top: 420_000, bottom: 421_000 }, first: 500, count: 2 },
    { name: "past the end", view: { top: 900_000, bottom: 901_000 }, first: 1000, count: 0 },
  ])("$name", ({ view, first, count }) => {
    const measured: number[] = [];
    const found = slotsInView(1000, (i) => (measured.push(i), span(i)), view);
    expect(found.first).toBe(first);
    expect(found.rects).toHaveLength(count);
    found.rects.forEach((r, k) => expect(r).toEqual(span(first + k)));
    // Halving, not a walk over the column.
    expect(measured.length).toBeLessThanOrEqual(Math.ceil(Math.log2(1000)) + count + 1);
  });

  it("leads to the same page as measuring every slot", () => {
    const view = { top: 12_345, bottom: 13_000 };
    const all = Array.from({ length: 100 }, (_, i) => span(i));
    const { first, rects } = slotsInView(all.length, (i) => all[i]!, view);
    expect(first + mostVisibleSlot(rects, view)!).toBe(mostVisibleSlot(all, view));
  });
});

describe("distance from view", () => {
  const view = { top: 100, bottom: 700 };
  it.each([
    [{ top: -900, bottom: -100 }, 200],
    [{ top: -700, bottom: 100 }, 0],
    [{ top: 300, bottom: 400 }, 0],
    [{ top: 700, bottom: 1500 }, 0],
    [{ top: 1000, bottom: 1800 }, 300],
  ])("%j is %s px away", (slot, distance) => {
    expect(distanceFromView(slot, view)).toBe(distance);
  });
});
