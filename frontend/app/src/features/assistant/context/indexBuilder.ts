// The work of one index build that needs no native call: page records in, passages, empty pages,
// character total and ranking figures out. It runs in a worker (indexWorker.ts) and, where the
// page has no workers, on the calling thread.
import { rankingStats } from "./bm25";
import { chunkText } from "./chunking";
import type { IndexChunk, PageText, RankingStats } from "./types";

export interface BuiltIndex {
  chunks: IndexChunk[];
  emptyPages: number[];
  totalChars: number;
  stats: RankingStats;
}

export class IndexBuilder {
  private readonly chunks: IndexChunk[] = [];
  private readonly emptyPages: number[] = [];
  private totalChars = 0;

  add(pages: readonly PageText[]): void {
    for (const page of pages) {
      this.totalChars += page.char_count;
      if (page.text.trim() === "") {
        this.emptyPages.push(page.page_index);
        continue;
      }
      for (const text of chunkText(page.text)) {
        this.chunks.push({ id: this.chunks.length, pageIndex: page.page_index, text });
      }
    }
  }

  finish(): BuiltIndex {
    return {
      chunks: this.chunks,
      emptyPages: this.emptyPages,
      totalChars: this.totalChars,
      stats: rankingStats(this.chunks),
    };
  }
}

export type WorkerRequest = { type: "pages"; pages: PageText[] } | { type: "finish" };
