// Reading the index: one page's text, whether the document is a scan, and the page-by-page
// extract of the summarize tool.
import { cutAtCodePoint } from "../service/text";
import type { DocumentIndex } from "./types";

export const SCANNED_SHARE = 0.8;

export function pageText(index: DocumentIndex, page: number): string {
  return index.pages.find((record) => record.page_index === page)?.text ?? "";
}

export function looksScanned(index: DocumentIndex): boolean {
  if (index.pageCount === 0) return false;
  return index.emptyPages.length >= SCANNED_SHARE * index.pageCount;
}

/** The first characters of every page, in Italian labels, until the budget is reached. */
export function documentSkeleton(index: DocumentIndex, budget: number, perPage: number): string {
  const entries: string[] = [];
  let length = 0;
  for (const page of index.pages) {
    if (length >= budget) {
      entries.push(`[…altre ${index.pageCount - entries.length} pagine non incluse in questo estratto]`);
      break;
    }
    const text = cutAtCodePoint(page.text, perPage).trim();
    const number = page.page_index + 1;
    const entry = text === "" ? `[Pagina ${number}] (nessun testo: scansione)` : `[Pagina ${number}] ${text}`;
    entries.push(entry);
    length += entry.length;
  }
  return entries.join("\n\n");
}

/** An estimate of the skeleton's length without its budget. */
export function skeletonSize(index: DocumentIndex, perPage: number): number {
  return index.pages.reduce((sum, page) => sum + Math.min(page.text.length, perPage) + 16, 0);
}
