// The assistant's thirty client tools in the order they are declared to the service: the sixteen
// that read the document or mark its annotation layer, then the fourteen that change or save the
// file (those work on a working copy, are critical and always ask).
import type { ClientToolDeclaration, ParameterSchema, ToolDefinition, ToolKind, ToolRisk } from "./types";

const str = (description?: string): ParameterSchema => ({ type: "string", ...(description && { description }) });
const int = (description?: string): ParameterSchema => ({ type: "integer", ...(description && { description }) });
const num = (description?: string): ParameterSchema => ({ type: "number", ...(description && { description }) });
const intList = (description?: string): ParameterSchema => ({
  type: "array",
  items: { type: "integer" },
  ...(description && { description }),
});
const strList = (description?: string): ParameterSchema => ({
  type: "array",
  items: { type: "string" },
  ...(description && { description }),
});

/** The places a watermark may stand. */
export const WATERMARK_POSITIONS = ["center", "top-left", "top-right", "bottom-left", "bottom-right"] as const;
/** The formats `export` writes. */
export const EXPORT_FORMATS = ["docx", "txt", "csv", "png"] as const;
/** The turns `rotate_pages` applies. */
export const ROTATION_DEGREES = [90, 180, 270] as const;
/** How `search_document` matches. */
export const SEARCH_MODES = ["contains", "whole-word", "regex"] as const;

interface Spec {
  name: string;
  description: string;
  properties?: Record<string, ParameterSchema>;
  required?: string[];
  kind: ToolKind;
  risk: ToolRisk;
  requiresApproval?: boolean;
  action?: string;
}

const tool = (spec: Spec): ToolDefinition => ({
  name: spec.name,
  description: spec.description,
  parameters: {
    type: "object",
    properties: spec.properties ?? {},
    required: spec.required ?? [],
    additionalProperties: false,
  },
  kind: spec.kind,
  risk: spec.risk,
  requiresApproval: spec.requiresApproval ?? false,
  ...(spec.action && { action: spec.action }),
});

const reading = (spec: Omit<Spec, "kind" | "risk"> & { risk?: ToolRisk }) =>
  tool({ risk: "low", ...spec, kind: "read" });
const marking = (spec: Omit<Spec, "kind" | "risk">) => tool({ ...spec, kind: "write", risk: "low" });
const editing = (spec: Omit<Spec, "kind" | "risk" | "requiresApproval">) =>
  tool({ ...spec, kind: "write", risk: "critical", requiresApproval: true });

