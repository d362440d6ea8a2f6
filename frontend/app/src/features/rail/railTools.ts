// The annotation tools the rail offers, with their labels, letters and icons, and the rule that
// turns a key press into a tool.
import {
  Highlighter,
  MousePointer2,
  MoveUpRight,
  Pencil,
  Signature,
  Slash,
  SquareDashed,
  StickyNote,
  Type,
  type LucideIcon,
} from "lucide-react";
import type { Tool } from "../annotations/model";
import { UNSUPPORTED_TOOLS } from "../annotations/model";
import { isEditableTarget, overlayOpen } from "../../components/keyTargets";

export interface RailTool {
  tool: Tool;
  label: string;
  letter: string;
  icon: LucideIcon;
}

/** The rail's buttons, top to bottom. */
export const RAIL_TOOLS: readonly RailTool[] = [
  { tool: "select", label: "annotations_menu.select", letter: "V", icon: MousePointer2 },
  { tool: "highlight", label: "annotations_menu.highlight", letter: "H", icon: Highlighter },
  { tool: "sticky-note", label: "annotations_menu.sticky_note", letter: "N", icon: StickyNote },
  { tool: "text", label: "annotations_menu.text", letter: "T", icon: Type },
  { tool: "freehand", label: "annotations_menu.freehand", letter: "P", icon: Pencil },
  { tool: "arrow", label: "annotations_menu.arrow", letter: "A", icon: MoveUpRight },
  { tool: "line", label: "annotations_menu.line", letter: "L", icon: Slash },
  { tool: "signature", label: "annotations_menu.signature", letter: "S", icon: Signature },
  { tool: "redact", label: "annotations_menu.redact", letter: "R", icon: SquareDashed },
];

/** The tools the shapes button stands for: it shows pressed while one of them is active. */
export const SHAPE_TOOLS: ReadonlySet<Tool> = new Set<Tool>(["rectangle", "ellipse", "triangle", "diamond", "polygon"]);

/** The single letters of the tools (the shapes' letter Q picks the polygon tool). */
export const TOOL_KEYS: Readonly<Record<string, Tool>> = {
  v: "select",
  h: "highlight",
  n: "sticky-note",
  t: "text",
  p: "freehand",
  a: "arrow",
  l: "line",
  s: "signature",
  r: "redact",
  q: "polygon",
};

export const isSupportedTool = (tool: Tool) => !UNSUPPORTED_TOOLS.has(tool);

type ToolKeyEvent = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "repeat" | "defaultPrevented"> & {
  target: EventTarget | null;
};

/**
 * The tool a key press chooses, or null when the press is not a tool letter for this moment:
 * already handled, a repeat, with Ctrl, Meta or Alt, aimed at (or with the focus in) an editable
 * element, with a dialog, menu or list box open, in text-edit mode, or for an unsupported tool.
 */
export function toolForKey(e: ToolKeyEvent, textEditMode: boolean, doc: Document = document): Tool | null {
  if (e.defaultPrevented || e.repeat || e.ctrlKey || e.metaKey || e.altKey) return null;
  const tool = TOOL_KEYS[e.key.toLowerCase()];
  if (!tool || !isSupportedTool(tool)) return null;
  if (isEditableTarget(e.target) || isEditableTarget(doc.activeElement)) return null;
  if (overlayOpen(doc) || textEditMode) return null;
  return tool;
}
