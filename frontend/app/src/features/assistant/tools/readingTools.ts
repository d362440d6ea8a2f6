// The bodies of the tools that read the document or mark its annotation layer. They read the
// session's working file (the original until an editing tool makes a copy), mark on the document
// on screen, and note every page whose text they hand to the model as read.
import * as native from "../../../bridge/commands";
import { openDialog } from "../../../bridge/plugins";
import { PDF_FILTER } from "../../../components/tools/pickers";
import { useAppStore } from "../../../state/appStore";
import { rankPassages } from "../context/bm25";
import { documentSkeleton, looksScanned, pageText, skeletonSize } from "../context/reading";
import {
  currentSession,
  documentIndex,
  ensureSession,
  markPageRead,
  pagesRead,
  screenDocument,
  type AssistantDocSession,
} from "../context/session";
import { capToolResult } from "./approval";
import { chooseEntities, findPiiHits, findSignatureSpots, MAX_PATTERNS, spotPages, type PageBlocks } from "./detectors";
import type { SummarizeFacts } from "./editing";
import { fileNameOf } from "./editing";
import {
  addToolAnnotations,
  clearToolAnnotations,
  highlightRecord,
  matchRects,
  noteRecord,
  redactionRecord,
  signatureFieldRecord,
  type Step,
} from "./marks";
import { pageIndex, pageListText } from "./pages";
import type { RegexReply, RegexRequest } from "./regexMatch";
import { runRegexes } from "./regexRunner";
import {
  compareResult,
  highlightPages,
  MAX_PREVIEW_HITS,
  redactionResult,
  searchResult,
  textBlocksResult,
  type PageRect,
} from "./results";
import type { ToolBodies, ToolContext } from "./runtime";
import { ToolError, type ToolArguments } from "./types";
import { clamp, colourOr } from "./validate";

export const EMPTY_PAGE_NOTE = "This page has no extractable text — it is probably a scan. Suggest run_ocr.";
export const SKELETON_BUDGET = 5800;
export const PASSAGE_TEXT_LIMIT = 900;

/** What the bodies reach outside the stores and the native commands; tests replace it. */
export interface ReadingDeps {
  /** Runs the model's expressions (in a worker with a time budget). */
  runPatterns(request: RegexRequest, signal: AbortSignal): Promise<RegexReply>;
  /** The system dialog for one PDF; null when cancelled. */
  pickPdf(): Promise<string | null>;
}

const defaultDeps: ReadingDeps = {
  runPatterns: (request, signal) => runRegexes(request, { signal }),
  async pickPdf() {
    const picked = await openDialog({ multiple: false, filters: [PDF_FILTER] });
    const path = Array.isArray(picked) ? picked[0] : picked;
    return typeof path === "string" && path !== "" ? path : null;
  },
};

const emptyQuery = () => new ToolError("ai.tools_empty_query", "The search text is missing.");

const queryOf = (args: ToolArguments): string => {
  const query = typeof args.query === "string" ? args.query : "";
  if (query.trim() === "") throw emptyQuery();
  return query;
};

const numberOr = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);

/** The passages asked for: 5 by default (also for 0), else 1 to 10. */
export const passageLimit = (value: unknown) => {
  const limit = Math.trunc(numberOr(value, 0));
  return limit === 0 ? 5 : clamp(limit, 1, 10);
};

/** The per-page allowance of the skeleton: 400 by default, 100 to 1200. */
export const skeletonAllowance = (value: unknown) => clamp(numberOr(value, 400), 100, 1200);

/** The session of the document on screen, after checking that the tool may go on. */
function session(ctx: ToolContext): AssistantDocSession {
  ctx.guard.check();
  return ensureSession();
}

const index = (ctx: ToolContext) => ctx.guard.step(() => documentIndex());

const showPage = (page: number) => useAppStore.getState().setCurrentPage(page);

/** Shows the hits in the viewer's search bar, on the first one. */
function showSearch(query: string, mode: string, hits: native.SearchHit[]) {
  const app = useAppStore.getState();
  if (app.searchMode !== mode) app.setSearchMode(mode);
  app.setSearchQuery(query);
  app.setSearchResults(hits);
  if (!useAppStore.getState().searchOpen) useAppStore.getState().toggleSearch();
  if (hits[0]) showPage(hits[0].page_index);
}

