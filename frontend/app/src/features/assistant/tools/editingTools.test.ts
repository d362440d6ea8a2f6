// The editing tools against the page's stores and a fake bridge that keeps each "file" as a list
// of page labels, so that what reaches the original and what stays on the working copy can be
// read back after every step.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { FakeBridge } from "../../../bridge/fakeBridge";
import { useAppStore } from "../../../state/appStore";
import { resetStoreWithTabs } from "../../../test/testStore";
import { useAnnotationStore } from "../../annotations/annotationStore";
import type { Annotation } from "../../annotations/model";
import { saveFile } from "../../saving/saving";
import { currentSession, ensureSession, resetSessions } from "../context/session";
import { EDITING_TOOLS } from "./editingTools";
import { ToolRunGuard, type DocumentWatch } from "./guard";
import type { ToolContext } from "./runtime";
import type { ToolArguments } from "./types";

const ORIGINAL = "/docs/Contratto.PDF";
const FOLDER = "/cache/working/42";

let bridge: FakeBridge;
let files: Map<string, string[]>;
let dialogAnswer: string | string[] | null;
let failOn: { cmd: string; nth: number } | null;

const watch: DocumentWatch = {
  current: () => ({ path: useAppStore.getState().currentFile, version: useAppStore.getState().fileVersion }),
  subscribe: (listener) => useAppStore.subscribe(listener),
  open: (path) => useAppStore.getState().openFileFromPath(path),
};

function context(controller = new AbortController()): ToolContext {
  return { signal: controller.signal, guard: new ToolRunGuard(controller.signal, watch), mode: "agent" };
}

const run = (name: string, args: ToolArguments = {}, ctx = context()) => EDITING_TOOLS[name]!(args, ctx);

const pagesOf = (path: string) => files.get(path) ?? [];
const shown = () => useAppStore.getState().currentFile;
const workingPath = () => ensureSession().workingPath;

let serial = 0;
function box(pageIndex: number, extra: Partial<Annotation> = {}): Annotation {
  serial++;
  return {
    id: `ann_${serial}`,
    type: "rectangle",
    pageIndex,
    x: 0.1,
    y: 0.1,
    width: 0.2,
    height: 0.1,
    color: "#000000",
    opacity: 1,
    createdAt: 1,
    ...extra,
  };
}
const annotations = () => useAnnotationStore.getState();
const pagesById = () =>
  Object.fromEntries(Object.values(annotations().annotations).map((a) => [a.id, a.pageIndex] as const));

/** Counts calls of `cmd` and fails the `nth` (1-based) when asked to. */
function maybeFail(cmd: string) {
  if (failOn?.cmd === cmd && --failOn.nth === 0) throw { kind: "pdf", code: "pdf", message: `${cmd} failed` };
}

beforeEach(async () => {
  useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
  resetSessions();
  files = new Map([[ORIGINAL, ["p1", "p2", "p3", "p4", "p5"]]]);
  dialogAnswer = null;
  failOn = null;
  bridge = await resetStoreWithTabs([]);
  const edit = (path: unknown, change: (pages: string[]) => string[]) => {
    files.set(path as string, change([...pagesOf(path as string)]));
  };
  const handlers: Record<string, (a: Record<string, unknown>) => unknown> = {
    open_pdf: (a) => ({ page_count: pagesOf(a.path as string).length, file_size: 1 }),
    working_copy_folder: () => FOLDER,
    copy_file: (a) => (edit(a.outputPath, () => [...pagesOf(a.path as string)]), a.outputPath),
    rotate_page: (a) => {
      maybeFail("rotate_page");
      edit(a.outputPath, (p) => p.map((label, i) => (i === a.pageIndex ? `${label}@${a.degrees}` : label)));
      return a.outputPath;
    },
    delete_page: (a) => {
      maybeFail("delete_page");
      edit(a.outputPath, (p) => p.filter((_, i) => i !== a.pageIndex));
      return a.outputPath;
    },
    reorder_pages: (a) => (edit(a.outputPath, (p) => (a.newOrder as number[]).map((i) => p[i]!)), a.outputPath),
    insert_blank_page: (a) => {
      edit(a.outputPath, (p) => (p.splice((a.afterIndex as number) + 1, 0, "blank"), p));
      return "";
    },
    compress_pdf: () => 1234,
    add_watermark: (a) => (edit(a.outputPath, (p) => p.map((l) => `${l}+wm`)), null),
    apply_redactions: (a) => (edit(a.outputPath, (p) => p.map((l) => `${l}+redacted`)), { log: [] }),
    merge_pdfs: (a) => {
      const [first, ...rest] = a.paths as string[];
      edit(a.outputPath, () => [...pagesOf(first!), ...rest.map((r) => `from:${r}`)]);
      return a.outputPath;
    },
    ocr_pdf: () => ({ pages_processed: 5, output_path: "" }),
    extract_pages: (a) => a.outputPath,
    flatten_annotations: (a) => {
      const types = (a.annotations as { type: string }[]).map((x) => x.type).join(",");
      edit(a.outputPath ?? a.path, () => [...pagesOf(a.path as string), `baked:${types}`]);
      return null;
    },
    "plugin:dialog|save": () => dialogAnswer,
    "plugin:dialog|open": () => dialogAnswer,
  };
  for (const [cmd, handler] of Object.entries(handlers)) bridge.handle(cmd, handler);
  await useAppStore.getState().openFileFromPath(ORIGINAL);
});

