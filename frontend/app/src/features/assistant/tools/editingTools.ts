// The bodies of the tools that change or save the file. Every edit goes to a working copy (see
// workingCopy.ts) that the viewer then shows; only save_document and save_as write back, the
// former onto the original, the latter onto a file the user picks.
import * as native from "../../../bridge/commands";
import { openDialog, saveDialog } from "../../../bridge/plugins";
import { useAppStore } from "../../../state/appStore";
import { dispatchMenuCommand } from "../../actions/events";
import type { AnnotationMap } from "../../annotations/model";
import { redactRecords, toRedactionAreas } from "../../rail/applyRedactions";
import { discardSentAnnotations } from "../../saving/annotationAccess";
import { clearAutosavesOf } from "../../saving/autosaveRecords";
import { saveGuard } from "../../saving/saveGuard";
import { flattenAnnotationsOf, withPdfExtension } from "../../saving/saving";
import {
  dropIndex,
  ensureSession,
  forgetSessionPath,
  screenDocument,
  startSession,
  type AssistantDocSession,
} from "../context/session";
import {
  exportFileName,
  exportFilter,
  extractFileName,
  fileNameOf,
  saveAsFileName,
  watermarkCommandArgs,
} from "./editing";
import { pageIndex, pageIndexes, pageListText, pagesToDelete, reorderIndexes, type PageEdit } from "./pages";
import type { ToolBodies, ToolContext } from "./runtime";
import { ToolError, type ToolArguments } from "./types";
import {
  afterNativeEdit,
  annotationsAt,
  reloadWorkingCopy,
  remapAnnotations,
  setAnnotationsAt,
  toolAnnotationStore,
  workingCopy,
} from "./workingCopy";

const PDF_FILTER = [{ name: "PDF", extensions: ["pdf"] }];
const EXPORT_FORMATS = ["docx", "txt", "csv", "png"] as const;
type ExportFormat = (typeof EXPORT_FORMATS)[number];

const NOTHING_TO_SAVE = "no changes to save";

const savingStores = () => ({ app: useAppStore, annotations: toolAnnotationStore() });

/** One native command on the working copy; `done` runs as soon as it succeeded. */
type Edit = (workingPath: string, done: (pageDelta?: number, pageEdit?: PageEdit) => void) => Promise<unknown>;

/**
 * Runs a native edit on the working copy. Whatever happens (a failure half-way, a stop), the
 * session forgets what it had read and counts the pages the commands that succeeded left; the
 * annotations follow each page edit as it lands. On success the working copy is shown again.
 */
async function editWorkingCopy(ctx: ToolContext, session: AssistantDocSession, edit: Edit): Promise<void> {
  const path = await workingCopy(ctx, session);
  let delta = 0;
  try {
    await edit(path, (pageDelta = 0, pageEdit) => {
      delta += pageDelta;
      if (pageEdit) remapAnnotations(path, pageEdit);
    });
  } finally {
    afterNativeEdit(session, delta);
  }
  await reloadWorkingCopy(ctx, session);
}

/** One guarded native step whose bookkeeping happens before the guard looks again. */
const step = <T>(ctx: ToolContext, work: () => Promise<T>, then?: (value: T) => void) =>
  ctx.guard.step(async () => {
    const value = await work();
    then?.(value);
    return value;
  });

const badDegrees = () => new ToolError("ai.tools_bad_degrees", "Rotation can only be 90, 180 or 270 degrees.");
const noRedactions = () =>
  new ToolError("ai.tools_no_redactions", "There are no boxes to apply: propose the redactions first.");
const badFormat = () => new ToolError("ai.tools_bad_format", "Unsupported format. Use docx, txt, csv or png.");
export const destinationChanged = () =>
  new ToolError(
    "ai.tools_destination_changed",
    "The destination file has unsaved changes. Save a copy or finish those changes first.",
  );

/** The path a save dialog returned, or null when the user cancelled. */
async function pickSave(ctx: ToolContext, defaultPath: string, filters: { name: string; extensions: string[] }[]) {
  const picked = await ctx.guard.step(() => saveDialog({ defaultPath, filters }));
  return picked ? picked : null;
}

/** The document on screen's path, else the session's original. */
const shownPath = (session: AssistantDocSession) => screenDocument()?.path ?? session.originalPath;

/**
 * Writes the session's working state onto `destination`: the working file's annotations baked
 * in (or a plain copy when it has none), proposed boxes kept pending beside it. Resolves false
 * when there was nothing to write. Refuses a destination whose own pending annotations are
 * neither the working file's nor, for the original, those it had when the copy was made.
 */
