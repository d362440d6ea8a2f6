import { beforeEach, describe, expect, it } from "vitest";
import type { FakeBridge } from "../../../bridge/fakeBridge";
import { t } from "../../../i18n";
import { useAppStore } from "../../../state/appStore";
import { resetStoreWithTabs } from "../../../test/testStore";
import type { ChatMessage } from "../service/types";
import { buildContext, documentName } from "./buildContext";
import { CONTEXT_EVENT, INDEXING_EVENT, resetPublished } from "./events";
import { documentSkeleton, looksScanned, pageText, skeletonSize } from "./reading";
import { documentIndex, ensureSession, markPageRead, pagesRead, resetSessions } from "./session";
import type { ContextSummary, IndexingStatus, PageText } from "./types";

const PATH = "/docs/report.pdf";

function records(texts: string[], from: number, to: number): PageText[] {
  return texts.slice(from, to).map((text, i) => ({ page_index: from + i, text, char_count: [...text].length }));
}

/** Opens `texts.length` pages at PATH; extract_document_pages answers from `texts`. */
async function openDocument(texts: string[]): Promise<FakeBridge> {
  const bridge = await resetStoreWithTabs([PATH], texts.length);
  bridge.handle("extract_document_pages", ({ request }) => {
    const r = request as { path: string; page_from: number; page_to: number };
    return records(texts, r.page_from, r.page_to);
  });
  return bridge;
}

const ask = (content: string): ChatMessage[] => [
  { role: "user", content: "first question" },
  { role: "assistant", content: "an answer about fatturato" },
  { role: "user", content },
];

function listen<T>(name: string): T[] {
  const seen: T[] = [];
  window.addEventListener(name, (event) => seen.push((event as CustomEvent<T>).detail));
  return seen;
}

beforeEach(() => {
  resetSessions();
  resetPublished();
});

describe("the document index", () => {
  it("reads 95 pages in the windows 0–39, 40–79 and 80–94, publishing the progress, once for all callers", async () => {
    const texts = Array.from({ length: 95 }, (_, i) => `pagina ${i}`);
    const bridge = await openDocument(texts);
    const statuses = listen<IndexingStatus>(INDEXING_EVENT);
    const [a, b] = await Promise.all([documentIndex(), documentIndex()]);
    expect(a).toBe(b);
    expect(bridge.callsOf("extract_document_pages")).toEqual([
      { request: { path: PATH, page_from: 0, page_to: 40 } },
      { request: { path: PATH, page_from: 40, page_to: 80 } },
      { request: { path: PATH, page_from: 80, page_to: 95 } },
    ]);
    expect(statuses.map((s) => [s.indexing, s.done, s.total])).toEqual([
      [true, 0, 95],
      [true, 40, 95],
      [true, 80, 95],
      [true, 95, 95],
      [false, 95, 95],
    ]);
    expect(statuses.every((s) => s.identity === PATH && s.fileVersion === 1)).toBe(true);
    expect(a.chunks.map((c) => c.id)).toEqual([...Array(95).keys()]);
    expect(pageText(a, 94)).toBe("pagina 94");
    expect(pageText(a, 95)).toBe("");
    await documentIndex();
    expect(bridge.callsOf("extract_document_pages")).toHaveLength(3);
  });

  it("counts characters and empty pages, and calls a document a scan from 80 % empty pages", async () => {
    const sparse = (withText: number) => Array.from({ length: 10 }, (_, i) => (i < withText ? "testo è qui" : " \n "));
    await openDocument(sparse(2));
    const scan = await documentIndex();
    expect(scan.emptyPages).toEqual([2, 3, 4, 5, 6, 7, 8, 9]);
    expect(scan.totalChars).toBe(2 * 11 + 8 * 3);
    expect(looksScanned(scan)).toBe(true);
    resetSessions();
    await openDocument(sparse(3));
    expect(looksScanned(await documentIndex())).toBe(false);
    expect(looksScanned({ ...scan, pageCount: 0, emptyPages: [] })).toBe(false);
  });

  it("is dropped with the pages read when the file version changes", async () => {
    const bridge = await openDocument(["uno", "due"]);
    const first = await documentIndex();
    markPageRead(1);
    expect(pagesRead(ensureSession())).toEqual([1]);
    await useAppStore.getState().reloadTab(PATH);
    expect(pagesRead(ensureSession())).toEqual([]);
    expect(await documentIndex()).not.toBe(first);
    expect(bridge.callsOf("extract_document_pages")).toHaveLength(2);
  });

  it("fails with the native failure, and the next use builds again", async () => {
    const bridge = await openDocument(["uno"]);
    const statuses = listen<IndexingStatus>(INDEXING_EVENT);
    bridge.handle("extract_document_pages", () => {
      throw { kind: "ai", code: "ai", message: "Caricamento PDF fallito: x" };
    });
    await expect(documentIndex()).rejects.toMatchObject({ message: "Caricamento PDF fallito: x" });
    expect(statuses.at(-1)).toMatchObject({ indexing: false, done: 0, total: 1 });
    bridge.handle("extract_document_pages", () => records(["uno"], 0, 1));
    await expect(documentIndex()).resolves.toMatchObject({ pageCount: 1 });
  });
});

