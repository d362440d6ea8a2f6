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

export interface RankingStats {
  /** Term to the number of chunks holding it. */
  df: Map<string, number>;
  /** Token count of each chunk. */
  lengths: number[];
  /** Per chunk: term to count. */
  termFreqs: Map<string, number>[];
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
