// Local passage ranking: BM25 (k1 = 1.5, b = 0.75) over the index's passages. Tokens are the
// maximal runs of two or more letters or digits of the lower-cased text; no stop words, no stems.
import type { DocumentIndex, IndexChunk, RankedPassage, RankingStats } from "./types";

export const K1 = 1.5;
export const B = 0.75;

const WORD_CHARACTER = /^[\p{L}\p{N}]$/u;
const wordCharacters = new Map<number, boolean>();

function isWordCharacter(cp: number): boolean {
  if (cp < 128) return (cp >= 97 && cp <= 122) || (cp >= 48 && cp <= 57) || (cp >= 65 && cp <= 90);
  let word = wordCharacters.get(cp);
  if (word === undefined) {
    word = WORD_CHARACTER.test(String.fromCodePoint(cp));
    wordCharacters.set(cp, word);
  }
  return word;
}

/** The maximal runs of two or more letters or digits (counted in characters) of the lower-cased text. */
export function tokenize(text: string): string[] {
  const lower = text.toLowerCase();
  const tokens: string[] = [];
  let start = -1;
  let length = 0;
  for (let i = 0; i < lower.length;) {
    const cp = lower.codePointAt(i)!;
    if (isWordCharacter(cp)) {
      if (start < 0) {
        start = i;
        length = 0;
      }
      length++;
    } else if (start >= 0) {
      if (length >= 2) tokens.push(lower.slice(start, i));
      start = -1;
    }
    i += cp > 0xffff ? 2 : 1;
  }
  if (start >= 0 && length >= 2) tokens.push(lower.slice(start));
  return tokens;
}

/** The ranking figures gathered chunk by chunk, as the pages arrive. */
export class StatsBuilder {
  private readonly ids = new Map<string, number>();
  private readonly terms: string[] = [];
  private readonly lengths: number[] = [];
  // (term, chunk, count) for every distinct term of every chunk, in chunk order.
  private readonly tripleTerm: number[] = [];
  private readonly tripleChunk: number[] = [];
  private readonly tripleCount: number[] = [];
  private total = 0;
  private scratch = new Int32Array(4096);

  add(text: string): void {
    const tokens = tokenize(text);
    const chunk = this.lengths.length;
    const touched: number[] = [];
    for (const token of tokens) {
      let id = this.ids.get(token);
      if (id === undefined) {
        id = this.terms.length;
        this.ids.set(token, id);
        this.terms.push(token);
        if (id >= this.scratch.length) {
          const grown = new Int32Array(this.scratch.length * 2);
          grown.set(this.scratch);
          this.scratch = grown;
        }
      }
      if (this.scratch[id] === 0) touched.push(id);
      this.scratch[id] = this.scratch[id]! + 1;
    }
    for (const id of touched) {
      this.tripleTerm.push(id);
      this.tripleChunk.push(chunk);
      this.tripleCount.push(this.scratch[id]!);
      this.scratch[id] = 0;
    }
    this.lengths.push(tokens.length);
    this.total += tokens.length;
  }

  finish(): RankingStats {
    const terms = this.terms;
    // Counting sort of the triples by term; chunk order stays within a term.
    const df = new Int32Array(terms.length);
    for (const id of this.tripleTerm) df[id] = df[id]! + 1;
    const postingStart = new Int32Array(terms.length + 1);
    for (let t = 0; t < terms.length; t++) postingStart[t + 1] = postingStart[t]! + df[t]!;
    const next = postingStart.slice(0, terms.length);
    const postingChunk = new Int32Array(this.tripleTerm.length);
    const postingCount = new Int32Array(this.tripleTerm.length);
    this.tripleTerm.forEach((id, k) => {
      const at = next[id]!;
      next[id] = at + 1;
      postingChunk[at] = this.tripleChunk[k]!;
      postingCount[at] = this.tripleCount[k]!;
    });
    const count = this.lengths.length;
    return {
      terms,
      df,
      lengths: Int32Array.from(this.lengths),
      postingStart,
      postingChunk,
      postingCount,
      count,
      avgLength: count === 0 ? 0 : this.total / count,
    };
  }
}

export function rankingStats(chunks: readonly IndexChunk[]): RankingStats {
  const builder = new StatsBuilder();
  for (const chunk of chunks) builder.add(chunk.text);
  return builder.finish();
}

const termIds = new WeakMap<RankingStats, Map<string, number>>();

function idsOf(stats: RankingStats): Map<string, number> {
  let ids = termIds.get(stats);
  if (!ids) {
    ids = new Map(stats.terms.map((term, id) => [term, id]));
    termIds.set(stats, ids);
  }
  return ids;
}

/** How often `term` occurs in chunk `chunk` (0 when not). */
export function termFrequency(stats: RankingStats, term: string, chunk: number): number {
  const id = idsOf(stats).get(term);
  if (id === undefined) return 0;
  for (let p = stats.postingStart[id]!; p < stats.postingStart[id + 1]!; p++) {
    if (stats.postingChunk[p] === chunk) return stats.postingCount[p]!;
  }
  return 0;
}

function statsOf(index: DocumentIndex): RankingStats {
  return (index.stats ??= rankingStats(index.chunks));
}

/** Up to `limit` passages for the query, best first; equal scores keep the document's order. */
export function rankPassages(index: DocumentIndex, query: string, limit = 5): RankedPassage[] {
  const queryTerms = tokenize(query);
  if (queryTerms.length === 0 || index.chunks.length === 0) return [];
  const stats = statsOf(index);
  const ids = idsOf(stats);
  const n = stats.count;
  const avg = stats.avgLength === 0 ? 1 : stats.avgLength;
  const scores = new Float64Array(n);
  for (const term of queryTerms) {
    const id = ids.get(term);
    if (id === undefined) continue;
    const df = stats.df[id]!;
    const idf = Math.log(1 + (n - df + 0.5) / (df + 0.5));
    for (let p = stats.postingStart[id]!; p < stats.postingStart[id + 1]!; p++) {
      const chunk = stats.postingChunk[p]!;
      const f = stats.postingCount[p]!;
      const length = stats.lengths[chunk] || 1;
      scores[chunk] = scores[chunk]! + (idf * f * (K1 + 1)) / (f + K1 * (1 - B + (B * length) / avg));
    }
  }
  const scored: number[] = [];
  for (let i = 0; i < n; i++) if (scores[i]! > 0) scored.push(i);
  scored.sort((a, b) => scores[b]! - scores[a]! || a - b);
  return scored.slice(0, limit).map((i) => {
    const chunk = index.chunks[i]!;
    return { pageIndex: chunk.pageIndex, text: chunk.text, score: Math.round(scores[i]! * 1000) / 1000 };
  });
}
