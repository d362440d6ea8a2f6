import { afterEach, describe, expect, it, vi } from "vitest";
import { IndexBuilder, toMessage, type WorkerRequest } from "./indexBuilder";
import { rankPassages } from "./bm25";
import { chunkText } from "./chunking";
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
        else
          this.onmessage?.(
            new MessageEvent("message", { data: structuredClone(toMessage(this.builder.finish()).message) }),
          );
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

  it("cuts each passage from its page's text as the page's chunking gives it, ids running over the document", async () => {
    const long = (n: number) => Array.from({ length: n }, (_, i) => `Riga ${i} del testo; `).join("");
    const pages = ["  \n Breve pagina.\n\n", long(200), "", `\t${long(90)}\n  `, "x"];
    const reader: PageWindowReader = (_path, from, to) =>
      Promise.resolve(
        pages.slice(from, to).map((text, i): PageText => ({ page_index: from + i, text, char_count: text.length })),
      );
    fakeWorker("works");
    const index = await buildIndexFrom("/d/b.pdf", pages.length, reader);
    const expected = pages.flatMap((text, page) => chunkText(text).map((chunk) => ({ pageIndex: page, text: chunk })));
    expect(expected.length).toBeGreaterThan(5);
    expect(index.chunks).toEqual(expected.map((chunk, id) => ({ id, ...chunk })));
    expect(index.emptyPages).toEqual([2]);
  });
});
