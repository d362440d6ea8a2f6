// The window events of the document context, and the latest of each that the context header
// reads: the index build's progress per original path, and the summary of the last context
// with the file and version it was built for.
import type { ContextSummary, IndexingStatus } from "./types";

export const INDEXING_EVENT = "quiva-ai-indexing";
export const CONTEXT_EVENT = "quiva-ai-context";

export const EMPTY_SUMMARY: ContextSummary = { pages: [], pageCount: 0, scanned: false };

const statuses = new Map<string, IndexingStatus>();
let summary: { path: string | null; fileVersion: number; summary: ContextSummary } = {
  path: null,
  fileVersion: 0,
  summary: EMPTY_SUMMARY,
};

export function publishIndexing(status: IndexingStatus): void {
  statuses.set(status.identity, status);
  window.dispatchEvent(new CustomEvent<IndexingStatus>(INDEXING_EVENT, { detail: status }));
}

/** The latest progress of `path`'s index build, or null. */
export function latestIndexing(path: string): IndexingStatus | null {
  return statuses.get(path) ?? null;
}

export function publishContext(path: string | null, fileVersion: number, value: ContextSummary): void {
  summary = { path, fileVersion, summary: value };
  window.dispatchEvent(new CustomEvent<ContextSummary>(CONTEXT_EVENT, { detail: value }));
}

/** The latest context summary when it was built for this file and version, else the empty one. */
export function latestContext(path: string | null, fileVersion: number): ContextSummary {
  return summary.path === path && summary.fileVersion === fileVersion ? summary.summary : EMPTY_SUMMARY;
}

/** Forgets everything published (tests). */
export function resetPublished(): void {
  statuses.clear();
  summary = { path: null, fileVersion: 0, summary: EMPTY_SUMMARY };
}
