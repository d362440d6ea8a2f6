import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { IdleCollector, IMAGES_BEFORE_COLLECTION, STILL_BEFORE_COLLECTION_MS } from "./idleCollection";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

/**
 * Steps: "i" a page image comes in, "s" the view scrolls, a number waits that many milliseconds.
 * `midway`: collections asked for by the end of the steps; `collections`: after a long wait.
 */
const cases: { name: string; steps: (string | number)[]; collections: number; midway?: number }[] = [
  {
    name: "a burst then stillness: one collection, once the view has been still long enough",
    steps: [...Array(IMAGES_BEFORE_COLLECTION).fill("i"), STILL_BEFORE_COLLECTION_MS - 1],
    midway: 0,
    collections: 1,
  },
  {
    name: "fewer images than the threshold: none",
    steps: [...Array(IMAGES_BEFORE_COLLECTION - 1).fill("i")],
    collections: 0,
  },
  {
    name: "scrolling without a pause: none until it stops",
    steps: [
      ...Array(IMAGES_BEFORE_COLLECTION).fill("i"),
      ...Array(20)
        .fill(["s", STILL_BEFORE_COLLECTION_MS - 1])
        .flat(),
    ],
    midway: 0,
    collections: 1,
  },
  {
    name: "images still coming in hold it back too",
    steps: Array(40)
      .fill(["i", STILL_BEFORE_COLLECTION_MS - 1])
      .flat(),
    midway: 0,
    collections: 1,
  },
  {
    name: "after a collection the count starts again",
    steps: [
      ...Array(IMAGES_BEFORE_COLLECTION).fill("i"),
      STILL_BEFORE_COLLECTION_MS,
      ...Array(IMAGES_BEFORE_COLLECTION - 1).fill("i"),
    ],
    collections: 1,
  },
  {
    name: "two bursts with a pause between: two",
    steps: [
      ...Array(IMAGES_BEFORE_COLLECTION).fill("i"),
      STILL_BEFORE_COLLECTION_MS,
      ...Array(IMAGES_BEFORE_COLLECTION).fill("i"),
    ],
    collections: 2,
  },
];

describe("collection after a burst of page images", () => {
  it.each(cases)("$name", ({ steps, collections, midway }) => {
    const collect = vi.fn();
    const collector = new IdleCollector(collect);
    for (const step of steps) {
      if (step === "i") collector.imageArrived();
      else if (step === "s") collector.activity();
      else vi.advanceTimersByTime(step as number);
    }
    if (midway !== undefined) expect(collect).toHaveBeenCalledTimes(midway);
    vi.advanceTimersByTime(60_000);
    expect(collect).toHaveBeenCalledTimes(collections);
  });

  it("drops a pending collection when cancelled", () => {
    const collect = vi.fn();
    const collector = new IdleCollector(collect);
    for (let i = 0; i < IMAGES_BEFORE_COLLECTION; i++) collector.imageArrived();
    collector.cancel();
    vi.advanceTimersByTime(60_000);
    expect(collect).not.toHaveBeenCalled();
  });
});
