import { afterEach, describe, expect, it, vi } from "vitest";
import { IndexBuilder, type WorkerRequest } from "./indexBuilder";
import { rankPassages } from "./bm25";
import { buildIndexFrom, type PageWindowReader } from "./session";
import type { PageText } from "./types";

const texts = Array.from({ length: 90 }, (_, i) =>
  i % 9 === 0 ? "" : `Pagina ${i}: il bilancio ${i % 3 === 0 ? "consolidato" : "annuale"} della società.`,
);
const read: PageWindowReader = (_path, from, to) =>
  Promise.resolve(
    texts.slice(from, to).map((text, i): PageText => ({ page_index: from + i, text, char_count: text.length })),
  );

/** A stand-in for the page's Worker: the builder runs here, or the worker fails at its first message. */
function fakeWorker(mode: "works" | "fails") {
  const made: string[] = [];
  class FakeWorker {
    onmessage: ((m: MessageEvent) => void) | null = null;
    onerror: ((e: ErrorEvent) => void) | null = null;
    private readonly builder = new IndexBuilder();
    constructor(url: URL) {
      made.push(String(url));
    }
    postMessage(request: WorkerRequest) {
      setTimeout(() => {
        if (mode === "fails") {
          this.onerror?.(new ErrorEvent("error", { message: "blocked" }));
          return;
        }
        if (request.type === "pages") this.builder.add(request.pages);
        else this.onmessage?.(new MessageEvent("message", { data: this.builder.finish() }));
      }, 0);
    }
    terminate() {}
  }
  vi.stubGlobal("Worker", FakeWorker);
  return made;
}

afterEach(() => vi.unstubAllGlobals());

describe("the index build off the main thread", () => {
  it("gives the same index in a worker, after a failed worker and on the calling thread", async () => {
    const inline = await buildIndexFrom("/d/a.pdf", texts.length, read);
    const made = fakeWorker("works");
    const inWorker = await buildIndexFrom("/d/a.pdf", texts.length, read);
    expect(made).toHaveLength(1);
    fakeWorker("fails");
    const afterFailure = await buildIndexFrom("/d/a.pdf", texts.length, read);
    for (const index of [inWorker, afterFailure]) {
      expect(index.chunks).toEqual(inline.chunks);
      expect(index.emptyPages).toEqual(inline.emptyPages);
      expect(index.totalChars).toBe(inline.totalChars);
      expect(rankPassages(index, "bilancio consolidato", 3)).toEqual(rankPassages(inline, "bilancio consolidato", 3));
    }
    expect(inline.emptyPages).toEqual([0, 9, 18, 27, 36, 45, 54, 63, 72, 81]);
    expect(rankPassages(inline, "consolidato", 100)).toHaveLength(20);
  });
});