afterEach(() => {
  resetSessions();
});

describe("page edits on the working copy", () => {
  it("copies the original once, edits only the copy and shows it, with the same annotations", async () => {
    const mark = box(1);
    annotations().addAnnotation(mark);
    const result = await run("rotate_pages", { pages: [2, 2, 1], degrees: 90 });
    expect(result).toEqual({ rotated: "1, 2", degrees: 90, saved: false });
    const copy = workingPath();
    expect(copy).toMatch(/^\/cache\/working\/42\/quiva-ai-Contratto-\d+\.pdf$/);
    expect(pagesOf(copy)).toEqual(["p1@90", "p2@90", "p3", "p4", "p5"]);
    expect(pagesOf(ORIGINAL)).toEqual(["p1", "p2", "p3", "p4", "p5"]);
    expect(bridge.callsOf("rotate_page").map((c) => c.pageIndex)).toEqual([0, 1]);
    expect(shown()).toBe(copy);
    expect(annotations().annotations[mark.id]).toBe(useAnnotationStore.getState().byFile[ORIGINAL]![mark.id]);
    expect(currentSession()?.dirty).toBe(true);

    // A second tool in the same session reuses the copy.
    await run("compress");
    expect(bridge.callsOf("copy_file")).toHaveLength(1);
    expect(bridge.callsOf("compress_pdf")).toEqual([{ path: copy, outputPath: copy }]);
  });

  it("deletes the highest page first and moves the annotations of later pages up", async () => {
    const [onFirst, onThird, onFourth] = [box(0), box(2), box(3)];
    for (const a of [onFirst, onThird, onFourth]) annotations().addAnnotation(a);
    const result = await run("delete_pages", { pages: [1, 3] });
    expect(result).toEqual({ deleted: "1, 3", remaining: 3, saved: false });
    expect(bridge.callsOf("delete_page").map((c) => c.pageIndex)).toEqual([2, 0]);
    expect(pagesOf(workingPath())).toEqual(["p2", "p4", "p5"]);
    expect(pagesById()).toEqual({ [onFourth.id]: 1 });
    // The original keeps its annotations where they were.
    const kept = annotations().byFile[ORIGINAL]!;
    expect(Object.values(kept).map((a) => a.pageIndex)).toEqual([0, 2, 3]);
  });

  it("refuses to delete every page before deleting any", async () => {
    await expect(run("delete_pages", { pages: [5, 4, 3, 2, 1] })).rejects.toMatchObject({
      key: "ai.tools_delete_all_pages",
    });
    expect(bridge.callsOf("copy_file")).toHaveLength(0);
    expect(bridge.callsOf("delete_page")).toHaveLength(0);
  });

  it("reorders with every page once, moving each annotation to its old page's new place", async () => {
    files.set(ORIGINAL, ["a", "b", "c"]);
    await useAppStore.getState().openFileFromPath(ORIGINAL);
    const onFirst = box(0);
    annotations().addAnnotation(onFirst);
    await expect(run("reorder_pages", { order: [2, 1] })).rejects.toMatchObject({
      key: "ai.tools_reorder_incomplete",
      message: "The new order must list all 3 pages, each exactly once.",
    });
    expect(bridge.callsOf("copy_file")).toHaveLength(0);
    expect(await run("reorder_pages", { order: [3, 1, 2] })).toEqual({ order: "3, 1, 2", saved: false });
    expect(pagesOf(workingPath())).toEqual(["c", "a", "b"]);
    expect(pagesById()).toEqual({ [onFirst.id]: 1 });
  });

  it("inserts a blank page and moves the annotations after it down", async () => {
    const [before, after] = [box(1), box(2)];
    annotations().addAnnotation(before);
    annotations().addAnnotation(after);
    expect(await run("insert_blank_page", { after_page: 2 })).toEqual({ inserted_after: 2, saved: false });
    expect(pagesOf(workingPath())).toEqual(["p1", "p2", "blank", "p3", "p4", "p5"]);
    expect(pagesById()).toEqual({ [before.id]: 1, [after.id]: 3 });
    expect(ensureSession().pageCount).toBe(6);
  });

  it("after a stop or a failure half-way the session counts the pages that really went", async () => {
    const index = { path: ORIGINAL, pageCount: 5, pages: [], chunks: [], emptyPages: [], totalChars: 0, builtAt: 0 };
    const session = ensureSession();
    session.index = index as never;
    session.pagesRead.add(0);
    failOn = { cmd: "delete_page", nth: 2 };
    await expect(run("delete_pages", { pages: [2, 4] })).rejects.toMatchObject({ message: "delete_page failed" });
    expect(session.pageCount).toBe(4);
    expect(session.index).toBeNull();
    expect(session.pagesRead.size).toBe(0);
    expect(pagesOf(session.workingPath)).toEqual(["p1", "p2", "p3", "p5"]);

    // The turn is stopped while the second page turns: the first one counted, nothing shown anew.
    session.index = index as never;
    const controller = new AbortController();
    let calls = 0;
    bridge.handle("rotate_page", (a) => {
      if (++calls === 1) controller.abort();
      return a.outputPath;
    });
    await expect(run("rotate_pages", { pages: [1, 2], degrees: 180 }, context(controller))).rejects.toMatchObject({
      name: "AbortError",
    });
    expect(calls).toBe(1);
    expect(session.index).toBeNull();
  });

  it("checks degrees, watermark text and export format before touching anything", async () => {
    const cases: [string, ToolArguments, string][] = [
      ["rotate_pages", { pages: [1], degrees: 45 }, "ai.tools_bad_degrees"],
      ["add_watermark", { text: "   " }, "ai.tools_empty_watermark"],
      ["export", { format: "odt" }, "ai.tools_bad_format"],
      ["apply_redactions", {}, "ai.tools_no_redactions"],
      ["rotate_pages", { pages: [6], degrees: 90 }, "ai.tools_bad_pages"],
    ];
    for (const [name, args, key] of cases) {
      await expect(run(name, args), name).rejects.toMatchObject({ key });
    }
    expect(bridge.calls.filter((c) => c.cmd !== "open_pdf")).toEqual([]);
  });

  it("merges the picked files after the copy and reads the page count again", async () => {
    dialogAnswer = null;
    expect(await run("merge_with")).toEqual({ cancelled: true });
    dialogAnswer = ["/other/x.pdf", "/other/y.pdf"];
    expect(await run("merge_with")).toEqual({ merged: ["x.pdf", "y.pdf"], saved: false });
    const copy = workingPath();
    expect(bridge.callsOf("merge_pdfs")).toEqual([{ paths: [copy, "/other/x.pdf", "/other/y.pdf"], outputPath: copy }]);
    expect(ensureSession().pageCount).toBe(7);
  });
});

