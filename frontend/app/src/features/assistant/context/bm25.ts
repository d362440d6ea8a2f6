// Local passage ranking: BM25 (k1 = 1.5, b = 0.75) over the index's passages. Tokens are the
// maximal runs of two or more letters or digits of the lower-cased text; no stop words, no stems.
import type { DocumentIndex, IndexChunk, RankedPassage, RankingStats } from "./types";

export const K1 = 1.5;
export const B = 0.75;

const TOKEN = /[\p{L}\p{N}]{2,}/gu;

export function tokenize(text: string): string[] {
  return text.toLowerCase().match(TOKEN) ?? [];
}

export function rankingStats(chunks: readonly IndexChunk[]): RankingStats {
  const df = new Map<string, number>();
  const lengths: number[] = [];
  const termFreqs: Map<string, number>[] = [];
  let total = 0;
  for (const chunk of chunks) {
    const tokens = tokenize(chunk.text);
    const freqs = new Map<string, number>();
    for (const token of tokens) freqs.set(token, (freqs.get(token) ?? 0) + 1);
    for (const term of freqs.keys()) df.set(term, (df.get(term) ?? 0) + 1);
    lengths.push(tokens.length);
    termFreqs.push(freqs);
    total += tokens.length;
  }
  const count = chunks.length;
  return { df, lengths, termFreqs, count, avgLength: count === 0 ? 0 : total / count };
}

function statsOf(index: DocumentIndex): RankingStats {
  return (index.stats ??= rankingStats(index.chunks));
}

/** Up to `limit` passages for the query, best first; equal scores keep the document's order. */
export function rankPassages(index: DocumentIndex, query: string, limit = 5): RankedPassage[] {
  const terms = tokenize(query);
  if (terms.length === 0 || index.chunks.length === 0) return [];
  const stats = statsOf(index);
  const n = stats.count;
  const avg = stats.avgLength === 0 ? 1 : stats.avgLength;
  const scored: { chunk: IndexChunk; score: number }[] = [];
  index.chunks.forEach((chunk, i) => {
    const freqs = stats.termFreqs[i]!;
    const length = stats.lengths[i] || 1;
    let score = 0;
    for (const term of terms) {
      const f = freqs.get(term);
      if (!f) continue;
      const df = stats.df.get(term) ?? 0;
      const idf = Math.log(1 + (n - df + 0.5) / (df + 0.5));
      score += (idf * f * (K1 + 1)) / (f + K1 * (1 - B + (B * length) / avg));
    }
    if (score > 0) scored.push({ chunk, score });
  });
  scored.sort((a, b) => b.score - a.score);
  return scored.slice(0, limit).map(({ chunk, score }) => ({
    pageIndex: chunk.pageIndex,
    text: chunk.text,
    score: Math.round(score * 1000) / 1000,
  }));
}
