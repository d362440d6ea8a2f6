import { beforeEach, describe, expect, it } from "vitest";
import type { FakeBridge } from "../../../bridge/fakeBridge";
import { useAppStore } from "../../../state/appStore";
import { resetStoreWithTabs } from "../../../test/testStore";
import { useAnnotationStore } from "../../annotations/annotationStore";
import type { Annotation } from "../../annotations/model";
import { resetPublished } from "../context/events";
import { ensureSession, pagesRead, resetSessions } from "../context/session";
import type { PageText } from "../context/types";
import { isCancellation, ToolRunGuard, type DocumentWatch } from "./guard";
import { handleRegexRequest } from "./regexMatch";
import { readingTools, READING_TOOLS } from "./readingTools";
import type { ToolContext } from "./runtime";

const PATH = "/docs/contratto.pdf";

/** Page size of every page, in points; the rectangles below are chosen to give round fractions. */
const SIZE = { width: 500, height: 800 };

const records = (texts: string[], from: number, to: number): PageText[] =>
  texts.slice(from, to).map((text, i) => ({ page_index: from + i, text, char_count: [...text].length }));

/** Opens PATH with one page per text; the page reader answers from the texts. */
async function openDocument(texts: string[]): Promise<FakeBridge> {
  useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
  const bridge = await resetStoreWithTabs([PATH], texts.length);
  bridge.handle("extract_document_pages", ({ request }) => {
    const r = request as { page_from: number; page_to: number };
    return records(texts, r.page_from, r.page_to);
  });
  bridge.handle("get_page_dimensions", () => SIZE);
  return bridge;
}

const appWatch: DocumentWatch = {
  current: () => ({ path: useAppStore.getState().currentFile, version: useAppStore.getState().fileVersion }),
  subscribe: (listener) => useAppStore.subscribe(listener),
  open: (path) => useAppStore.getState().openFileFromPath(path),
};

function context(controller = new AbortController()): ToolContext {
  return { signal: controller.signal, guard: new ToolRunGuard(controller.signal, appWatch), mode: "agent" };
}

let picked: string | null = null;
const tools = readingTools({
  runPatterns: (request) => Promise.resolve(handleRegexRequest(request)),
  pickPdf: () => Promise.resolve(picked),
});

const run = (name: string, args: Record<string, unknown> = {}, ctx = context()) => tools[name]!(args, ctx);

const annotations = (): Annotation[] => Object.values(useAnnotationStore.getState().annotations);
const readPages = () => pagesRead(ensureSession()).map((p) => p + 1);
const currentPage = () => useAppStore.getState().currentPage + 1;

beforeEach(() => {
  resetSessions();
  resetPublished();
  picked = null;
});

it("has a body for each of the sixteen reading and marking tools", () => {
  expect(Object.keys(READING_TOOLS).sort()).toEqual(
    [
      "get_document_info",
      "get_page_text",
      "get_outline",
      "search_document",
      "find_passages",
      "get_text_blocks",
      "summarize_document",
      "compare_with",
      "verify_signatures",
      "go_to_page",
      "highlight",
      "clear_highlights",
      "add_note",
      "propose_redactions",
      "propose_signature_fields",
      "place_signature_field",
    ].sort(),
  );
});

describe("get_document_info", () => {
  it("tells the file, the pages, what was read and which pages have no text", async () => {
    await openDocument(["Contratto di locazione", "  ", "Canone mensile di 800 euro", ""]);
    useAppStore.setState({ pdfInfo: { page_count: 4, file_size: 10, title: "Locazione", author: null } });
    await run("get_page_text", { page: 3 });
    useAppStore.getState().setCurrentPage(2);
    expect(await run("get_document_info")).toEqual({
      file: "contratto.pdf",
      page_count: 4,
      current_page: 3,
      title: "Locazione",
      author: null,
      pages_read: [3],
      pages_without_text: [2, 4],
      looks_scanned: false,
      unsaved_changes: false,
      total_chars: 50,
    });
  });

  it("fails without a document, and with the page reader's message when the index cannot be built", async () => {
    useAppStore.setState(useAppStore.getInitialState(), true);
    await expect(run("get_document_info")).rejects.toMatchObject({ key: "ai.tools_no_document" });

    const bridge = await openDocument(["a"]);
    bridge.handle("extract_document_pages", () => {
      throw { kind: "pdf", code: "pdf", message: "The file cannot be read." };
    });
    await expect(run("get_document_info")).rejects.toMatchObject({ message: "The file cannot be read." });
  });
});

describe("find_passages", () => {
  // Twelve pages of 12 words each; page n says "canone" n times, so the later pages rank first.
  const texts = Array.from({ length: 12 }, (_, i) =>
    [...Array(12).keys()].map((k) => (k <= i ? "canone" : "testo")).join(" "),
  );

  it.each([
    ["no limit", undefined, 5],
    ["limit 0", 0, 5],
    ["limit 3", 3, 3],
    ["limit 50", 50, 10],
    ["limit -4", -4, 1],
  ])("returns the best passages, as many as the limit allows (%s)", async (_, limit, count) => {
    await openDocument(texts);
    const result = (await run("find_passages", { query: "canone", limit })) as { page: number; score: number }[];
    expect(result.map((p) => p.page)).toEqual([12, 11, 10, 9, 8, 7, 6, 5, 4, 3].slice(0, count));
    expect(result.every((p, i) => i === 0 || p.score <= result[i - 1]!.score)).toBe(true);
    expect(readPages()).toEqual(result.map((p) => p.page).sort((a, b) => a - b));
  });

  it("gives each passage's first 900 characters, and nothing for a query without words", async () => {
    await openDocument(["rendiconto " + "x".repeat(1200)]);
    const [passage] = (await run("find_passages", { query: "rendiconto" })) as { text: string }[];
    expect(passage!.text).toHaveLength(900);
    expect(passage!.text.startsWith("rendiconto x")).toBe(true);
    expect(await run("find_passages", { query: "a e i" })).toEqual([]);
    expect(readPages()).toEqual([1]);
  });
});