export function readingTools(deps: ReadingDeps = defaultDeps): ToolBodies {
  return {
    async get_document_info(_args, ctx) {
      const s = session(ctx);
      const idx = await index(ctx);
      const doc = screenDocument();
      const info = useAppStore.getState().pdfInfo;
      return {
        file: fileNameOf(s.originalPath),
        page_count: s.pageCount,
        current_page: (doc?.currentPage ?? 0) + 1,
        title: info?.title ?? null,
        author: info?.author ?? null,
        pages_read: pagesRead(s).map((p) => p + 1),
        pages_without_text: idx.emptyPages.map((p) => p + 1),
        looks_scanned: looksScanned(idx),
        unsaved_changes: s.dirty,
        total_chars: idx.totalChars,
      };
    },

    async get_page_text(args, ctx) {
      const s = session(ctx);
      const page = pageIndex(args.page, s.pageCount);
      const text = pageText(await index(ctx), page);
      markPageRead(page);
      return text.trim() === "" ? { page: page + 1, text: null, note: EMPTY_PAGE_NOTE } : { page: page + 1, text };
    },

    async get_outline(_args, ctx) {
      const s = session(ctx);
      const outline = await ctx.guard.step(() => native.getBookmarks({ path: s.workingPath }));
      return outline.map((b) => ({
        title: b.title,
        page: b.page_index === null ? null : b.page_index + 1,
        level: b.level,
      }));
    },

    async search_document(args, ctx) {
      const s = session(ctx);
      const query = queryOf(args);
      const mode = typeof args.mode === "string" ? args.mode : "contains";
      const hits = await ctx.guard.step(() => native.searchPdf({ path: s.workingPath, query, mode }));
      showSearch(query, mode, hits);
      if (hits[0]) markPageRead(hits[0].page_index);
      return searchResult(hits);
    },

    async find_passages(args, ctx) {
      session(ctx);
      const query = typeof args.query === "string" ? args.query : "";
      const passages = rankPassages(await index(ctx), query, passageLimit(args.limit));
      for (const p of passages) markPageRead(p.pageIndex);
      return passages.map((p) => ({
        page: p.pageIndex + 1,
        score: p.score,
        text: p.text.slice(0, PASSAGE_TEXT_LIMIT),
      }));
    },

    async get_text_blocks(args, ctx) {
      const s = session(ctx);
      const page = pageIndex(args.page, s.pageCount);
      const blocks = await ctx.guard.step(() => native.getTextBlocks({ path: s.workingPath, pageIndex: page }));
      markPageRead(page);
      return textBlocksResult(blocks);
    },

    async summarize_document(args, ctx) {
      session(ctx);
      const skeleton = documentSkeleton(await index(ctx), SKELETON_BUDGET, skeletonAllowance(args.chars_per_page));
      return capToolResult(skeleton);
    },

    async compare_with(_args, ctx) {
      const s = session(ctx);
      const other = await ctx.guard.step(() => deps.pickPdf());
      if (other === null) return { cancelled: true };
      const result = await ctx.guard.step(() => native.comparePdfs({ pathA: s.workingPath, pathB: other }));
      return compareResult(result);
    },

    async verify_signatures(_args, ctx) {
      const s = session(ctx);
      const signatures = await ctx.guard.step(() => native.verifyPdfSignature({ path: s.workingPath }));
      return { count: signatures.length, signatures: signatures.slice(0, 10) };
    },

    async go_to_page(args, ctx) {
      const s = session(ctx);
      const page = pageIndex(args.page, s.pageCount);
      showPage(page);
      return { current_page: page + 1 };
    },

    async highlight(args, ctx) {
      const s = session(ctx);
      const query = queryOf(args);
      const color = colourOr(args.color, "#fbbf24");
      const step: Step = (work) => ctx.guard.step(work);
      let pages: number[];
      if (args.page !== undefined) {
        pages = [pageIndex(args.page, s.pageCount)];
      } else {
        const hits = await step(() => native.searchPdf({ path: s.workingPath, query, mode: "contains" }));
        pages = [...new Set(hits.map((h) => h.page_index))];
      }
      const { pages: marked, truncated_pages } = highlightPages(pages);
      let highlighted = 0;
      const records = [];
      for (const page of marked) {
        const rects = await matchRects(step, s.workingPath, page, query);
        const record = highlightRecord(page, rects, color);
        if (!record) continue;
        records.push(record);
        highlighted += rects.length;
      }
      addToolAnnotations(records);
      const first = records[0]?.pageIndex;
      if (first !== undefined) {
        showPage(first);
        markPageRead(first);
      }
      return { highlighted, pages: pageListText(marked), truncated_pages };
    },

    async clear_highlights(_args, ctx) {
      session(ctx);
      return { removed: clearToolAnnotations() };
    },

    async add_note(args, ctx) {
      const s = session(ctx);
      const page = pageIndex(args.page, s.pageCount);
      const text = (typeof args.text === "string" ? args.text : "").slice(0, 2000);
      if (text.trim() === "") throw new ToolError("ai.tools_empty_note", "The note is empty.");
      const x = clamp(numberOr(args.x, 0.05), 0, 0.95);
      const y = clamp(numberOr(args.y, 0.05), 0, 0.95);
      addToolAnnotations([noteRecord(page, x, y, text)]);
      showPage(page);
      return { page: page + 1, added: true };
    },

    async propose_redactions(args, ctx) {
      const s = session(ctx);
      const entities = chooseEntities(stringList(args.entities));
      const patterns = (stringList(args.patterns) ?? []).slice(0, MAX_PATTERNS);
      const idx = await index(ctx);
      const texts = idx.pages.map((p) => ({ page: p.page_index + 1, text: p.text }));
      const hits = await ctx.guard.step(() =>
        findPiiHits(texts, entities, patterns, (request) => deps.runPatterns(request, ctx.signal)),
      );
      const step: Step = (work) => ctx.guard.step(work);
      const boxed = hits.slice(0, MAX_PREVIEW_HITS);
      const boxes = [];
      for (const hit of boxed) {
        const rects: PageRect[] = await matchRects(step, s.workingPath, hit.page - 1, hit.value);
        boxes.push(...rects.map((rect) => redactionRecord(hit.page - 1, rect, hit.entity)));
      }
      addToolAnnotations(boxes);
      if (hits[0]) showPage(hits[0].page - 1);
      return redactionResult(hits, entities, boxed.length);
    },

    async propose_signature_fields(args, ctx) {
      const s = session(ctx);
      let pages: number[];
      if (args.page !== undefined) {
        pages = spotPages(s.pageCount, pageIndex(args.page, s.pageCount) + 1);
      } else {
        pages = spotPages((await index(ctx)).pageCount);
      }
      const load = async (page: number): Promise<PageBlocks> => {
        const at = { path: s.workingPath, pageIndex: page - 1 };
        const blocks = await ctx.guard.step(() => native.getTextBlocks(at));
        const size = await ctx.guard.step(() => native.getPageDimensions(at));
        return { width: size.width, height: size.height, blocks };
      };
      return findSignatureSpots(pages, load);
    },

    async place_signature_field(args, ctx) {
      const s = session(ctx);
      const page = pageIndex(args.page, s.pageCount);
      const box = {
        x: args.x as number,
        y: args.y as number,
        width: args.width as number,
        height: args.height as number,
      };
      addToolAnnotations([signatureFieldRecord(page, box)]);
      showPage(page);
      return { page: page + 1, placed: true, label: typeof args.label === "string" ? args.label : null };
    },
  };
}

const stringList = (value: unknown): string[] | undefined =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : undefined;

export const READING_TOOLS: ToolBodies = readingTools();

/**
 * The figures of the summarize confirmation for the document on screen: the page count of the
 * session's index, else of the open document; the skeleton's size estimate for a per-page
 * allowance as given (not clamped), absent while the index is not built.
 */
export function summarizeFacts(): SummarizeFacts {
  const doc = screenDocument();
  const s = currentSession();
  const built = s && doc && s.fileVersion === doc.fileVersion ? s.index : null;
  return {
    indexPageCount: built?.pageCount,
    documentPageCount: doc?.pageCount,
    skeletonSize: built ? (charsPerPage) => skeletonSize(built, numberOr(charsPerPage, 400)) : undefined,
  };
}
