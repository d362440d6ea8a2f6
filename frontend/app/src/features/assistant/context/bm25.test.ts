import { describe, expect, it } from "vitest";
import { rankPassages, rankingStats, tokenize } from "./bm25";
import type { DocumentIndex } from "./types";

function indexOf(texts: string[]): DocumentIndex {
  return {
    path: "/d/a.pdf",
    pageCount: texts.length,
    pages: [],
    chunks: texts.map((text, i) => ({ id: i, pageIndex: i * 10, text })),
    emptyPages: [],
    totalChars: 0,
    builtAt: 0,
  };
}

describe("tokens", () => {
  it("are the lower-cased runs of two or more letters or digits", () => {
    const cases: [string, string[]][] = [
      ["Il Fatturato 2024, l'anno: +12%", ["il", "fatturato", "2024", "anno", "12"]],
      ["ÉTÉ été Straße", ["été", "été", "straße"]],
      ["a b c d", []],
      ["x1 y_z", ["x1"]],
      ["日本語 テキスト", ["日本語", "テキスト"]],
      ["", []],
    ];
    for (const [text, tokens] of cases) expect(tokenize(text), text).toEqual(tokens);
  });
});

describe("BM25 ranking", () => {
  // Lengths 3, 2 and 4 tokens (mean 3); df: apple 1, banana 2, cherry 2, the others 1.
  const index = indexOf(["apple banana apple", "banana cherry", "cherry date elderberry fig"]);

  it("scores the passages as computed by hand (k1 1.5, b 0.75)", () => {
    const cases: [string, [number, number][]][] = [
      // idf(apple) = ln(1 + 2.5 / 1.5); f = 2, L = 3: 0.98083 * 2 * 2.5 / 3.5
      ["apple", [[0, 1.401]]],
      // idf(banana) = ln(1.6); L = 2 beats L = 3 for the same count
      [
        "banana",
        [
          [10, 0.553],
          [0, 0.47],
        ],
      ],
      // a repeated query word counts twice
      ["Apple APPLE", [[0, 2.802]]],
      [
        "banana cherry",
        [
          [10, 1.106],
          [0, 0.47],
          [20, 0.409],
        ],
      ],
      ["fig, date!", [[20, 1.706]]],
    ];
    for (const [query, expected] of cases) {
      expect(
        rankPassages(index, query).map((p) => [p.pageIndex, p.score]),
        query,
      ).toEqual(expected);
    }
    expect(rankPassages(index, "banana cherry", 2).map((p) => p.text)).toEqual(["banana cherry", "apple banana apple"]);
  });

  it("finds nothing for one-letter words, unknown words or an empty index, and keeps order on ties", () => {
    expect(rankPassages(index, "a e i o")).toEqual([]);
    expect(rankPassages(index, "kiwi")).toEqual([]);
    expect(rankPassages(indexOf([]), "apple")).toEqual([]);
    const ties = indexOf(["alpha beta", "gamma delta", "alpha beta", "beta alpha"]);
    expect(rankPassages(ties, "alpha").map((p) => p.pageIndex)).toEqual([0, 20, 30]);
  });

  it("computes the statistics once per index", () => {
    const fresh = indexOf(["one two", "two three three"]);
    rankPassages(fresh, "two");
    const stats = fresh.stats;
    expect(stats).toMatchObject({ count: 2, lengths: [2, 3], avgLength: 2.5 });
    expect(stats!.termFreqs[1]!.get("three")).toBe(2);
    expect(stats!.df.get("two")).toBe(2);
    rankPassages(fresh, "three");
    expect(fresh.stats).toBe(stats);
    expect(rankingStats([])).toMatchObject({ count: 0, avgLength: 0 });
  });
});
