import {
  allowedInMode,
  capPanelResult,
  capToolResult,
  focusOnApprove,
  MAX_TOOL_ROUNDS,
  needsApproval,
  overRoundLimit,
} from "./approval";
import { findTool } from "./declarations";
import type { AssistantMode } from "./types";

const MODES: AssistantMode[] = ["info", "plan", "agent", "bypass"];

test("which tools run and which ask, per mode", () => {
  // Per tool: runs in info, plan, agent, bypass; asks in agent, bypass.
  const table: [string, string, string][] = [
    ["get_page_text", "-+++", "--"],
    ["summarize_document", "-+++", "+-"],
    ["highlight", "--++", "--"],
    ["go_to_page", "--++", "--"],
    ["propose_signature_fields", "-+++", "--"],
    ["delete_pages", "--++", "++"],
    ["save_document", "--++", "++"],
  ];
  for (const [name, runs, asks] of table) {
    const tool = findTool(name)!;
    expect(MODES.map((m) => (allowedInMode(tool, m) ? "+" : "-")).join(""), name).toBe(runs);
    expect((["agent", "bypass"] as const).map((m) => (needsApproval(tool, m) ? "+" : "-")).join(""), name).toBe(asks);
  }
});

test("only non-critical calls put the focus on Approve", () => {
  expect(focusOnApprove(findTool("summarize_document")!)).toBe(true);
  for (const name of ["apply_redactions", "delete_pages", "save_document"]) {
    expect(focusOnApprove(findTool(name)!), name).toBe(false);
  }
});

test("twelve rounds of client tools run; the thirteenth response that asks for more fails", () => {
  expect(MAX_TOOL_ROUNDS).toBe(12);
  expect([1, 12, 13, 14].map(overRoundLimit)).toEqual([false, false, true, true]);
});

test("long results are cut with a note of how much is left", () => {
  expect(capToolResult("a".repeat(6000))).toBe("a".repeat(6000));
  expect(capToolResult("a".repeat(6010))).toBe(
    `${"a".repeat(6000)}\n…[risultato troncato: altri 10 caratteri. Chiedi una porzione più piccola.]`,
  );
  expect(capPanelResult("b".repeat(8003))).toBe(`${"b".repeat(8000)}\n…[truncated, 3 more chars]`);
  expect(capPanelResult({ page: 2 })).toBe('{"page":2}');
  expect(capPanelResult(undefined)).toBe('{"ok":true}');
  expect(capPanelResult(null)).toBe('{"ok":true}');
  expect(capPanelResult(3)).toBe("3");
});
