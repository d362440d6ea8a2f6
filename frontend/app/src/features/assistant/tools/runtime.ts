// What a client tool's body receives and returns. The runner validates the call, asks for
// approval where needed, builds a `ToolContext` and runs the tool's body; bodies live in
// readingTools.ts (reading and marking the document) and editingTools.ts (the working copy).
import type { ToolRunGuard } from "./guard";
import type { AssistantMode, ToolArguments } from "./types";

export interface ToolContext {
  /** The turn's abort signal. */
  signal: AbortSignal;
  /** Watches the document on screen; wrap every awaited step in `guard.step`. */
  guard: ToolRunGuard;
  /** The request's mode. */
  mode: AssistantMode;
}

/**
 * Runs one tool with arguments that passed their checks. Returns the result object (the runner
 * turns it into the result text) or a string; throws a `ToolError` or a command's error to fail.
 */
export type ToolBody = (args: ToolArguments, ctx: ToolContext) => Promise<unknown>;

export type ToolBodies = Readonly<Record<string, ToolBody>>;