describe("redactions", () => {
  it("burns every box on screen into the copy, confirming the proposed ones, then drops them", async () => {
    const proposed = box(0, { type: "redact", preview: true, label: "iban" });
    const drawn = box(1, { type: "redact" });
    const other = box(2);
    for (const a of [proposed, drawn, other]) annotations().addAnnotation(a);
    const result = await run("apply_redactions");
    expect(result).toEqual({ redacted: 2, saved: false, note: "Images are covered, not stripped." });
    const [call] = bridge.callsOf("apply_redactions");
    expect(call!.path).toBe(workingPath());
    expect((call!.redactions as { page: number; label: string | null }[]).map((r) => [r.page, r.label])).toEqual([
      [0, "iban"],
      [1, null],
    ]);
    expect(Object.keys(annotations().annotations)).toEqual([other.id]);
    expect(Object.keys(annotations().byFile[ORIGINAL]!)).toEqual([other.id]);
    // What stays is the original's own record, so writing back finds nothing changed there.
    expect(await run("save_document")).toEqual({ saved: true, file: ORIGINAL });
    expect(pagesOf(ORIGINAL).at(-1)).toBe("baked:rectangle");
  });

  it("a proposed box stays out of a save and stays pending; a confirmed one is baked", async () => {
    const proposed = box(0, { type: "redact", preview: true });
    const note = box(1);
    annotations().addAnnotation(proposed);
    annotations().addAnnotation(note);
    await saveFile();
    expect(pagesOf(ORIGINAL).at(-1)).toBe("baked:rectangle");
    expect(Object.keys(annotations().annotations)).toEqual([proposed.id]);

    // Only proposed boxes pending: the tool has nothing to write.
    expect(await run("save_document")).toEqual({ saved: false, reason: "no changes to save" });
    annotations().updateAnnotation(proposed.id, { preview: false });
    expect(await run("save_document")).toEqual({ saved: true, file: ORIGINAL });
    expect(pagesOf(ORIGINAL).at(-1)).toBe("baked:redact");
    expect(annotations().annotations).toEqual({});
  });
});

