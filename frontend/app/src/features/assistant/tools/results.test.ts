import type { PageDiff, SearchHit } from "../../../bridge/commands";
import {
  boundingBox,
  compareResult,
  highlightPages,
  isToolAnnotation,
  nextAnnotationId,
  searchResult,
  textBlocksResult,
  toPageFractions,
} from "./results";

test("hit rectangles in points become page fractions from the top left, and their bounding box", () => {
  const rects = toPageFractions(
    [
      { left: 100, top: 700, right: 300, bottom: 680 },
      { left: 50, top: 660, right: 150, bottom: 640 },
    ],
    { width: 500, height: 800 },
  );
  expect(rects).toEqual([
    { x: 0.2, y: 0.125, width: 0.4, height: 0.025 },
    { x: 0.1, y: 0.175, width: 0.2, height: 0.025 },
  ]);
  const box = boundingBox(rects)!;
  expect(box.x).toBeCloseTo(0.1);
  expect(box.y).toBeCloseTo(0.125);
  expect(box.width).toBeCloseTo(0.5);
  expect(box.height).toBeCloseTo(0.075);
  expect(boundingBox([])).toBeUndefined();
});

test("search, highlight and block results are bounded", () => {
  const hits: SearchHit[] = Array.from({ length: 90 }, (_, i) => ({
    page_index: Math.floor(i / 2),
    snippet: "s".repeat(250),
    match_start: 0,
    match_len: 1,
  }));
  const r = searchResult(hits);
  expect(r.matches).toBe(90);
  expect(r.pages).toEqual(Array.from({ length: 40 }, (_, i) => i + 1));
  expect(r.preview).toHaveLength(8);
  expect(r.preview[2]).toEqual({ page: 2, snippet: "s".repeat(200) });

  expect(highlightPages(Array.from({ length: 60 }, (_, i) => i + 1))).toMatchObject({ truncated_pages: 10 });
  expect(highlightPages([3]).truncated_pages).toBe(0);

  const block = { text: "t".repeat(130), x: 10.4, y: 20.6, width: 99.5, height: 11.49 };
  const blocks = textBlocksResult(Array.from({ length: 130 }, () => block) as never);
  expect(blocks).toHaveLength(120);
  expect(blocks[0]).toEqual({ text: "t".repeat(120), x: 10, y: 21, w: 100, h: 11 });
});

test("only pages differing by more than half a percent count as changed", () => {
  const diff = (page: number, pct: number): PageDiff => ({
    page,
    image_a: "",
    image_b: "",
    diff_image: "",
    diff_percentage: pct,
  });
  expect(compareResult({ total_pages_a: 2, total_pages_b: 2, diffs: [diff(0, 0.5), diff(1, 0)] })).toEqual({
    identical: true,
    changed_pages: [],
  });
  expect(compareResult({ total_pages_a: 3, total_pages_b: 3, diffs: [diff(0, 0.51), diff(2, 12.3456)] })).toEqual({
    identical: false,
    changed_pages: [
      { page: 1, diff_percent: 0.51 },
      { page: 3, diff_percent: 12.35 },
    ],
  });
});

test("tool annotation ids are distinct and carry the ai_ prefix", () => {
  const ids = [nextAnnotationId(1700000000000), nextAnnotationId(1700000000000)];
  expect(ids[0]).toMatch(/^ai_loyw3v28_\d+$/);
  expect(new Set(ids).size).toBe(2);
  expect(ids.every(isToolAnnotation)).toBe(true);
  expect(isToolAnnotation("ann_1")).toBe(false);
});
