import { describe, expect, it } from "vitest";
import { mostVisibleSlot, pagePoint, scrollShare } from "./geometry";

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
