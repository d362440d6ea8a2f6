// The records of the document context: page texts, passages, the index and its ranking figures,
// and what the window events publish.
import type { PageText } from "../../../bridge/commands";

export type { PageText };

export interface IndexChunk {
  /** Running number from 0 over the whole document. */
  id: number;
  pageIndex: number;
  text: string;
}

/**
 * The ranking figures of an index, kept as postings so that they cross from the worker as a few
 * buffers: term `t` (numbered in `terms`) occurs in the chunks postingChunk[postingStart[t] ..
 * postingStart[t + 1]), each time postingCount times.
 */
export interface RankingStats {
  /** The terms, by number. */
  terms: string[];
  /** Per term number: the number of chunks holding it. */
  df: Int32Array;
  /** Token count of each chunk. */
  lengths: Int32Array;
  postingStart: Int32Array;
  postingChunk: Int32Array;
  postingCount: Int32Array;
  count: number;
  /** Mean token count, 0 without chunks. */
  avgLength: number;
}

export interface DocumentIndex {
  path: string;
  pageCount: number;
  pages: PageText[];
  chunks: IndexChunk[];
  emptyPages: number[];
  totalChars: number;
  builtAt: number;
  /** Computed once, on first use. */
  stats?: RankingStats;
}

export interface RankedPassage {
  pageIndex: number;
  text: string;
  score: number;
}

export interface IndexingStatus {
  identity: string;
  fileVersion: number;
  indexing: boolean;
  done: number;
  total: number;
}

export interface ContextSummary {
  pages: number[];
  pageCount: number;
  scanned: boolean;
}
