// The rounds of client tools inside one turn: while a response asks for client tools with a
// continuation, the calls run and their results go back in a continuation request. The 13th
// response that still asks ends the turn with an error.
import type { ToolCallRecord } from "../conversations/types";
import type { ClientToolCall, ClientToolDeclaration, ClientToolResult } from "../service/types";
import { overRoundLimit } from "../tools/approval";
import { clientToolDeclarations } from "../tools/declarations";
import type { ConfirmFacts } from "../tools/editing";
import type { DocumentWatch } from "../tools/guard";
import type { ToolBody } from "../tools/runtime";
import type { CallContext } from "../tools/validate";
import type { ChatReply, ChatRequest } from "./service";

/** What the panel needs of its host to run client tools on the document on screen. */
export interface PanelToolHost {
  watch: DocumentWatch;
  callContext(): CallContext;
  confirmFacts(): ConfirmFacts;
  /** The bodies by name; the program's own table when absent. */
  body?(name: string): ToolBody | undefined;
}

/** The declarations as the service receives them: `requiresApproval` only where it is true. */
export const wireDeclarations = (): ClientToolDeclaration[] =>
  clientToolDeclarations().map(({ requiresApproval, ...rest }) => ({
    ...rest,
    ...(requiresApproval ? { requiresApproval: true as const } : {}),
  }));

export interface RoundsOptions {
  /** The turn's first request. */
  request: ChatRequest;
  /** Sends one request and resolves with its response. */
  send(request: ChatRequest): Promise<ChatReply>;
  /** Runs the calls of one response. */
  runCalls(calls: ClientToolCall[]): Promise<ClientToolResult[]>;
  /** The error of a turn that chained too many rounds. */
  limitError(): Error;
}

export interface RoundsOutcome {
  /** The final response. */
  reply: ChatReply;
  /** The replies of the intermediate responses, each followed by two line feeds. */
  kept: string;
  /** The server-side tool records of the intermediate responses. */
  toolCalls: ToolCallRecord[];
}

/** Whether a response ends a round of client tools rather than the turn. */
export const asksForTools = (
  reply: ChatReply,
): reply is ChatReply & { pendingClientCalls: ClientToolCall[]; continuation: string } =>
  Array.isArray(reply.pendingClientCalls) &&
  reply.pendingClientCalls.length > 0 &&
  typeof reply.continuation === "string" &&
  reply.continuation !== "";

export async function runToolRounds({ request, send, runCalls, limitError }: RoundsOptions): Promise<RoundsOutcome> {
  // Continuations repeat the request without its attachments.
  const base = { ...request };
  delete base.attachments;
  let next = request;
  let asked = 0;
  let kept = "";
  const toolCalls: ToolCallRecord[] = [];
  for (;;) {
    const reply = await send(next);
    if (!asksForTools(reply)) return { reply, kept, toolCalls };
    asked += 1;
    if (overRoundLimit(asked)) throw limitError();
    if (reply.toolCalls?.length) toolCalls.push(...reply.toolCalls);
    if (reply.reply && reply.reply.trim() !== "") kept += `${reply.reply}\n\n`;
    const results = await runCalls(reply.pendingClientCalls);
    next = { ...base, continuation: reply.continuation, clientToolResults: results };
  }
}

/** Puts a tool entry into a list: in place of the entry with its id, else at the end. */
export function putToolEntry(list: ToolCallRecord[], entry: ToolCallRecord): void {
  const at = list.findIndex((t) => t.id === entry.id);
  if (at >= 0) list[at] = { ...entry };
  else list.push({ ...entry });
}