describe("writing back", () => {
  it("with no working copy and no annotations there is nothing to save", async () => {
    expect(await run("save_document")).toEqual({ saved: false, reason: "no changes to save" });
    expect(bridge.callsOf("copy_file")).toHaveLength(0);
    expect(bridge.callsOf("flatten_annotations")).toHaveLength(0);
  });

  it("save_document writes the copy onto the original, bakes its annotations and shows the original", async () => {
    const proposed = box(0, { type: "redact", preview: true });
    const note = box(3);
    annotations().addAnnotation(proposed);
    annotations().addAnnotation(note);
    await run("delete_pages", { pages: [1] });
    const copy = workingPath();
    expect(pagesOf(ORIGINAL)).toEqual(["p1", "p2", "p3", "p4", "p5"]);

    expect(await run("save_document")).toEqual({ saved: true, file: ORIGINAL });
    expect(pagesOf(ORIGINAL)).toEqual(["p2", "p3", "p4", "p5", "baked:rectangle"]);
    expect(bridge.callsOf("flatten_annotations").at(-1)).toMatchObject({ path: copy, outputPath: ORIGINAL });
    expect(shown()).toBe(ORIGINAL);
    expect(useAppStore.getState().openTabs.map((t) => t.path)).toEqual([ORIGINAL]);
    const session = ensureSession();
    expect(session).toMatchObject({ workingPath: ORIGINAL, dirty: false, baseAnnotations: null });
    // The proposed box was on the deleted page; nothing of the copy is left pending.
    expect(annotations().annotations).toEqual({});
    expect(annotations().byFile[copy] ?? {}).toEqual({});
  });

  it("without annotations the copy itself replaces the original", async () => {
    await run("rotate_pages", { pages: [1], degrees: 270 });
    const copy = workingPath();
    expect(await run("save_document")).toEqual({ saved: true, file: ORIGINAL });
    expect(bridge.callsOf("copy_file").at(-1)).toEqual({ path: copy, outputPath: ORIGINAL });
    expect(pagesOf(ORIGINAL)[0]).toBe("p1@270");
  });

  it("keeps proposed boxes pending on the file written back", async () => {
    const proposed = box(2, { type: "redact", preview: true });
    annotations().addAnnotation(proposed);
    await run("compress");
    expect(await run("save_document")).toEqual({ saved: true, file: ORIGINAL });
    expect(pagesOf(ORIGINAL).some((p) => p.startsWith("baked"))).toBe(false);
    expect(annotations().annotations[proposed.id]).toMatchObject({ preview: true, pageIndex: 2 });
  });

  it("refuses a destination whose own pending annotations differ from the copy's", async () => {
    const B = "/docs/other.pdf";
    files.set(B, ["b1"]);
    await useAppStore.getState().openFileFromPath(B);
    annotations().addAnnotation(box(0));
    await useAppStore.getState().openFileFromPath(ORIGINAL);
    await run("compress");
    dialogAnswer = B;
    await expect(run("save_as")).rejects.toMatchObject({ key: "ai.tools_destination_changed" });
    expect(pagesOf(B)).toEqual(["b1"]);

    // A change made on the original after the copy was taken blocks save_document the same way.
    await useAppStore.getState().openFileFromPath(ORIGINAL);
    annotations().addAnnotation(box(1));
    await expect(run("save_document")).rejects.toMatchObject({ key: "ai.tools_destination_changed" });
    expect(pagesOf(ORIGINAL)).toEqual(["p1", "p2", "p3", "p4", "p5"]);
  });

  it("save_as writes the current state to the picked file and makes it the current session", async () => {
    await run("insert_blank_page", { after_page: 5 });
    const copy = workingPath();
    dialogAnswer = null;
    expect(await run("save_as")).toEqual({ cancelled: true });
    dialogAnswer = "/out/Contratto-modificato";
    expect(await run("save_as")).toEqual({ saved: true, file: "/out/Contratto-modificato.pdf" });
    expect(bridge.callsOf("plugin:dialog|save").at(-1)).toMatchObject({
      options: { defaultPath: "Contratto-modificato.pdf", filters: [{ name: "PDF", extensions: ["pdf"] }] },
    });
    expect(pagesOf("/out/Contratto-modificato.pdf")).toHaveLength(6);
    expect(pagesOf(ORIGINAL)).toHaveLength(5);
    expect(shown()).toBe("/out/Contratto-modificato.pdf");
    expect(ensureSession()).toMatchObject({ originalPath: "/out/Contratto-modificato.pdf", dirty: false });
    // The original's session keeps its copy.
    await useAppStore.getState().openFileFromPath(ORIGINAL);
    expect(ensureSession()).toMatchObject({ workingPath: copy, dirty: true });
  });
});

