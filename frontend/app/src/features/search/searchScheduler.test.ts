import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SearchHit } from "../../bridge/commands";
import { SEARCH_DELAY_MS, SearchScheduler, stepIndex, type SearchInputs } from "./searchScheduler";

const hit = (page: number): SearchHit => ({ page_index: page, snippet: "lorem", match_start: 0, match_len: 5 });

/** A scheduler over plain inputs; each search waits until the test settles it. */
function setup(initial: Partial<SearchInputs> = {}) {
  const inputs: SearchInputs = { open: true, path: "/d/a.pdf", query: "", mode: "contains", ...initial };
  const calls: { args: [string, string, string]; resolve(h: SearchHit[]): void; reject(e: unknown): void }[] = [];
  const results: SearchHit[][] = [];
  const pages: number[] = [];
  const scheduler = new SearchScheduler({
    read: () => ({ ...inputs }),
    search: (...args) =>
      new Promise<SearchHit[]>((resolve, reject) => {
        calls.push({ args, resolve, reject });
      }),
    setResults: (h) => results.push(h),
    goToPage: (p) => pages.push(p),
  });
  /** A change of the inputs, as the bar reports it. */
  const change = (patch: Partial<SearchInputs>) => {
    Object.assign(inputs, patch);
    scheduler.schedule();
  };
  return { scheduler, inputs, calls, results, pages, change };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("search scheduling", () => {
  it("typing a, ab quickly asks once, 300 ms after the last key, with the inputs of that moment", async () => {
    const { calls, change, scheduler } = setup();
    change({ query: "a" });
    expect(scheduler.status()).toBe("idle");
    await vi.advanceTimersByTimeAsync(200);
    change({ query: "ab" });
    expect(scheduler.status()).toBe("pending");
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS - 1);
    expect(calls).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.map((c) => c.args)).toEqual([["/d/a.pdf", "ab", "contains"]]);
  });

  it.each([
    ["one character", { query: "a" }],
    ["two blanks", { query: "  " }],
    ["one character between blanks", { query: " é " }],
    ["one character outside the BMP", { query: "😀" }],
    ["a closed bar", { query: "lorem", open: false }],
    ["no document", { query: "lorem", path: null }],
  ])("%s is idle and never searches", async (_, patch) => {
    const { calls, change, scheduler } = setup();
    change(patch);
    await vi.advanceTimersByTimeAsync(5 * SEARCH_DELAY_MS);
    expect(calls).toHaveLength(0);
    expect(scheduler.status()).toBe("idle");
    expect(scheduler.enterWhilePending()).toBe(false);
  });

  it("a composition holds the search until it ends", async () => {
    const { calls, change, scheduler } = setup();
    scheduler.setComposing(true);
    change({ query: "にほ" });
    await vi.advanceTimersByTimeAsync(2 * SEARCH_DELAY_MS);
    expect(calls).toHaveLength(0);
    expect(scheduler.status()).toBe("idle");
    scheduler.setComposing(false);
    change({ query: "日本" });
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(calls.map((c) => c.args[1])).toEqual(["日本"]);
  });

  it("stores the hits of the search that counts and marks it complete; every change clears the hits first", async () => {
    const { calls, change, results, scheduler, pages } = setup();
    change({ query: "lorem" });
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    calls[0]!.resolve([hit(2), hit(4)]);
    await flush();
    expect(results).toEqual([[], [hit(2), hit(4)]]);
    expect(scheduler.status()).toBe("complete");
    expect(pages).toEqual([]); // no Enter: the viewer stays where it is
    change({ mode: "whole-word" });
    expect(results.at(-1)).toEqual([]);
    expect(scheduler.status()).toBe("pending");
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(calls[1]!.args).toEqual(["/d/a.pdf", "lorem", "whole-word"]);
  });

  it("drops a reply that arrives after the query changed, even when the query changed back", async () => {
    const { calls, change, results } = setup();
    change({ query: "lorem" });
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    change({ query: "lore" });
    change({ query: "lorem" });
    calls[0]!.resolve([hit(9)]);
    await flush();
    expect(results.every((r) => r.length === 0)).toBe(true);
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    calls[1]!.resolve([hit(1)]);
    await flush();
    expect(results.at(-1)).toEqual([hit(1)]);
  });

  it("drops a reply once the bar has closed or the document changed", async () => {
    for (const patch of [{ open: false }, { path: "/d/b.pdf" }]) {
      const { calls, change, inputs, results } = setup();
      change({ query: "lorem" });
      await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
      Object.assign(inputs, patch); // seen by the reply before any reschedule
      calls[0]!.resolve([hit(0)]);
      await flush();
      expect(results).toEqual([[]]);
    }
  });

  it("a failed search that still counts stores no hits and shows the error until the next change", async () => {
    const { calls, change, results, scheduler } = setup();
    change({ query: "lorem" });
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    calls[0]!.reject({ kind: "pdf", message: "x" });
    await flush();
    expect(results.at(-1)).toEqual([]);
    expect(scheduler.status()).toBe("error");
    change({ query: "lorem ipsum" });
    expect(scheduler.status()).toBe("pending");
  });

  it("Enter during the wait searches at once and then goes to the first hit's page", async () => {
    const { calls, change, scheduler, pages } = setup();
    change({ query: "lorem" });
    await vi.advanceTimersByTimeAsync(100);
    expect(scheduler.enterWhilePending()).toBe(true);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(calls).toHaveLength(1); // the timer was cancelled
    calls[0]!.resolve([hit(7), hit(8)]);
    await flush();
    expect(pages).toEqual([7]);
  });

  it("Enter while the search is in flight jumps when it answers; a change in between drops the jump", async () => {
    const { calls, change, scheduler, pages } = setup();
    change({ query: "lorem" });
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(scheduler.enterWhilePending()).toBe(true);
    expect(calls).toHaveLength(1); // no second search
    calls[0]!.resolve([hit(3)]);
    await flush();
    expect(pages).toEqual([3]);

    change({ query: "ipsum" });
    await vi.advanceTimersByTimeAsync(50);
    scheduler.enterWhilePending();
    change({ query: "ipsu" });
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    calls.at(-1)!.resolve([hit(5)]);
    await flush();
    expect(pages).toEqual([3]);
  });

  it("an empty answer after Enter goes nowhere", async () => {
    const { calls, change, scheduler, pages } = setup();
    change({ query: "zzz" });
    scheduler.enterWhilePending();
    calls[0]!.resolve([]);
    await flush();
    expect(pages).toEqual([]);
    expect(scheduler.status()).toBe("complete");
  });
});

describe("stepping", () => {
  it.each([
    [0, 3, 1, 1],
    [2, 3, 1, 0],
    [0, 3, -1, 2],
    [1, 3, -1, 0],
    [0, 1, 1, 0],
    [0, 0, 1, 0],
  ] as const)("from %i of %i by %i gives %i", (index, count, delta, expected) => {
    expect(stepIndex(index, count, delta)).toBe(expected);
  });
});