async function writeBack(ctx: ToolContext, session: AssistantDocSession, destination: string): Promise<boolean> {
  const working = session.workingPath;
  return ctx.guard.step(() =>
    saveGuard.run(working, async () => {
      const own = annotationsAt(working);
      const there = destination === working ? own : annotationsAt(destination);
      const base = destination === session.originalPath ? (session.baseAnnotations ?? {}) : {};
      if (destination !== working) {
        for (const [id, record] of Object.entries(there)) {
          if (own[id] !== record && base[id] !== record) throw destinationChanged();
        }
      }
      const sent = await flattenAnnotationsOf(savingStores(), working, destination);
      if (!sent) {
        if (destination === working) return false;
        await native.copyFile({ path: working, outputPath: destination });
      }
      // What the destination held is now in the file or was the working file's own (its boxes
      // still proposed come back below, from the working file).
      const written: AnnotationMap = destination === working ? (sent ?? {}) : there;
      discardSentAnnotations(toolAnnotationStore(), destination, written);
      clearAutosavesOf(destination);
      if (destination !== working) {
        // The boxes still proposed stay pending on the file that now holds the rest.
        const proposed = Object.entries(own).filter(([, record]) => record.preview);
        if (proposed.length > 0) {
          setAnnotationsAt(destination, { ...annotationsAt(destination), ...Object.fromEntries(proposed) });
        }
      }
      return true;
    }),
  );
}

/** Replaces the proposed flag of these boxes on each path that holds them. */
function confirmBoxes(paths: readonly string[], boxes: readonly { id: string }[]): AnnotationMap {
  const confirmed: AnnotationMap = {};
  for (const path of new Set(paths)) {
    const map = annotationsAt(path);
    let changed = false;
    const next = { ...map };
    for (const { id } of boxes) {
      const record = map[id];
      if (!record?.preview) continue;
      confirmed[id] ??= { ...record, preview: false };
      next[id] = confirmed[id];
      changed = true;
    }
    if (changed) setAnnotationsAt(path, next);
  }
  return confirmed;
}

/** Drops these boxes (now burned into the file) from each path that holds them. */
function dropBoxes(paths: readonly string[], ids: ReadonlySet<string>): void {
  for (const path of new Set(paths)) {
    const map = annotationsAt(path);
    if (!Object.keys(map).some((id) => ids.has(id))) continue;
    setAnnotationsAt(path, Object.fromEntries(Object.entries(map).filter(([id]) => !ids.has(id))));
  }
}

const exportCommand = (format: ExportFormat, path: string, outputPath: string) => {
  switch (format) {
    case "docx":
      return native.pdfToDocx({ path, outputPath });
    case "txt":
      return native.pdfToTxt({ path, outputPath });
    case "csv":
      return native.pdfToCsv({ path, outputPath });
    case "png":
      return native.exportPageImage({ path, pageIndex: screenDocument()?.currentPage ?? 0, scale: 2, outputPath });
  }
};

const stringList = (value: unknown): string[] =>
  (Array.isArray(value) ? value : [value]).filter((v): v is string => typeof v === "string" && v !== "");

