// Runs the client tool calls of one response, one after another: each call is checked, held to
// the request's mode, shown for approval where the rules ask for it, checked again and run under
// its own ToolRunGuard. Every call gives one result for the service and one entry for the chat;
// an abort (Stop, or the document changing under a tool) ends the whole run.
import type { ClientToolCall, ClientToolResult, ToolCallRecord } from "../service/types";
import {
  allowedInMode,
  capPanelResult,
  capToolResult,
  DECLINED,
  focusOnApprove,
  modeRefusal,
  needsApproval,
} from "./approval";
import { toolBody } from "./bodies";
import { confirmationFor, type Confirmation, type ConfirmFacts } from "./editing";
import { cancelled, ToolRunGuard, type DocumentWatch } from "./guard";
import type { ToolBody } from "./runtime";
import type { AssistantMode, ToolRisk } from "./types";
import { checkCall, type CallContext } from "./validate";

/** What the approval card of a waiting call shows. */
export interface ApprovalPrompt {
  id: string;
  name: string;
  label: string;
  risk: ToolRisk;
  /** Markdown. */
  summary: string;
  /** The approve button takes the focus; for critical tools the card itself does. */
  focusApprove: boolean;
}

/** What the runner needs of the panel and the application. */
export interface RunnerHost {
  /** The document on screen, for each execution's guard. */
  watch: DocumentWatch;
  /** The facts the argument checks need (the page count), read at each check. */
  callContext(): CallContext;
  /** The facts the confirmation texts need. */
  confirmFacts(): ConfirmFacts;
  /** The label of a tool in the chat. */
  label(name: string): string;
  /** A confirmation in the interface language. */
  confirmText(confirmation: Confirmation): string;
  /** The generic question for a tool without a confirmation text ("Run {tool}?"). */
  genericConfirm(label: string): string;
  /** Shows the approval card and resolves with the user's choice. */
  approve(prompt: ApprovalPrompt, signal: AbortSignal): Promise<boolean>;
  /** A chat entry, first as running (no result, error or duration), then finished. */
  report(entry: ToolCallRecord): void;
  /** The bodies by name; the program's own table by default. */
  body?(name: string): ToolBody | undefined;
}

export interface RunOptions {
  mode: AssistantMode;
  signal: AbortSignal;
  host: RunnerHost;
}

const isAbortLike = (e: unknown) =>
  typeof e === "object" && e !== null && (e as { name?: unknown }).name === "AbortError";

/** The text a failure gives the model: an error's message, or a native command's `message`. */
export function failureText(e: unknown): string {
  if (typeof e === "string" && e !== "") return e;
  if (typeof e === "object" && e !== null) {
    const message = (e as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return "The tool failed.";
}

/** A tool's return value as the text the service receives. */
export function resultText(value: unknown): string {
  if (typeof value === "string") return capPanelResult(value);
  if (value == null) return capPanelResult(value);
  return capPanelResult(capToolResult(JSON.stringify(value) ?? '{"ok":true}'));
}

/** Resolves as `work` does, or rejects with an abort once the signal fires. */
function untilAborted<T>(work: Promise<T>, signal: AbortSignal): Promise<T> {
  if (signal.aborted) return Promise.reject(cancelled());
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(cancelled());
    signal.addEventListener("abort", onAbort, { once: true });
    work.then(
      (v) => {
        signal.removeEventListener("abort", onAbort);
        resolve(v);
      },
      (e: unknown) => {
        signal.removeEventListener("abort", onAbort);
        reject(e);
      },
    );
  });
}

type Outcome = { result: string } | { error: string };

async function runOne(call: ClientToolCall, { mode, signal, host }: RunOptions): Promise<Outcome> {
  const first = checkCall(call.name, call.arguments, host.callContext());
  if (!first.ok) return { error: first.error.message };
  const { tool } = first;
  if (!allowedInMode(tool, mode)) return { error: modeRefusal(tool.name, mode) };

  if (needsApproval(tool, mode)) {
    const label = host.label(tool.name);
    let summary: string;
    try {
      const confirmation = confirmationFor(tool.name, first.args, host.confirmFacts());
      summary = confirmation ? host.confirmText(confirmation) : host.genericConfirm(label);
    } catch {
      summary = host.genericConfirm(label);
    }
    const prompt: ApprovalPrompt = {
      id: call.id,
      name: tool.name,
      label,
      risk: tool.risk,
      summary,
      focusApprove: focusOnApprove(tool),
    };
    const approved = await untilAborted(host.approve(prompt, signal), signal);
    if (signal.aborted) throw cancelled();
    if (!approved) return { error: DECLINED };
  }

  // The document may have changed while the card was open: the checks run again on it.
  const second = checkCall(call.name, call.arguments, host.callContext());
  if (!second.ok) return { error: second.error.message };
  const body = (host.body ?? toolBody)(tool.name);
  if (!body) return { error: `Unknown client tool: ${tool.name}` };

  const guard = new ToolRunGuard(signal, host.watch);
  try {
    guard.check();
    const value = await body(second.args, { signal, guard, mode });
    guard.check();
    return { result: resultText(value) };
  } catch (e) {
    if (signal.aborted || isAbortLike(e)) throw cancelled();
    return { error: failureText(e) };
  } finally {
    guard.dispose();
  }
}

/**
 * Runs the calls in order and returns their results, ids matching the calls. Throws an abort
 * error (name "AbortError") when the turn is stopped or a tool is interrupted; nothing after that
 * call runs.
 */
export async function runClientCalls(
  calls: readonly ClientToolCall[],
  options: RunOptions,
): Promise<ClientToolResult[]> {
  const results: ClientToolResult[] = [];
  for (const call of calls) {
    if (options.signal.aborted) throw cancelled();
    const started = Date.now();
    options.host.report({ id: call.id, name: call.name, arguments: call.arguments ?? "" });
    const outcome = await runOne(call, options);
    const durationMs = Math.max(0, Math.round(Date.now() - started));
    options.host.report({ id: call.id, name: call.name, arguments: call.arguments ?? "", ...outcome, durationMs });
    results.push({ id: call.id, name: call.name, ...outcome, durationMs });
  }
  return results;
}

/** A tool's name as a label: "_" and "-" as spaces, the first letter capitalised. */
export const readableToolName = (name: string) => {
  const spaced = name.replace(/[_-]/g, " ");
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
};

/** The label of a tool: the translation of "ai.tool_" + name when there is one, else its readable name. */
export function toolLabel(name: string, translated: (key: string) => string | undefined): string {
  return translated(`ai.tool_${name}`) ?? readableToolName(name);
}