export const CLIENT_TOOLS: readonly ToolDefinition[] = [
  reading({
    name: "get_document_info",
    description:
      "Facts about the open document: file name, total page count, the page the user is looking at, which pages you have already read, whether it is a scan without extractable text. Call this first when you need to know how long the document is.",
  }),
  reading({
    name: "get_page_text",
    description: "The full text of one page (1-based). Read a page before quoting it.",
    properties: { page: int("1-based page number") },
    required: ["page"],
  }),
  reading({
    name: "get_outline",
    description: "The document bookmarks/outline, with the page each entry points to. Empty when the PDF has none.",
  }),
  reading({
    name: "search_document",
    description:
      "Search the document for an exact string and show the matches to the user (they appear highlighted in the viewer and the panel jumps to the first one). Use find_passages instead when you are looking for a concept rather than exact words.",
    properties: { query: str(), mode: { type: "string", enum: SEARCH_MODES, description: "default: contains" } },
    required: ["query"],
    action: "search",
  }),
  reading({
    name: "find_passages",
    description:
      "Locally ranked passages with page numbers, using lexical keyword search. Use important words from the question; it does not infer semantic equivalence. Does not modify the view.",
    properties: { query: str(), limit: int("default 5, max 10") },
    required: ["query"],
  }),
  reading({
    name: "get_text_blocks",
    description:
      "The layout blocks of a page with their position and size. Use it when position matters — finding where a signature line sits, or reading a table row by row.",
    properties: { page: int("1-based") },
    required: ["page"],
  }),
  reading({
    name: "summarize_document",
    description:
      "A skeleton of the WHOLE document: the opening lines of every page, capped. Use it only when the user asks about the document as a whole — it is a large read and the user is asked to confirm the cost first. For a specific question, find_passages is cheaper and sharper.",
    properties: { chars_per_page: int("default 400") },
    risk: "medium",
    requiresApproval: true,
  }),
  reading({
    name: "compare_with",
    description:
      "Compare the open document with another PDF, page by page. The user picks the other file in a system dialog: you cannot choose it.",
    action: "compare",
  }),
  reading({
    name: "verify_signatures",
    description:
      "Check the digital signatures already on the document: who signed, when, and whether the file changed afterwards.",
    action: "verifySignature",
  }),
  marking({
    name: "go_to_page",
    description: "Show a page to the user (1-based). Use it after finding something worth looking at.",
    properties: { page: int() },
    required: ["page"],
  }),
  marking({
    name: "highlight",
    description:
      "Highlight every occurrence of a string in the document, or only on one page. The marks live in the annotation layer: they appear immediately and are written into the file only when the user saves.",
    properties: {
      query: str(),
      page: int("1-based; omit to highlight across the whole document"),
      color: str("hex colour, default #fbbf24"),
    },
    required: ["query"],
  }),
  marking({
    name: "clear_highlights",
    description: "Remove the highlights and notes the assistant added to this document.",
  }),
  marking({
    name: "add_note",
    description:
      "Attach a sticky note to a page. Use it to leave the user a remark where it belongs instead of only in the chat.",
    properties: {
      page: int("1-based"),
      text: str(),
      x: num("0..1 from the left, default 0.05"),
      y: num("0..1 from the top, default 0.05"),
    },
    required: ["page", "text"],
  }),
  marking({
    name: "propose_redactions",
    description:
      "Find personal data in the document and draw a PREVIEW box over each hit — nothing is destroyed yet. Entities: iban, codice_fiscale, partita_iva, email, telefono, nomi. Names are only detected when a title introduces them (Sig., Dott., Avv., 'il sottoscritto'), so review the list rather than trusting it as complete. Call apply_redactions afterwards to make it permanent.",
    properties: { entities: strList("default: all of them"), patterns: strList("extra regular expressions") },
  }),
  reading({
    name: "propose_signature_fields",
    description:
      "Find the places that expect a signature, a date or a location — labels like 'Firma', 'Signature', 'Data', and the blank ruled lines — and report them with page and position. Nothing is placed yet; use place_signature_field for the ones the user confirms.",
    properties: { page: int("1-based; omit to scan the whole document") },
  }),
  marking({
    name: "place_signature_field",
    description:
      "Draw a signature placeholder on a page, using the coordinates propose_signature_fields returned. It is a mark on the annotation layer, not a digital signature.",
    properties: { page: int("1-based"), x: num(), y: num(), width: num(), height: num(), label: str() },
    required: ["page", "x", "y", "width", "height"],
  }),
  editing({
    name: "rotate_pages",
    description: "Rotate one or more pages (1-based) by 90, 180 or 270 degrees.",
    properties: { pages: intList(), degrees: { type: "integer", enum: ROTATION_DEGREES } },
    required: ["pages", "degrees"],
  }),
  editing({
    name: "delete_pages",
    description: "Delete pages (1-based) from the working copy.",
    properties: { pages: intList() },
    required: ["pages"],
  }),
  editing({
    name: "reorder_pages",
    description: "Reorder the pages. `order` is the new sequence of 1-based page numbers, every page exactly once.",
    properties: { order: intList() },
    required: ["order"],
  }),
  editing({
    name: "insert_blank_page",
    description: "Insert a blank A4 page after the given 1-based page.",
    properties: { after_page: int() },
    required: ["after_page"],
  }),
  editing({
    name: "extract_pages",
    description: "Save the given pages (1-based) as a NEW PDF. The user picks where. The open document is untouched.",
    properties: { pages: intList() },
    required: ["pages"],
    action: "extract",
  }),
  editing({
    name: "merge_with",
    description:
      "Append other PDFs after this one. The user picks the files in a system dialog: you cannot choose them.",
    action: "merge",
  }),
  editing({
    name: "add_watermark",
    description: "Stamp a text watermark on every page.",
    properties: {
      text: str(),
      opacity: num("0..1, default 0.3"),
      color: str("hex, default #888888"),
      position: { type: "string", enum: WATERMARK_POSITIONS },
    },
    required: ["text"],
    action: "watermark",
  }),
  editing({
    name: "compress",
    description: "Shrink the file by cleaning duplicate objects and compressing streams.",
    action: "compress",
  }),
  editing({
    name: "apply_redactions",
    description:
      "Burn the redaction boxes into the document: the text underneath is REMOVED from the file, not merely covered. Irreversible. Call propose_redactions first and let the user look at the preview.",
  }),
  editing({
    name: "run_ocr",
    description: "Run OCR on a scanned document so its text becomes searchable. Slow on long documents.",
    properties: { language: str("tesseract language code, default ita") },
    action: "ocr",
  }),
  editing({
    name: "export",
    description: "Export the document to another format: docx, txt, csv or png (current page).",
    properties: { format: { type: "string", enum: EXPORT_FORMATS } },
    required: ["format"],
  }),
  editing({
    name: "sign_with_certificate",
    description:
      "Open the digital signature dialog so the user can pick their certificate. You can never sign on their behalf: this only opens the window.",
    action: "x509Sign",
  }),
  editing({
    name: "save_document",
    description:
      "Write the changes back onto the original file. Until this runs, everything you changed lives only in a temporary copy.",
    action: "save",
  }),
  editing({
    name: "save_as",
    description: "Save the current state as a new file, leaving the original alone. The user picks the destination.",
    action: "save_as",
  }),
];

const BY_NAME = new Map(CLIENT_TOOLS.map((t) => [t.name, t]));

/** The declaration of a tool, or undefined for a name that is not one of ours. */
export const findTool = (name: string): ToolDefinition | undefined => BY_NAME.get(name);

/** The tool that mirrors a menu action, if there is one. */
export const toolForAction = (actionId: string): ToolDefinition | undefined =>
  CLIENT_TOOLS.find((t) => t.action === actionId);

/** The records sent to the service, without the front end's own fields. */
export const clientToolDeclarations = (): ClientToolDeclaration[] =>
  CLIENT_TOOLS.map(({ name, description, parameters, kind, risk, requiresApproval }) => ({
    name,
    description,
    parameters,
    kind,
    risk,
    requiresApproval,
  }));