describe("highlight", () => {
  /** search_pdf finds the word on `pages` (0-based); get_search_rects gives `rects` on each. */
  async function withHits(pageCount: number, pages: number[], rectsOn: (page: number) => object[]) {
    const bridge = await openDocument(Array.from({ length: pageCount }, () => "testo"));
    bridge.handle("search_pdf", () =>
      pages.flatMap((p) => [0, 1].map((k) => ({ page_index: p, snippet: "", match_start: k, match_len: 1 }))),
    );
    bridge.handle("get_search_rects", ({ pageIndex }) => rectsOn(pageIndex as number));
    return bridge;
  }
  const rect = { left: 50, top: 720, right: 150, bottom: 700 };

  it("marks the first 50 pages with hits and reports the pages left out", async () => {
    const hitPages = Array.from({ length: 60 }, (_, i) => i + 2);
    const bridge = await withHits(70, hitPages, () => [rect]);
    const result = await run("highlight", { query: "canone" });
    expect(result).toEqual({
      highlighted: 50,
      pages: hitPages
        .slice(0, 50)
        .map((p) => p + 1)
        .join(", "),
      truncated_pages: 10,
    });
    expect(bridge.callsOf("get_search_rects")).toHaveLength(50);
    expect(bridge.callsOf("get_search_rects")[0]).toEqual({
      path: PATH,
      pageIndex: 2,
      query: "canone",
      mode: "contains",
    });
    expect(annotations()).toHaveLength(50);
    expect(currentPage()).toBe(3);
    expect(readPages()).toEqual([3]);
  });

  it("puts one highlight per page over its rectangles, in page fractions from the top left", async () => {
    const second = { left: 100, top: 400, right: 350, bottom: 380 };
    await withHits(5, [1, 3], (p) => (p === 1 ? [] : [rect, second]));
    const result = await run("highlight", { query: "canone", color: "#00ff00" });
    expect(result).toEqual({ highlighted: 2, pages: "2, 4", truncated_pages: 0 });
    const [mark] = annotations();
    expect(mark).toMatchObject({ type: "highlight", pageIndex: 3, color: "#00ff00", opacity: 0.35 });
    expect(mark!.id).toMatch(/^ai_[0-9a-z]+_\d+$/);
    expect(mark!.rects).toEqual([
      { x: 0.1, y: 0.1, width: 0.2, height: 0.025 },
      { x: 0.2, y: 0.5, width: 0.5, height: 0.025 },
    ]);
    expect([mark!.x, mark!.y, mark!.width, mark!.height].map((v) => v.toFixed(6))).toEqual([
      "0.100000",
      "0.100000",
      "0.600000",
      "0.425000",
    ]);
    // The first page with a mark is shown, not the first page searched.
    expect(currentPage()).toBe(4);
  });

  it.each([
    ["a given page, without searching", { query: "canone", page: 2 }, { highlighted: 1, pages: "2" }, "#fbbf24"],
    ["a colour that is no hex colour", { query: "canone", page: 2, color: "red" }, { highlighted: 1 }, "#fbbf24"],
    ["a page without the word", { query: "canone", page: 3 }, { highlighted: 0, pages: "3" }, null],
  ])("%s", async (_, args, expected, colour) => {
    const bridge = await withHits(3, [0], (p) => (p === 1 ? [rect] : []));
    expect(await run("highlight", args)).toMatchObject(expected);
    expect(bridge.callsOf("search_pdf")).toEqual([]);
    expect(annotations().map((a) => a.color)).toEqual(colour ? [colour] : []);
  });

  it.each([
    ["a blank query", { query: "  " }, "ai.tools_empty_query"],
    ["page 0", { query: "canone", page: 0 }, "ai.tools_bad_pages"],
    ["a page past the end", { query: "canone", page: 4 }, "ai.tools_bad_pages"],
  ])("refuses %s and marks nothing", async (_, args, key) => {
    const bridge = await withHits(3, [0], () => [rect]);
    await expect(run("highlight", args)).rejects.toMatchObject({ key });
    expect(bridge.callsOf("get_search_rects")).toEqual([]);
    expect(annotations()).toEqual([]);
  });

  it("stops at its next step when the document is reloaded meanwhile, adding nothing more", async () => {
    const bridge = await withHits(4, [0, 1, 2, 3], (p) => {
      if (p === 1) useAppStore.getState().bumpFileVersion();
      return [rect];
    });
    const error = await run("highlight", { query: "canone" }).catch((e: unknown) => e);
    expect(isCancellation(error)).toBe(true);
    expect(bridge.callsOf("get_search_rects")).toHaveLength(2);
    expect(annotations().map((a) => a.pageIndex)).toEqual([0]);
  });

  it("does not start when the turn was stopped", async () => {
    const bridge = await withHits(2, [0], () => [rect]);
    const controller = new AbortController();
    controller.abort();
    const error = await run("highlight", { query: "canone" }, context(controller)).catch((e: unknown) => e);
    expect(isCancellation(error)).toBe(true);
    expect(bridge.callsOf("search_pdf")).toEqual([]);
  });
});
