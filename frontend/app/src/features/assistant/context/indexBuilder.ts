// The work of one index build that needs no native call: page records in (each window's passages
// and ranking figures made as it arrives), where the passages stand, empty pages, character total
// and ranking figures out. It runs in a worker (indexWorker.ts) and, where the page has no
// workers, on the calling thread. What it hands back is numbers: the passages' texts are cut from
// the page texts the caller already holds (passagesOf), so that no large structure has to be
// copied onto the window's main thread.
import { StatsBuilder } from "./bm25";
import { chunkSpans } from "./chunking";
import type { IndexChunk, PageText, RankingStats } from "./types";

export interface BuiltIndex {
  /** Per passage: the position of its page's record among the records added. */
  chunkRecords: Int32Array;
  /** Per passage: where it starts and ends in its page's text. */
  chunkStarts: Int32Array;
  chunkEnds: Int32Array;
  emptyPages: number[];
  totalChars: number;
  stats: RankingStats;
}

export class IndexBuilder {
  private readonly records: number[] = [];
  private readonly starts: number[] = [];
  private readonly ends: number[] = [];
  private readonly emptyPages: number[] = [];
  private added = 0;
  private totalChars = 0;
  private readonly stats = new StatsBuilder();

  add(pages: readonly PageText[]): void {
    for (const page of pages) {
      const record = this.added++;
      this.totalChars += page.char_count;
      if (page.text.trim() === "") {
        this.emptyPages.push(page.page_index);
        continue;
      }
      const spans = chunkSpans(page.text);
      for (let k = 0; k < spans.length; k += 2) {
        this.records.push(record);
        this.starts.push(spans[k]!);
        this.ends.push(spans[k + 1]!);
        this.stats.add(page.text.slice(spans[k], spans[k + 1]));
      }
    }
  }

  finish(): BuiltIndex {
    return {
      chunkRecords: Int32Array.from(this.records),
      chunkStarts: Int32Array.from(this.starts),
      chunkEnds: Int32Array.from(this.ends),
      emptyPages: this.emptyPages,
      totalChars: this.totalChars,
      stats: this.stats.finish(),
    };
  }
}

/** The passages of a built index, cut from the page records it was built from, in their order. */
export function passagesOf(built: BuiltIndex, pages: readonly PageText[]): IndexChunk[] {
  const count = built.chunkRecords.length;
  const chunks = new Array<IndexChunk>(count);
  for (let id = 0; id < count; id++) {
    const page = pages[built.chunkRecords[id]!]!;
    chunks[id] = { id, pageIndex: page.page_index, text: page.text.slice(built.chunkStarts[id], built.chunkEnds[id]) };
  }
  return chunks;
}

/**
 * The built index as it crosses from the worker: its arrays as transferred buffers and the terms
 * as one text (a term never holds a line feed), which is far cheaper to copy than an array of
 * thousands of strings.
 */
export interface BuiltMessage {
  built: Omit<BuiltIndex, "stats"> & { stats: Omit<RankingStats, "terms"> };
  terms: string;
}

export function toMessage(built: BuiltIndex): { message: BuiltMessage; transfer: ArrayBuffer[] } {
  const { terms, ...stats } = built.stats;
  const arrays = [
    built.chunkRecords,
    built.chunkStarts,
    built.chunkEnds,
    stats.df,
    stats.lengths,
    stats.postingStart,
    stats.postingChunk,
    stats.postingCount,
  ];
  return {
    message: { built: { ...built, stats }, terms: terms.join("\n") },
    transfer: arrays.map((a) => a.buffer as ArrayBuffer),
  };
}

export function fromMessage({ built, terms }: BuiltMessage): BuiltIndex {
  return { ...built, stats: { ...built.stats, terms: terms === "" ? [] : terms.split("\n") } };
}

export type WorkerRequest = { type: "pages"; pages: PageText[] } | { type: "finish" };
