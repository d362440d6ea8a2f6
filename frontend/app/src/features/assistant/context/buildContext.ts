// The text context sent with a new user message: who the document is, the page on screen with
// its text, and the passages that best match the question, within 12,000 characters.
import type { ChatMessage } from "../service/types";
import { cutAtCodePoint } from "../service/text";
import { rankPassages } from "./bm25";
import { EMPTY_SUMMARY, publishContext } from "./events";
import { looksScanned, pageText } from "./reading";
import { documentIndex, ensureSession, pagesRead, screenDocument, type ScreenDocument } from "./session";
import type { DocumentIndex } from "./types";

export const CONTEXT_BUDGET = 12000;
export const SCREEN_PAGE_EXCERPT = 5000;
export const PASSAGES_ASKED = 4;

function documentChanged(): DOMException {
  return new DOMException("Document changed", "AbortError");
}

function sameDocument(a: ScreenDocument, b: ScreenDocument | null): boolean {
  return b !== null && a.path === b.path && a.fileVersion === b.fileVersion;
}

/** The last segment of a path, split at both kinds of slash. */
export function documentName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

export async function buildContext(messages: readonly ChatMessage[]): Promise<string | undefined> {
  const doc = screenDocument();
  publishContext(doc?.path ?? null, doc?.fileVersion ?? 0, EMPTY_SUMMARY);
  if (!doc) return undefined;
  const name = documentName(doc.path);
  const session = ensureSession();

  let index: DocumentIndex;
  try {
    index = await documentIndex();
  } catch {
    if (!sameDocument(doc, screenDocument())) throw documentChanged();
    return `Document: ${name}. The text index could not be built — use the tools to read the document.`;
  }
  if (!sameDocument(doc, screenDocument())) throw documentChanged();

  const scanned = looksScanned(index);
  const read = pagesRead(session);
  const header = [
    `Document: ${name}`,
    `Pages: ${session.pageCount}`,
    `Current page: ${doc.currentPage + 1}`,
    read.length > 0
      ? `Pages you already read: ${read.map((page) => page + 1).join(", ")}`
      : "Pages you already read: none yet",
  ];
  if (scanned) {
    header.push(
      "This document has almost no extractable text: it is a scan. Suggest run_ocr before answering from its content.",
    );
  }
  const sections = [header.join("\n")];
  const included: number[] = [];

  const screenText = pageText(index, doc.currentPage);
  if (screenText.trim() !== "") {
    session.pagesRead.add(doc.currentPage);
    included.push(doc.currentPage);
    sections.push(
      `[Page ${doc.currentPage + 1} — the one on screen]\n${cutAtCodePoint(screenText, SCREEN_PAGE_EXCERPT)}`,
    );
  }

  const question = [...messages].reverse().find((message) => message.role === "user")?.content ?? "";
  if (question.trim() !== "") {
    const passages = rankPassages(index, question, PASSAGES_ASKED).filter(
      (passage) => passage.pageIndex !== doc.currentPage,
    );
    for (const passage of passages) {
      const section = `[Page ${passage.pageIndex + 1} — relevant passage]\n${passage.text}`;
      if (sections.join("\n\n").length + section.length > CONTEXT_BUDGET) break;
      sections.push(section);
      session.pagesRead.add(passage.pageIndex);
      included.push(passage.pageIndex);
    }
  }

  const pages = [...new Set(included)].sort((a, b) => a - b);
  publishContext(doc.path, doc.fileVersion, { pages, pageCount: session.pageCount, scanned });
  return cutAtCodePoint(sections.join("\n\n"), CONTEXT_BUDGET);
}