describe("files written beside the document", () => {
  it("extract and export read the work file and write where the user picked", async () => {
    dialogAnswer = "/out/part.pdf";
    expect(await run("extract_pages", { pages: [3, 1] })).toEqual({ extracted: "1, 3", file: "/out/part.pdf" });
    expect(bridge.callsOf("extract_pages")).toEqual([{ path: ORIGINAL, pages: [0, 2], outputPath: "/out/part.pdf" }]);
    expect(bridge.callsOf("plugin:dialog|save")[0]).toMatchObject({
      options: { defaultPath: "Contratto-estratto.pdf" },
    });

    bridge.handle("export_page_image", (a) => a.outputPath);
    useAppStore.setState({ currentPage: 3 });
    dialogAnswer = "/out/page.png";
    expect(await run("export", { format: "png" })).toEqual({ format: "png", file: "/out/page.png" });
    expect(bridge.callsOf("export_page_image")).toEqual([
      { path: ORIGINAL, pageIndex: 3, scale: 2, outputPath: "/out/page.png" },
    ]);
    expect(bridge.callsOf("plugin:dialog|save")[1]).toMatchObject({
      options: { defaultPath: "Contratto.png", filters: [{ name: "PNG", extensions: ["png"] }] },
    });
    dialogAnswer = null;
    expect(await run("export", { format: "docx" })).toEqual({ cancelled: true });
    expect(bridge.callsOf("copy_file")).toHaveLength(0);
  });

  it("the signing tool only opens the dialog", async () => {
    const heard: unknown[] = [];
    const listener = (e: Event) => heard.push((e as CustomEvent).detail);
    window.addEventListener("quiva-menu", listener);
    try {
      expect(await run("sign_with_certificate")).toMatchObject({ dialog_opened: true });
    } finally {
      window.removeEventListener("quiva-menu", listener);
    }
    expect(heard).toEqual(["x509Sign"]);
  });
});
