// Which calls may run in a mode, which must ask the user first, and how many tool rounds one user
// message may take.
import type { AssistantMode, ToolDefinition } from "./types";

/**
 * Whether a mode lets a tool run at all. The service enforces the mode too; the client holds to
 * it as well, so a reply that asks for a tool the mode forbids changes nothing: "info" runs no
 * tools, "plan" only tools that read.
 */
export function allowedInMode(tool: Pick<ToolDefinition, "kind">, mode: AssistantMode): boolean {
  if (mode === "info") return false;
  if (mode === "plan") return tool.kind === "read";
  return true;
}

/** The error the model receives for a call its mode forbids. */
export const modeRefusal = (name: string, mode: AssistantMode) =>
  mode === "info"
    ? `Tools are not available in info mode: ${name} was not run.`
    : `Plan mode is read-only: ${name} changes the document and was not run.`;

/** A critical tool always asks; one that requires approval asks unless the mode is "bypass". */
export const needsApproval = (tool: Pick<ToolDefinition, "risk" | "requiresApproval">, mode: AssistantMode) =>
  tool.risk === "critical" || (mode !== "bypass" && tool.requiresApproval);

/** Critical calls put the focus on the approval card itself, not on its approve button. */
export const focusOnApprove = (tool: Pick<ToolDefinition, "risk">) => tool.risk !== "critical";

/** The text the model receives when the user declines a call. */
export const DECLINED = "The user declined this action. Do not retry it; ask how to proceed instead.";

/** At most this many rounds of client tools run for one user message. */
export const MAX_TOOL_ROUNDS = 12;

/**
 * Whether the `responseNumber`-th response of a turn (1-based) that still asks for client tools
 * must fail the turn with "client_tool_limit" instead of running them.
 */
export const overRoundLimit = (responseNumber: number) => responseNumber > MAX_TOOL_ROUNDS;

const RESULT_CAP = 6000;
const PANEL_CAP = 8000;

/** A tool's result text as the model reads it: cut at 6000 characters with a note of what is left. */
export function capToolResult(text: string): string {
  if (text.length <= RESULT_CAP) return text;
  const cut = text.length - RESULT_CAP;
  return `${text.slice(0, RESULT_CAP)}\n…[risultato troncato: altri ${cut} caratteri. Chiedi una porzione più piccola.]`;
}

/** Any result as the panel sends it: cut again at 8000 characters. */
export function capPanelResult(value: unknown): string {
  const none = '{"ok":true}';
  const text = typeof value === "string" ? value : value == null ? none : (JSON.stringify(value) ?? none);
  if (text.length <= PANEL_CAP) return text;
  return `${text.slice(0, PANEL_CAP)}\n…[truncated, ${text.length - PANEL_CAP} more chars]`;
}
