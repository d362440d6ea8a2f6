// Pure pieces of the editing tools: the working copy's name, the default names of the files they
// write, the watermark command's arguments, and the texts the approval card shows.
import type { ToolArguments } from "./types";

/** The original's file name without a final ".pdf" in any case. */
export const baseName = (fileName: string) => fileName.replace(/\.pdf$/i, "");

/** The last segment of a path, with either separator. */
export const fileNameOf = (path: string) => path.split(/[\\/]/).pop() ?? path;

/** The name of the working copy made in the temporary folder at `nowMs`. */
export const workingCopyName = (originalPath: string, nowMs: number) =>
  `quiva-ai-${baseName(fileNameOf(originalPath))}-${nowMs}.pdf`;

/** The names the save dialogs propose. */
export const extractFileName = (originalPath: string) => `${baseName(fileNameOf(originalPath))}-estratto.pdf`;
export const saveAsFileName = (originalPath: string) => `${baseName(fileNameOf(originalPath))}-modificato.pdf`;
export const exportFileName = (originalPath: string, format: string) =>
  `${baseName(fileNameOf(originalPath))}.${format}`;

/** The dialog filter of an export: one entry named by the upper-case format. */
export const exportFilter = (format: string) => ({ name: format.toUpperCase(), extensions: [format] });

/**
 * What `add_watermark` sends to the native command, from arguments that passed `checkCall`
 * (text trimmed, opacity in 0.05..1, colour "#rrggbb", position from its list).
 */
export const watermarkCommandArgs = (args: ToolArguments, workingPath: string) => ({
  path: workingPath,
  outputPath: workingPath,
  watermarkText: args.text as string,
  watermarkImage: null,
  fontSize: 48,
  opacity: args.opacity as number,
  rotation: 45,
  color: args.color as string,
  position: args.position as string,
  fontFamily: "Helvetica",
  scale: null,
});

/** An approval text: its translation key, the values of its placeholders and the English text. */
export interface Confirmation {
  key: string;
  values: Record<string, string | number>;
  text: string;
}

const confirmation = (key: string, text: string, values: Record<string, string | number> = {}): Confirmation => ({
  key,
  values,
  text: text.replace(/\{\{(\w+)\}\}/g, (_, k: string) => String(values[k] ?? "")),
});

/** The figures of the summarize confirmation. */
export interface SummarizeFacts {
  /** Pages of the session's index, when it is built. */
  indexPageCount?: number;
  /** Pages of the open document. */
  documentPageCount?: number;
  /** The skeleton's size estimate for a per-page allowance; undefined while the index is not built. */
  skeletonSize?: (charsPerPage: number) => number;
}

/** What the document and the approval card need to build a tool's confirmation. */
export interface ConfirmFacts extends SummarizeFacts {
  /** "redact" annotations on screen. */
  redactionCount?: number;
  /** The path of the document on screen, else the session's original. */
  documentPath?: string;
}

const joinGiven = (v: unknown) => (Array.isArray(v) ? v.join(", ") : String(v));

/**
 * The confirmation of a call whose arguments passed `checkCall`, or undefined for a tool that has
 * none (the panel then asks "Run {tool}?"). The summarize figure uses the clamped per-page
 * allowance, the one the tool really reads with.
 */
export function confirmationFor(name: string, args: ToolArguments, facts: ConfirmFacts = {}): Confirmation | undefined {
  switch (name) {
    case "summarize_document": {
      const pages = facts.indexPageCount ?? facts.documentPageCount ?? 0;
      const size = facts.skeletonSize?.(args.chars_per_page as number);
      const chars = size === undefined ? 0 : Math.round(size / 1000);
      return confirmation(
        "ai.confirm_summarize",
        "I will pass the model an extract of all {{pages}} pages, about {{chars}} thousand characters. Go ahead?",
        { pages, chars },
      );
    }
    case "rotate_pages":
      return confirmation("ai.confirm_rotate", "Rotate pages {{pages}} by {{degrees}} degrees?", {
        pages: joinGiven(args.pages),
        degrees: args.degrees as number,
      });
    case "delete_pages":
      return confirmation("ai.confirm_delete_pages", "Delete pages {{pages}}?", { pages: joinGiven(args.pages) });
    case "reorder_pages":
      return confirmation("ai.confirm_reorder", "Reorder the pages into this sequence: {{order}}?", {
        order: joinGiven(args.order),
      });
    case "insert_blank_page":
      return confirmation("ai.confirm_insert_blank", "Insert a blank page after page {{page}}?", {
        page: args.after_page as number,
      });
    case "extract_pages":
      return confirmation("ai.confirm_extract", "Extract pages {{pages}} into a new file?", {
        pages: joinGiven(args.pages),
      });
    case "merge_with":
      return confirmation(
        "ai.confirm_merge_pick",
        "Append other PDFs to the document? You pick the files in the window that opens.",
      );
    case "add_watermark":
      return confirmation("ai.confirm_watermark", "Stamp the watermark “{{text}}” on every page?", {
        text: args.text as string,
      });
    case "compress":
      return confirmation("ai.confirm_compress", "Compress the document?");
    case "apply_redactions":
      return confirmation(
        "ai.confirm_apply_redactions",
        "Apply {{count}} redactions? The text under the boxes is removed from the file: there is no going back.",
        { count: facts.redactionCount ?? 0 },
      );
    case "run_ocr":
      return confirmation("ai.confirm_ocr", "Run OCR on the document? On a long document it takes a few minutes.");
    case "export":
      return confirmation("ai.confirm_export", "Export the document as {{format}}?", { format: args.format as string });
    case "sign_with_certificate":
      return confirmation("ai.confirm_sign", "Open the digital signature dialog? You sign, with your own certificate.");
    case "save_document":
      return confirmation("ai.confirm_save", "Write the changes onto {{file}}?", {
        file: facts.documentPath ? fileNameOf(facts.documentPath) : "",
      });
    case "save_as":
      return confirmation("ai.confirm_save_as", "Save the current state as a new file?");
  }
  return undefined;
}
