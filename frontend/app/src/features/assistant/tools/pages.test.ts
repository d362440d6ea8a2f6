import { pageIndexes, pageListText, pagesToDelete, remapPage, reorderIndexes } from "./pages";

test("page lists become sorted distinct 0-based indexes and read back 1-based", () => {
  expect(pageIndexes([2, 2, 1], 5)).toEqual([0, 1]);
  expect(pageListText(pageIndexes([2, 2, 1], 5))).toBe("1, 2");
  expect(pageIndexes(4, 5)).toEqual([3]);
  for (const bad of [[], [1.5], [0], ["2"], null, 6]) {
    expect(() => pageIndexes(bad, 5), JSON.stringify(bad)).toThrow("Invalid page number. The document has 5 pages.");
  }
});

test("pages are deleted highest first and never all of them", () => {
  expect(pagesToDelete([1, 3], 5)).toEqual([2, 0]);
  expect(() => pagesToDelete([1], 1)).toThrow(/cannot lose all its pages/);
  expect(() => pagesToDelete([1, 2, 2, 3], 3)).toThrow(/cannot lose all its pages/);
});

test("annotations follow their page through deletes, inserts and reorders", () => {
  const cases: [string, Parameters<typeof remapPage>[1], [number, number | null][]][] = [
    [
      "delete pages 1 and 3 of 5",
      { kind: "delete", deleted: [2, 0] },
      [
        [0, null],
        [1, 0],
        [2, null],
        [3, 1],
        [4, 2],
      ],
    ],
    [
      "insert after page 2",
      { kind: "insert", insertedAfter: 1 },
      [
        [0, 0],
        [1, 1],
        [2, 3],
      ],
    ],
    [
      "reorder 3, 1, 2",
      { kind: "reorder", order: reorderIndexes([3, 1, 2], 3) },
      [
        [0, 1],
        [1, 2],
        [2, 0],
      ],
    ],
  ];
  for (const [name, edit, moves] of cases) {
    for (const [from, to] of moves) expect(remapPage(from, edit), `${name}: page ${from}`).toBe(to);
  }
});
