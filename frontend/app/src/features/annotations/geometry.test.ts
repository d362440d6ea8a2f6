import {
  constrainEnd,
  finishDrag,
  finishFreehand,
  moveLineEnd,
  moveRecord,
  resizeRecord,
  rotationFrom,
  textBoxAt,
  thicknessFrom,
} from "./geometry";
import { createAnnotation, DEFAULT_TOOL_PREFERENCES } from "./model";

const prefs = DEFAULT_TOOL_PREFERENCES;
const at = (x: number, y: number) => ({ x, y });

describe("creation from a drag", () => {
  it.each([
    ["highlight", at(0.1, 0.1), at(0.104, 0.4), "annotation"],
    ["highlight", at(0.1, 0.1), at(0.104, 0.104), "none"],
    ["rectangle", at(0.5, 0.5), at(0.4, 0.4), "annotation"],
    ["line", at(0.5, 0.5), at(0.5, 0.503), "none"],
    ["redact", at(0.1, 0.1), at(0.111, 0.105), "none"],
    ["redact", at(0.1, 0.1), at(0.111, 0.1051), "annotation"],
    ["signature", at(0.1, 0.1), at(0.12, 0.6), "none"],
    ["signature", at(0.1, 0.1), at(0.121, 0.111), "signature"],
  ] as const)("%s from %o to %o gives %s", (tool, start, end, kind) => {
    expect(finishDrag(tool, start, end, 0, prefs).kind).toBe(kind);
  });

  it("keeps a line's drawn direction and gives a highlight one rect equal to its box", () => {
    const line = finishDrag("line", at(0.8, 0.2), at(0.2, 0.6), 3, prefs);
    expect(line.kind === "annotation" && line.record).toMatchObject({
      pageIndex: 3,
      startPoint: at(0.8, 0.2),
      endPoint: at(0.2, 0.6),
      x: 0.2,
      y: 0.2,
    });
    const h = finishDrag("highlight", at(0.5, 0.3), at(0.1, 0.2), 0, prefs);
    expect(h.kind === "annotation" && h.record.rects).toEqual([
      { x: 0.1, y: 0.2, width: 0.4, height: expect.closeTo(0.1) },
    ]);
  });

  it("makes no free-hand stroke from a single press and release", () => {
    expect(finishFreehand([at(0.1, 0.1)], at(0.1, 0.1), 0, prefs)).toBeNull();
    expect(finishFreehand([at(0.1, 0.1), at(0.2, 0.2)], at(0.3, 0.1), 0, prefs)?.points).toHaveLength(3);
  });

  it("squares shapes on screen and turns lines to 45° steps with Shift", () => {
    // W = 1000, H = 500: 0.1 across is 100 units, 0.3 down is 150 units.
    const square = constrainEnd("rectangle", at(0.5, 0.5), at(0.6, 0.2), 1000, 500);
    expect(square.x).toBeCloseTo(0.6);
    expect(square.y).toBeCloseTo(0.3);
    const line = constrainEnd("line", at(0, 0), at(0.1, 0.01), 1000, 500);
    expect(line.y).toBeCloseTo(0);
    expect(line.x * 1000).toBeCloseTo(Math.hypot(100, 5));
  });

  it("sizes a text box from the text size and the surface, inside the page", () => {
    const zoom1 = textBoxAt(at(0.5, 0.5), 10, 892.5, 1263);
    expect(zoom1.width).toBeCloseTo(0.2017, 4);
    expect(zoom1.height).toBeCloseTo(0.0137, 4);
    expect(textBoxAt(at(0.5, 0.5), 10, 1785, 2526).width).toBe(0.18);
    const corner = textBoxAt(at(0.99, 0.001), 10, 892.5, 1263);
    expect(corner.x + corner.width).toBeCloseTo(1);
    expect(corner.y).toBe(0);
  });
});

describe("moving", () => {
  const h = createAnnotation("highlight", { pageIndex: 2, box: { x: 0.1, y: 0.05, width: 0.3, height: 0.02 } }, prefs);

  it("carries a record dragged above the page to the previous page, top at 0.85, rects along", () => {
    const { record, crossed } = moveRecord(h, 0.05, -0.2, 5);
    expect(crossed?.pageIndex).toBe(1);
    expect(record.y).toBeCloseTo(0.85);
    expect(record.x).toBeCloseTo(0.15);
    expect(record.rects![0]).toMatchObject({ x: expect.closeTo(0.15), y: expect.closeTo(0.85) });
  });

  it("carries it below the page to the next with its top at 0.05, but not past the ends", () => {
    const low = { ...h, y: 0.9 };
    expect(moveRecord(low, 0, 0.25, 5).crossed?.pageIndex).toBe(3);
    expect(moveRecord(low, 0, 0.25, 5).record.y).toBeCloseTo(0.05);
    expect(moveRecord({ ...low, pageIndex: 4 }, 0, 0.25, 5).crossed).toBeNull();
    expect(moveRecord({ ...h, pageIndex: 0 }, 0, -0.2, 5).crossed).toBeNull();
    expect(moveRecord(h, 0, -0.14, 5).crossed).toBeNull();
  });
});

describe("resizing and rotating", () => {
  const free = createAnnotation(
    "freehand",
    { pageIndex: 0, box: { x: 0, y: 0, width: 0, height: 0 }, points: [at(0.2, 0.2), at(0.4, 0.3)] },
    prefs,
  );

  it("keeps a width of 0.02 while x follows the pointer past the east edge", () => {
    const r = resizeRecord(free, "w", 0.5, 0);
    expect(r.x).toBeCloseTo(0.7);
    expect(r.width).toBe(0.02);
  });

  it("maps its own points from the old box to the new", () => {
    const r = resizeRecord(free, "se", 0.2, 0.1);
    expect(r.width).toBeCloseTo(0.4);
    expect(r.points![1]).toEqual({ x: expect.closeTo(0.6), y: expect.closeTo(0.4) });
    expect(r.points![0]).toEqual({ x: expect.closeTo(0.2), y: expect.closeTo(0.2) });
  });

  it("rotates by the turned angle, snapped to 15° with Shift, always in [0, 360)", () => {
    expect(rotationFrom(0, 0, 37, true)).toBe(30);
    expect(rotationFrom(10, 0, 37, false)).toBe(47);
    expect(rotationFrom(350, 0, 20, false)).toBe(10);
    expect(rotationFrom(0, 90, 80, false)).toBe(350);
    expect(rotationFrom(0, -180, 180, false)).toBe(0);
  });

  it("moves a line end within the page and thickens by the handle, within 1..10", () => {
    const line = createAnnotation(
      "line",
      { pageIndex: 0, box: { x: 0, y: 0, width: 0, height: 0 }, startPoint: at(0.1, 0.1), endPoint: at(0.5, 0.5) },
      prefs,
    );
    expect(moveLineEnd(line, "end", at(1.4, 0.1))).toMatchObject({
      endPoint: at(1, 0.1),
      x: 0.1,
      y: 0.1,
      height: 0.005,
    });
    expect(thicknessFrom(2, 500, 465)).toBe(6);
    expect(thicknessFrom(2, 500, 300)).toBe(10);
    expect(thicknessFrom(2, 500, 700)).toBe(1);
  });
});