export const EDITING_TOOLS: ToolBodies = {
  async rotate_pages(args: ToolArguments, ctx) {
    const session = ensureSession();
    const degrees = args.degrees;
    if (degrees !== 90 && degrees !== 180 && degrees !== 270) throw badDegrees();
    const pages = pageIndexes(args.pages, session.pageCount);
    await editWorkingCopy(ctx, session, async (path, done) => {
      for (const page of pages) {
        await step(
          ctx,
          () => native.rotatePage({ path, pageIndex: page, degrees, outputPath: path }),
          () => done(),
        );
      }
    });
    return { rotated: pageListText(pages), degrees, saved: false };
  },

  async delete_pages(args, ctx) {
    const session = ensureSession();
    // Every page listed is refused here, before anything is deleted.
    const pages = pagesToDelete(args.pages, session.pageCount);
    await editWorkingCopy(ctx, session, async (path, done) => {
      for (const page of pages) {
        await step(
          ctx,
          () => native.deletePage({ path, pageIndex: page, outputPath: path }),
          () => done(-1, { kind: "delete", deleted: [page] }),
        );
      }
    });
    return { deleted: pageListText([...pages].reverse()), remaining: session.pageCount, saved: false };
  },

  async reorder_pages(args, ctx) {
    const session = ensureSession();
    const order = reorderIndexes(args.order, session.pageCount);
    await editWorkingCopy(ctx, session, (path, done) =>
      step(
        ctx,
        () => native.reorderPages({ path, newOrder: order, outputPath: path }),
        () => done(0, { kind: "reorder", order }),
      ),
    );
    return { order: pageListText(order), saved: false };
  },

  async insert_blank_page(args, ctx) {
    const session = ensureSession();
    const after = pageIndex(args.after_page, session.pageCount);
    await editWorkingCopy(ctx, session, (path, done) =>
      step(
        ctx,
        () => native.insertBlankPage({ path, afterIndex: after, outputPath: path }),
        () => done(1, { kind: "insert", insertedAfter: after }),
      ),
    );
    return { inserted_after: after + 1, saved: false };
  },

  async extract_pages(args, ctx) {
    const session = ensureSession();
    const pages = pageIndexes(args.pages, session.pageCount);
    const target = await pickSave(ctx, extractFileName(session.originalPath), PDF_FILTER);
    if (!target) return { cancelled: true };
    const file = await ctx.guard.step(() =>
      native.extractPages({ path: session.workingPath, pages, outputPath: target }),
    );
    return { extracted: pageListText(pages), file: file || target };
  },

  async merge_with(_args, ctx) {
    const session = ensureSession();
    const picked = await ctx.guard.step(() => openDialog({ multiple: true, filters: PDF_FILTER }));
    const files = stringList(picked);
    if (files.length === 0) return { cancelled: true };
    const path = await workingCopy(ctx, session);
    try {
      await ctx.guard.step(() => native.mergePdfs({ paths: [path, ...files], outputPath: path }));
    } finally {
      // The pages are counted again whatever happened: a merge may have landed before a stop.
      try {
        session.pageCount = (await native.openPdf({ path })).page_count;
      } catch {
        // The count stays as it was; the next reload reads it.
      }
      afterNativeEdit(session);
    }
    await reloadWorkingCopy(ctx, session);
    return { merged: files.map(fileNameOf), saved: false };
  },

  async add_watermark(args, ctx) {
    const session = ensureSession();
    const text = String(args.text ?? "").trim();
    if (text === "") throw new ToolError("ai.tools_empty_watermark", "The watermark text is missing.");
    await editWorkingCopy(ctx, session, (path, done) =>
      step(
        ctx,
        () => native.addWatermark(watermarkCommandArgs({ ...args, text }, path)),
        () => done(),
      ),
    );
    return { watermark: text, saved: false };
  },

  async compress(_args, ctx) {
    const session = ensureSession();
    let saved = 0;
    await editWorkingCopy(ctx, session, (path, done) =>
      step(
        ctx,
        () => native.compressPdf({ path, outputPath: path }),
        (bytes) => {
          saved = bytes;
          done();
        },
      ),
    );
    return { bytes_saved: saved, saved: false };
  },

  async apply_redactions(_args, ctx) {
    const session = ensureSession();
    const shown = shownPath(session);
    const boxes = redactRecords(annotationsAt(shown));
    if (boxes.length === 0) throw noRedactions();
    const path = await workingCopy(ctx, session);
    // Approving the call confirms the boxes it applies, on screen and on the working copy.
    const confirmed = confirmBoxes([shown, path], boxes);
    const applied = boxes.map((b) => confirmed[b.id] ?? b);
    await editWorkingCopy(ctx, session, (working, done) =>
      step(
        ctx,
        () => native.applyRedactions({ path: working, outputPath: working, redactions: toRedactionAreas(applied) }),
        () => {
          dropBoxes([shown, working], new Set(applied.map((b) => b.id)));
          done();
        },
      ),
    );
    return { redacted: applied.length, saved: false, note: "Images are covered, not stripped." };
  },

  async run_ocr(args, ctx) {
    const session = ensureSession();
    const language = typeof args.language === "string" && args.language.trim() !== "" ? args.language : "ita";
    let processed: number | null = null;
    await editWorkingCopy(ctx, session, (path, done) =>
      step(
        ctx,
        () => native.ocrPdf({ path, outputPath: path, language }),
        (reply) => {
          processed = typeof reply?.pages_processed === "number" ? reply.pages_processed : null;
          done();
        },
      ),
    );
    return { ocr: true, pages_processed: processed, saved: false };
  },

  async export(args, ctx) {
    const session = ensureSession();
    const format = args.format;
    if (!EXPORT_FORMATS.includes(format as ExportFormat)) throw badFormat();
    const chosen = format as ExportFormat;
    const target = await pickSave(ctx, exportFileName(session.originalPath, chosen), [exportFilter(chosen)]);
    if (!target) return { cancelled: true };
    await ctx.guard.step(() => exportCommand(chosen, session.workingPath, target));
    return { format: chosen, file: target };
  },

  async sign_with_certificate() {
    dispatchMenuCommand("x509Sign");
    return { dialog_opened: true, note: "The user signs from the dialog; nothing was signed automatically." };
  },

  async save_document(_args, ctx) {
    const session = ensureSession();
    const original = session.originalPath;
    if (!(await writeBack(ctx, session, original))) return { saved: false, reason: NOTHING_TO_SAVE };
    const working = session.workingPath;
    if (working !== original) {
      // The working copy's annotations are in the original now; the copy is forgotten.
      toolAnnotationStore().getState().clearAnnotationsForFile(working);
      forgetSessionPath(working, session);
    }
    session.workingPath = original;
    session.dirty = false;
    session.baseAnnotations = null;
    dropIndex(session);
    await ctx.guard.open(original);
    if (working !== original) {
      // The forgotten copy's tab goes too: it no longer stands for anything the user keeps.
      const app = useAppStore.getState();
      const tab = app.openTabs.findIndex((t) => t.path === working);
      if (tab >= 0 && app.currentFile !== working) app.closeTab(tab);
    }
    return { saved: true, file: original };
  },

  async save_as(_args, ctx) {
    const session = ensureSession();
    const picked = await pickSave(ctx, saveAsFileName(session.originalPath), PDF_FILTER);
    if (!picked) return { cancelled: true };
    const target = withPdfExtension(picked);
    if (!(await writeBack(ctx, session, target))) return { saved: false, reason: NOTHING_TO_SAVE };
    startSession(target, session.pageCount);
    await ctx.guard.open(target);
    return { saved: true, file: target };
  },
};