describe("the context of a question", () => {
  const texts = [
    "Introduzione generale al documento.",
    "Il fatturato del 2024 è cresciuto del 12 per cento.",
    "",
    "Costi del personale e fatturato per regione.",
  ];

  it("holds the header, the page on screen and the best passages, and remembers what it gave", async () => {
    await openDocument(texts);
    const summaries = listen<ContextSummary>(CONTEXT_EVENT);
    const context = await buildContext(ask("Qual è il fatturato?"));
    expect(context).toBe(
      [
        "Document: report.pdf\nPages: 4\nCurrent page: 1\nPages you already read: none yet",
        "[Page 1 — the one on screen]\nIntroduzione generale al documento.",
        "[Page 2 — relevant passage]\nIl fatturato del 2024 è cresciuto del 12 per cento.",
        "[Page 4 — relevant passage]\nCosti del personale e fatturato per regione.",
      ].join("\n\n"),
    );
    expect(summaries).toEqual([
      { pages: [], pageCount: 0, scanned: false },
      { pages: [0, 1, 3], pageCount: 4, scanned: false },
    ]);

    useAppStore.getState().setCurrentPage(2);
    const again = await buildContext(ask("a e o"));
    expect(again).toBe("Document: report.pdf\nPages: 4\nCurrent page: 3\nPages you already read: 1, 2, 4");
    expect(summaries.at(-1)).toEqual({ pages: [], pageCount: 4, scanned: false });
  });

  it("leaves out passages of the page on screen", async () => {
    await openDocument(["fatturato fatturato", "altro", "ancora altro"]);
    const context = await buildContext(ask("fatturato"));
    expect(context).toBe(
      "Document: report.pdf\nPages: 3\nCurrent page: 1\nPages you already read: none yet\n\n" +
        "[Page 1 — the one on screen]\nfatturato fatturato",
    );
  });

  it("stays within 12,000 characters, the page on screen within 5,000", async () => {
    const long = (word: string) => Array.from({ length: 400 }, () => `${word} testo lungo.`).join(" ");
    await openDocument([long("schermo"), long("ricavi"), long("ricavi"), long("ricavi"), long("ricavi")]);
    const plain = await buildContext(ask("ricavi"));
    const sections = plain!.split("\n\n");
    expect(sections[1]!.length).toBe("[Page 1 — the one on screen]\n".length + 5000);
    expect(sections.slice(2).every((s) => / — relevant passage\]\n/.test(s))).toBe(true);
    expect(sections).toHaveLength(2 + 4);

    // A long list of pages already read leaves room for fewer passages.
    resetSessions();
    for (let page = 0; page < 900; page++) markPageRead(page);
    const crowded = await buildContext(ask("ricavi"));
    expect(crowded!.length).toBeLessThanOrEqual(12000);
    const passages = crowded!.split("\n\n").filter((s) => s.includes("relevant passage"));
    // Header about 4,400 characters, page on screen 5,030: one passage of 1,530 fits, a second does not.
    expect(passages).toHaveLength(1);

    // The header alone past the budget: the whole is cut at 12,000.
    resetSessions();
    for (let page = 0; page < 3000; page++) markPageRead(page);
    expect((await buildContext(ask("ricavi")))!.length).toBe(12000);
  });

  it("says when the document is a scan or has no pages, and when the index could not be built", async () => {
    await openDocument(["", "", "", "", "testo"]);
    expect(await buildContext(ask("testo"))).toBe(
      "Document: report.pdf\nPages: 5\nCurrent page: 1\nPages you already read: none yet\n" +
        "This document has almost no extractable text: it is a scan. Suggest run_ocr before answering from its content.\n\n" +
        "[Page 5 — relevant passage]\ntesto",
    );

    resetSessions();
    const bridge = await openDocument([]);
    expect(await buildContext(ask("testo"))).toBe(
      "Document: report.pdf\nPages: 0\nCurrent page: 1\nPages you already read: none yet",
    );
    expect(bridge.callsOf("extract_document_pages")).toEqual([]);

    resetSessions();
    const failing = await openDocument(["uno"]);
    failing.handle("extract_document_pages", () => {
      throw { kind: "ai", code: "pdfium_unavailable", message: "PDFium non disponibile per estrarre il testo" };
    });
    expect(await buildContext(ask("uno"))).toBe(
      "Document: report.pdf. The text index could not be built — use the tools to read the document.",
    );
  });

  it("aborts when the document on screen changes while the index is read, and is empty with none open", async () => {
    const bridge = await openDocument(["uno", "due"]);
    let release: () => void = () => undefined;
    bridge.handle(
      "extract_document_pages",
      () => new Promise((resolve) => (release = () => resolve(records(["uno", "due"], 0, 2)))),
    );
    const pending = buildContext(ask("uno"));
    await new Promise((r) => setTimeout(r, 0));
    await useAppStore.getState().reloadTab(PATH);
    release();
    await expect(pending).rejects.toMatchObject({ name: "AbortError", message: "Document changed" });

    useAppStore.getState().closeFile();
    await expect(buildContext(ask("uno"))).resolves.toBeUndefined();
    expect(() => ensureSession()).toThrow(t("ai.tools_no_document"));
  });

  it("names the document by the last segment of its path", () => {
    const cases: [string, string][] = [
      ["/home/me/a.pdf", "a.pdf"],
      ["C:\\Users\\me\\b.pdf", "b.pdf"],
      ["mixed\\dir/c.pdf", "c.pdf"],
      ["plain.pdf", "plain.pdf"],
    ];
    for (const [path, name] of cases) expect(documentName(path), path).toBe(name);
  });
});

describe("the document skeleton", () => {
  it("lists the trimmed beginnings of the pages until the budget is reached, then counts the pages left", async () => {
    await openDocument(["  Primo capitolo del libro  ", "", "Secondo capitolo", "Terzo", "Quarto"]);
    const index = await documentIndex();
    expect(documentSkeleton(index, 1000, 7)).toBe(
      "[Pagina 1] Primo\n\n[Pagina 2] (nessun testo: scansione)\n\n[Pagina 3] Secondo\n\n[Pagina 4] Terzo\n\n[Pagina 5] Quarto",
    );
    expect(documentSkeleton(index, 40, 7)).toBe(
      "[Pagina 1] Primo\n\n[Pagina 2] (nessun testo: scansione)\n\n[…altre 3 pagine non incluse in questo estratto]",
    );
    expect(skeletonSize(index, 7)).toBe(7 + 0 + 7 + 5 + 6 + 5 * 16);
  });
});
