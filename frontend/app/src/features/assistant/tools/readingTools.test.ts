import { beforeEach, describe, expect, it } from "vitest";
import type { FakeBridge } from "../../../bridge/fakeBridge";
import { TABLES } from "../../../i18n";
import { useAppStore } from "../../../state/appStore";
import { resetStoreWithTabs } from "../../../test/testStore";
import { useAnnotationStore } from "../../annotations/annotationStore";
import type { Annotation } from "../../annotations/model";
import { resetPublished } from "../context/events";
import { ensureSession, pagesRead, resetSessions } from "../context/session";
import type { PageText } from "../context/types";
import { CLIENT_TOOLS } from "./declarations";
import { isCancellation, ToolRunGuard, type DocumentWatch } from "./guard";
import { handleRegexRequest } from "./regexMatch";
import { EMPTY_PAGE_NOTE, readingTools, READING_TOOLS, summarizeFacts } from "./readingTools";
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

it("has a label for every tool in every language", () => {
  const missing = Object.entries(TABLES).flatMap(([lng, table]) =>
    CLIENT_TOOLS.filter((tool) => !(table.ai as Record<string, unknown>)[`tool_${tool.name}`]).map(
      (tool) => `${lng}:${tool.name}`,
    ),
  );
  expect(missing).toEqual([]);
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

  it("stops at its next step when the document is reloaded meanwhile, adding no mark", async () => {
    const bridge = await withHits(4, [0, 1, 2, 3], (p) => {
      if (p === 1) useAppStore.getState().bumpFileVersion();
      return [rect];
    });
    const error = await run("highlight", { query: "canone" }).catch((e: unknown) => e);
    expect(isCancellation(error)).toBe(true);
    expect(bridge.callsOf("get_search_rects")).toHaveLength(2);
    expect(annotations()).toEqual([]);
  });

  it("adds its marks as one undo step, and clear_highlights takes them away as one", async () => {
    await withHits(3, [0, 1, 2], () => [rect]);
    await run("add_note", { page: 1, text: "prima" });
    await run("highlight", { query: "canone" });
    const store = useAnnotationStore.getState;
    expect(annotations()).toHaveLength(4);
    store().undo();
    expect(annotations().map((a) => a.type)).toEqual(["sticky-note"]);
    store().redo();
    expect(await run("clear_highlights")).toEqual({ removed: 4 });
    store().undo();
    expect(annotations()).toHaveLength(4);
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

describe("reading a page", () => {
  it.each([
    ["a page with text", 2, { page: 2, text: "Canone mensile" }],
    ["a page without text", 3, { page: 3, text: null, note: EMPTY_PAGE_NOTE }],
  ])("get_page_text gives %s and marks it read", async (_, page, expected) => {
    await openDocument(["Premesse", "Canone mensile", " \n "]);
    expect(await run("get_page_text", { page })).toEqual(expected);
    expect(readPages()).toEqual([page]);
  });

  it.each([
    ["get_page_text", 0],
    ["get_page_text", 4],
    ["get_page_text", 1.5],
    ["get_text_blocks", 0],
    ["go_to_page", 9],
  ])("%s refuses page %s with the page count, marking nothing read", async (name, page) => {
    const bridge = await openDocument(["a", "b", "c"]);
    const error = await run(name, { page }).catch((e: unknown) => e);
    expect(error).toMatchObject({ key: "ai.tools_bad_pages", values: { total: 3 } });
    expect((error as Error).message).toBe("Invalid page number. The document has 3 pages.");
    expect(readPages()).toEqual([]);
    expect(bridge.callsOf("get_text_blocks")).toEqual([]);
    expect(currentPage()).toBe(1);
  });

  it("stops when the document is reloaded while its text is read, marking nothing read", async () => {
    const bridge = await openDocument(["a", "b"]);
    bridge.handle("extract_document_pages", ({ request }) => {
      useAppStore.getState().bumpFileVersion();
      const r = request as { page_from: number; page_to: number };
      return records(["a", "b"], r.page_from, r.page_to);
    });
    const error = await run("get_page_text", { page: 1 }).catch((e: unknown) => e);
    expect(isCancellation(error)).toBe(true);
    expect(readPages()).toEqual([]);
  });

  it("get_text_blocks gives the first 120 blocks of the work file's page, rounded, and marks it read", async () => {
    const bridge = await openDocument(["a", "b"]);
    const block = (i: number) => ({
      text: `riga ${i} ` + "x".repeat(200),
      x: 10.4,
      y: 700.6,
      width: 99.5,
      height: 12.2,
    });
    bridge.handle("get_text_blocks", () => Array.from({ length: 130 }, (_, i) => block(i)));
    const result = (await run("get_text_blocks", { page: 2 })) as Record<string, unknown>[];
    expect(bridge.callsOf("get_text_blocks")).toEqual([{ path: PATH, pageIndex: 1 }]);
    expect(result).toHaveLength(120);
    expect(result[119]).toEqual({ text: ("riga 119 " + "x".repeat(200)).slice(0, 120), x: 10, y: 701, w: 100, h: 12 });
    expect(readPages()).toEqual([2]);
  });

  it("get_outline lists the top-level entries with 1-based pages", async () => {
    const bridge = await openDocument(["a", "b"]);
    const child = { title: "1.1", page_index: 1, level: 1, children: [] };
    bridge.handle("get_bookmarks", () => [
      { title: "Premesse", page_index: 0, level: 0, children: [child] },
      { title: "Allegati", page_index: null, level: 0, children: [] },
    ]);
    expect(await run("get_outline")).toEqual([
      { title: "Premesse", page: 1, level: 0 },
      { title: "Allegati", page: null, level: 0 },
    ]);
    expect(bridge.callsOf("get_bookmarks")).toEqual([{ path: PATH }]);
  });
});

describe("search_document", () => {
  const hit = (page: number, snippet = "il canone") => ({ page_index: page, snippet, match_start: 3, match_len: 6 });

  it("shows the hits in the viewer's search on the first one and sums them up", async () => {
    const bridge = await openDocument(Array.from({ length: 50 }, () => "testo"));
    const hits = [hit(4, "y".repeat(300)), ...Array.from({ length: 45 }, (_, i) => hit(i + 5)), hit(5)];
    bridge.handle("search_pdf", () => hits);
    const result = (await run("search_document", { query: "canone", mode: "whole-word" })) as {
      matches: number;
      pages: number[];
      preview: { page: number; snippet: string }[];
    };
    expect(bridge.callsOf("search_pdf")).toEqual([{ path: PATH, query: "canone", mode: "whole-word" }]);
    expect(result.matches).toBe(47);
    expect(result.pages).toEqual(Array.from({ length: 40 }, (_, i) => i + 5));
    expect(result.preview).toHaveLength(8);
    expect(result.preview[0]).toEqual({ page: 5, snippet: "y".repeat(200) });
    const app = useAppStore.getState();
    expect([app.searchOpen, app.searchQuery, app.searchMode, app.searchResultIndex]).toEqual([
      true,
      "canone",
      "whole-word",
      0,
    ]);
    expect(app.searchResults).toEqual(hits);
    expect(currentPage()).toBe(5);
    expect(readPages()).toEqual([5]);
  });

  it("without hits opens the search empty, stays on the page and reads nothing; a blank query is refused", async () => {
    const bridge = await openDocument(["a", "b"]);
    bridge.handle("search_pdf", () => []);
    useAppStore.getState().setCurrentPage(1);
    expect(await run("search_document", { query: "assente" })).toEqual({ matches: 0, pages: [], preview: [] });
    expect(bridge.callsOf("search_pdf")[0]).toMatchObject({ mode: "contains" });
    expect(useAppStore.getState().searchOpen).toBe(true);
    expect(currentPage()).toBe(2);
    expect(readPages()).toEqual([]);
    await expect(run("search_document", { query: " " })).rejects.toMatchObject({ key: "ai.tools_empty_query" });
  });
});

describe("summarize_document", () => {
  it.each([
    ["the default allowance", {}, 400],
    ["an allowance below 100", { chars_per_page: 5 }, 100],
    ["an allowance above 1200", { chars_per_page: 5000 }, 1200],
  ])("gives the skeleton with %s", async (_, args, allowance) => {
    await openDocument(["x".repeat(2000), ""]);
    expect(await run("summarize_document", args)).toBe(
      `[Pagina 1] ${"x".repeat(allowance)}\n\n[Pagina 2] (nessun testo: scansione)`,
    );
  });

  it("cuts a long skeleton at 6000 characters with the note of what is left", async () => {
    await openDocument(Array.from({ length: 8 }, () => "z".repeat(1200)));
    const text = (await run("summarize_document", { chars_per_page: 1200 })) as string;
    expect(text.slice(6000)).toMatch(
      /^\n…\[risultato troncato: altri \d+ caratteri\. Chiedi una porzione più piccola\.\]$/,
    );
    expect(text).not.toContain("[…altre");
  });

  it("tells the confirmation the page count and the estimate with the allowance as asked", async () => {
    await openDocument(["a".repeat(100), "b".repeat(30), "c".repeat(10)]);
    const before = summarizeFacts();
    expect([before.indexPageCount, before.documentPageCount, before.skeletonSize]).toEqual([undefined, 3, undefined]);
    await run("get_document_info");
    const after = summarizeFacts();
    expect(after.indexPageCount).toBe(3);
    // 50 is below the tool's lower bound, and still counts as asked: 50 + 30 + 10 + 3 × 16.
    expect(after.skeletonSize?.(50)).toBe(138);
    useAppStore.getState().bumpFileVersion();
    expect(summarizeFacts().skeletonSize).toBeUndefined();
    useAppStore.setState(useAppStore.getInitialState(), true);
    expect(summarizeFacts()).toEqual({
      indexPageCount: undefined,
      documentPageCount: undefined,
      skeletonSize: undefined,
    });
  });
});

describe("compare_with and verify_signatures", () => {
  const diff = (page: number, diff_percentage: number) => ({
    page,
    image_a: "",
    image_b: "",
    diff_image: "",
    diff_percentage,
  });

  it.each([
    ["nothing picked", null, [], { cancelled: true }],
    ["no page over half a percent", "/docs/b.pdf", [diff(0, 0.5), diff(1, 0)], { identical: true, changed_pages: [] }],
    [
      "changed pages",
      "/docs/b.pdf",
      [diff(0, 0.2), diff(2, 12.3456), diff(3, 0.51)],
      {
        identical: false,
        changed_pages: [
          { page: 3, diff_percent: 12.35 },
          { page: 4, diff_percent: 0.51 },
        ],
      },
    ],
  ])("compare_with: %s", async (_, choice, diffs, expected) => {
    const bridge = await openDocument(["a"]);
    bridge.handle("compare_pdfs", () => ({ total_pages_a: 4, total_pages_b: 4, diffs }));
    picked = choice;
    expect(await run("compare_with")).toEqual(expected);
    expect(bridge.callsOf("compare_pdfs")).toEqual(choice ? [{ pathA: PATH, pathB: choice }] : []);
  });

  it("verify_signatures counts every signature and gives the first ten records", async () => {
    const bridge = await openDocument(["a"]);
    const signatures = Array.from({ length: 12 }, (_, index) => ({ index, integrity: "intact", signer: `S${index}` }));
    bridge.handle("verify_pdf_signature", () => signatures);
    expect(await run("verify_signatures")).toEqual({ count: 12, signatures: signatures.slice(0, 10) });
    expect(bridge.callsOf("verify_pdf_signature")).toEqual([{ path: PATH }]);
  });
});

describe("notes, the page shown and clearing the assistant's marks", () => {
  it("go_to_page shows the page", async () => {
    await openDocument(["a", "b", "c"]);
    expect(await run("go_to_page", { page: 3 })).toEqual({ current_page: 3 });
    expect(currentPage()).toBe(3);
  });

  it.each([
    ["the default place", {}, [0.05, 0.05]],
    ["a place inside the page", { x: 0.5, y: 0.25 }, [0.5, 0.25]],
    ["a place off the page", { x: 1.4, y: -2 }, [0.95, 0]],
  ])("add_note puts a closed note at %s and shows its page", async (_, place, [x, y]) => {
    await openDocument(["a", "b"]);
    expect(await run("add_note", { page: 2, text: "Controllare la data", ...place })).toEqual({ page: 2, added: true });
    expect(annotations()).toEqual([
      expect.objectContaining({
        id: expect.stringMatching(/^ai_/) as string,
        type: "sticky-note",
        pageIndex: 1,
        x,
        y,
        width: 0.03,
        height: 0.03,
        color: "#fbbf24",
        opacity: 1,
        isOpen: false,
        text: "Controllare la data",
      }),
    ]);
    expect(currentPage()).toBe(2);
  });

  it("add_note keeps 2000 characters and refuses a blank text", async () => {
    await openDocument(["a"]);
    await run("add_note", { page: 1, text: "n".repeat(2500) });
    expect(annotations()[0]!.text).toHaveLength(2000);
    await expect(run("add_note", { page: 1, text: " \n" })).rejects.toMatchObject({ key: "ai.tools_empty_note" });
    expect(annotations()).toHaveLength(1);
  });

  it("clear_highlights removes only what the tools added", async () => {
    await openDocument(["a", "b"]);
    await run("add_note", { page: 1, text: "prima" });
    await run("place_signature_field", { page: 2, x: 0.1, y: 0.8, width: 0.3, height: 0.05 });
    useAnnotationStore.getState().addAnnotation({
      id: "user_note",
      type: "sticky-note",
      pageIndex: 0,
      x: 0.5,
      y: 0.5,
      width: 0.03,
      height: 0.03,
      color: "#ffffff",
      opacity: 1,
      createdAt: 1,
    });
    expect(await run("clear_highlights")).toEqual({ removed: 2 });
    expect(annotations().map((a) => a.id)).toEqual(["user_note"]);
    expect(await run("clear_highlights")).toEqual({ removed: 0 });
  });
});

describe("propose_redactions", () => {
  const IBAN = "IT60X0542811101000000123456";
  const rect = { left: 100, top: 700, right: 300, bottom: 680 };

  async function withPages(texts: string[], rectsFor: (query: string) => object[] = () => [rect]) {
    const bridge = await openDocument(texts);
    bridge.handle("get_search_rects", ({ query }) => rectsFor(query as string));
    return bridge;
  }

  it("runs only the known detectors asked for and boxes every hit as a preview", async () => {
    const bridge = await withPages([`Bonifico su ${IBAN}`, `Scrivere a mario@example.it, IBAN ${IBAN}`]);
    const result = await run("propose_redactions", { entities: ["iban", "unknown"] });
    expect(result).toEqual({
      found: 2,
      preview_boxes: 2,
      by_entity: [{ entity: "iban", count: 2 }],
      hits: [
        { entity: "iban", value: IBAN, page: 1 },
        { entity: "iban", value: IBAN, page: 2 },
      ],
      next: "Nothing has been removed yet. Call apply_redactions to burn these boxes into the file.",
    });
    expect(bridge.callsOf("get_search_rects")).toEqual([
      { path: PATH, pageIndex: 0, query: IBAN, mode: "contains" },
      { path: PATH, pageIndex: 1, query: IBAN, mode: "contains" },
    ]);
    expect(annotations()).toEqual([
      expect.objectContaining({
        type: "redact",
        pageIndex: 0,
        color: "#000000",
        opacity: 1,
        label: "iban",
        preview: true,
      }),
      expect.objectContaining({ type: "redact", pageIndex: 1, label: "iban", preview: true }),
    ]);
    expect(annotations()[0]).toMatchObject({ x: 0.2, width: 0.4 });
  });

  it("takes all detectors by default, then the model's patterns; repeats, bad patterns and unboxed hits", async () => {
    await withPages(["Il Sig. Mario Rossi, mario@example.it, pratica N-77 e N-77", "Pratica N-12"], (q) =>
      q === "77" ? [] : [rect, rect],
    );
    const result = (await run("propose_redactions", { patterns: ["N-(\\d+)", "([unclosed"] })) as {
      found: number;
      preview_boxes: number;
      by_entity: unknown[];
      hits: unknown[];
    };
    expect(result.hits).toEqual([
      { entity: "email", value: "mario@example.it", page: 1 },
      { entity: "nomi", value: "Mario Rossi", page: 1 },
      { entity: "pattern", value: "77", page: 1 },
      { entity: "pattern", value: "12", page: 2 },
    ]);
    expect(result.by_entity).toEqual([
      { entity: "email", count: 1 },
      { entity: "nomi", count: 1 },
    ]);
    // The hit "77" gave no rectangle: it is still one of the hits that were boxed.
    expect([result.found, result.preview_boxes, annotations().length]).toEqual([4, 4, 6]);
    expect(annotations().filter((a) => a.label === "pattern")).toHaveLength(2);
    expect(currentPage()).toBe(1);
  });

  it("boxes the first 200 hits, lists the first 40 and shows the first hit's page", async () => {
    const emails = Array.from({ length: 250 }, (_, i) => `utente${i}@example.it`).join(" ");
    const bridge = await withPages(["nessun dato", emails]);
    const result = (await run("propose_redactions", { entities: ["email"] })) as {
      found: number;
      preview_boxes: number;
      hits: unknown[];
    };
    expect([result.found, result.preview_boxes, result.hits.length]).toEqual([250, 200, 40]);
    expect(bridge.callsOf("get_search_rects")).toHaveLength(200);
    expect(currentPage()).toBe(2);
  });

  it("finds nothing on a document without personal data, and stays on the page", async () => {
    const bridge = await withPages(["Solo testo", "Ancora testo"]);
    useAppStore.getState().setCurrentPage(1);
    expect(await run("propose_redactions")).toMatchObject({ found: 0, preview_boxes: 0, by_entity: [], hits: [] });
    expect(bridge.callsOf("get_search_rects")).toEqual([]);
    expect(currentPage()).toBe(2);
  });
});

describe("signature fields", () => {
  const block = (text: string, x = 50, y = 200, width = 200, height = 10) => ({ text, x, y, width, height });

  it("scans the pages from the last, at most 30, and boxes each spot in page fractions", async () => {
    const bridge = await openDocument(Array.from({ length: 40 }, () => "testo"));
    bridge.handle("get_text_blocks", ({ pageIndex }) =>
      pageIndex === 39 ? [block("Firma ____________"), block("Data", 300, 200, 30, 10), block("Premesse")] : [],
    );
    const result = (await run("propose_signature_fields")) as { found: number; spots: unknown[] };
    const scanned = bridge.callsOf("get_text_blocks").map((c) => c.pageIndex);
    expect(scanned).toEqual(Array.from({ length: 30 }, (_, i) => 39 - i));
    expect(result).toEqual({
      found: 2,
      spots: [
        { page: 40, kind: "signature", label: "Firma ____________", x: 0.1, y: 0.75, width: 0.4, height: 0.03 },
        { page: 40, kind: "date", label: "Data", x: 0.6, y: 0.75, width: 0.24, height: 0.03 },
      ],
    });
  });

  it("scans only the page asked for, and stops once 20 spots are found", async () => {
    const bridge = await openDocument(Array.from({ length: 5 }, () => "testo"));
    bridge.handle("get_text_blocks", () => Array.from({ length: 12 }, () => block("Signature")));
    const one = (await run("propose_signature_fields", { page: 2 })) as { found: number };
    expect(bridge.callsOf("get_text_blocks").map((c) => c.pageIndex)).toEqual([1]);
    expect(one.found).toBe(12);
    const all = (await run("propose_signature_fields")) as { found: number; spots: unknown[] };
    expect(bridge.callsOf("get_text_blocks").map((c) => c.pageIndex)).toEqual([1, 4, 3]);
    expect(all.spots).toHaveLength(20);
  });

  it("place_signature_field draws a blue rectangle where it is told and shows the page", async () => {
    await openDocument(["a", "b"]);
    const args = { page: 2, x: 0.1, y: 0.8, width: 0.3, height: 0.05 };
    expect(await run("place_signature_field", { ...args, label: "Firma del conduttore" })).toEqual({
      page: 2,
      placed: true,
      label: "Firma del conduttore",
    });
    expect(await run("place_signature_field", args)).toMatchObject({ label: null });
    expect(annotations()[0]).toMatchObject({
      type: "rectangle",
      pageIndex: 1,
      x: 0.1,
      y: 0.8,
      width: 0.3,
      height: 0.05,
      color: "#3b82f6",
      opacity: 1,
      strokeWidth: 1.5,
    });
    expect(currentPage()).toBe(2);
  });
});
