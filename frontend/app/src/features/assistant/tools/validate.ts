// Checks a tool call against its own declared parameters before it is shown for approval and
// again before it runs, then brings the values the tools read into range: colours are "#rrggbb"
// or the tool's default, geometry lies on the page with a positive size, page numbers exist.
import { findTool } from "./declarations";
import { pageIndex, pageIndexes, pagesToDelete, reorderIndexes } from "./pages";
import { ToolError, type ToolArguments, type ToolDefinition } from "./types";
import { VALIDATORS } from "./validators.generated";

interface AjvError {
  instancePath: string;
  message?: string;
  params?: { additionalProperty?: string; missingProperty?: string; allowedValues?: unknown[] };
}
type Validator = ((data: unknown) => boolean) & { errors?: AjvError[] | null };

const validators = VALIDATORS as unknown as Record<string, Validator>;

/** What the checks need to know of the document: its page count, when one is open. */
export interface CallContext {
  pageCount?: number;
}

export type CheckedCall = { ok: true; tool: ToolDefinition; args: ToolArguments } | { ok: false; error: Error };

const HEX_COLOUR = /^#[0-9a-f]{6}$/i;
/** A colour argument when it is "#" and six hex digits, else the default. */
export const colourOr = (value: unknown, fallback: string): string =>
  typeof value === "string" && HEX_COLOUR.test(value) ? value : fallback;

export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The smallest side a placed field keeps, as a fraction of the page. */
const MIN_SIDE = 0.01;

function describe(name: string, e: AjvError | undefined): string {
  if (!e) return `Invalid arguments for ${name}`;
  const where = e.instancePath ? e.instancePath.slice(1).replace(/\//g, ".") : "arguments";
  if (e.params?.additionalProperty)
    return `Invalid arguments for ${name}: unknown parameter "${e.params.additionalProperty}"`;
  if (e.params?.missingProperty) return `Invalid arguments for ${name}: "${e.params.missingProperty}" is required`;
  const allowed = e.params?.allowedValues
    ? ` (${e.params.allowedValues.map((v) => JSON.stringify(v)).join(", ")})`
    : "";
  return `Invalid arguments for ${name}: ${where} ${e.message ?? "is invalid"}${allowed}`;
}

/** Parses a call's argument text: blank means {}. */
export function parseArguments(name: string, text: string | undefined | null): unknown {
  if (text == null || text.trim() === "") return {};
  try {
    return JSON.parse(text);
  } catch {
    throw new Error(`Invalid JSON arguments for ${name}`);
  }
}

const numberOr = (v: unknown, fallback: number) => (typeof v === "number" ? v : fallback);

/** The range checks and defaults each tool's body relies on. */
function normalise(name: string, raw: ToolArguments, ctx: CallContext): ToolArguments {
  const args: ToolArguments = { ...raw };
  const total = ctx.pageCount;
  const pages = (key: string, check: (v: unknown, t: number) => unknown) => {
    if (total !== undefined && args[key] !== undefined) check(args[key], total);
  };
  switch (name) {
    case "get_page_text":
    case "get_text_blocks":
    case "go_to_page":
    case "add_note":
    case "place_signature_field":
    case "highlight":
    case "propose_signature_fields":
      pages("page", pageIndex);
      break;
    case "rotate_pages":
    case "extract_pages":
      pages("pages", pageIndexes);
      break;
    case "delete_pages":
      pages("pages", pagesToDelete);
      break;
    case "reorder_pages":
      pages("order", reorderIndexes);
      break;
    case "insert_blank_page":
      pages("after_page", pageIndex);
      break;
  }
  switch (name) {
    case "search_document":
      args.mode ??= "contains";
      break;
    case "find_passages": {
      const limit = numberOr(args.limit, 0);
      args.limit = limit === 0 ? 5 : clamp(limit, 1, 10);
      break;
    }
    case "summarize_document":
      args.chars_per_page = clamp(numberOr(args.chars_per_page, 400), 100, 1200);
      break;
    case "highlight":
      if (String(args.query).trim() === "") {
        throw new ToolError("ai.tools_empty_query", "The search text is missing.");
      }
      args.color = colourOr(args.color, "#fbbf24");
      break;
    case "add_note": {
      const text = String(args.text).slice(0, 2000);
      if (text.trim() === "") throw new ToolError("ai.tools_empty_note", "The note is empty.");
      args.text = text;
      args.x = clamp(numberOr(args.x, 0.05), 0, 0.95);
      args.y = clamp(numberOr(args.y, 0.05), 0, 0.95);
      break;
    }
    case "place_signature_field": {
      const [w, h] = [args.width as number, args.height as number];
      if (!(w > 0 && h > 0)) {
        throw new ToolError("ai.tools_bad_geometry", "The field needs a positive width and height.");
      }
      const x = clamp(args.x as number, 0, 1 - MIN_SIDE);
      const y = clamp(args.y as number, 0, 1 - MIN_SIDE);
      Object.assign(args, { x, y, width: clamp(w, MIN_SIDE, 1 - x), height: clamp(h, MIN_SIDE, 1 - y) });
      break;
    }
    case "add_watermark": {
      const text = String(args.text).trim();
      if (text === "") throw new ToolError("ai.tools_empty_watermark", "The watermark text is missing.");
      args.text = text;
      args.opacity = clamp(numberOr(args.opacity, 0.3), 0.05, 1);
      args.color = colourOr(args.color, "#888888");
      args.position ??= "center";
      break;
    }
    case "run_ocr":
      if (typeof args.language !== "string" || args.language.trim() === "") args.language = "ita";
      break;
  }
  return args;
}

/**
 * Checks one call: the tool exists, its arguments parse and match its schema, and their values
 * are in range. Used before the approval card is shown and again right before the tool runs (the
 * page count may have changed in between).
 */
export function checkCall(name: string, argumentText: string | undefined | null, ctx: CallContext = {}): CheckedCall {
  const tool = findTool(name);
  if (!tool) return { ok: false, error: new Error(`Unknown client tool: ${name}`) };
  try {
    const raw = parseArguments(name, argumentText);
    const validate = validators[name];
    if (!validate) return { ok: false, error: new Error(`Unknown client tool: ${name}`) };
    if (!validate(raw)) return { ok: false, error: new Error(describe(name, validate.errors?.[0])) };
    return { ok: true, tool, args: normalise(name, raw as ToolArguments, ctx) };
  } catch (e) {
    return { ok: false, error: e instanceof Error ? e : new Error(String(e)) };
  }
}
