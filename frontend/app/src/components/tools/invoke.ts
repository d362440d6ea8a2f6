// Two ways of calling a long native command from a dialog: with a notice once it runs long, and
// against a deadline. Neither cancels the native side.
import { invoke } from "../../bridge/bridge";
import type { CommandName } from "../../bridge/commands";

/** The rejection of `invokeWithDeadline` when the deadline passes first. */
export class CommandTimeoutError extends Error {
  readonly cmd: string;
  readonly timeoutMs: number;
  constructor(cmd: string, timeoutMs: number) {
    super(`Command ${cmd} timed out after ${timeoutMs} ms`);
    this.name = "CommandTimeoutError";
    this.cmd = cmd;
    this.timeoutMs = timeoutMs;
  }
}

/**
 * Invokes the command; `onSlow` is called once if it has not settled after `delayMs`. The result
 * or error is the command's own.
 */
export function invokeWithSlowNotice<T>(
  cmd: CommandName,
  args: object,
  delayMs: number,
  onSlow: () => void,
): Promise<T> {
  const timer = setTimeout(onSlow, delayMs);
  return invoke<T>(cmd, args as Record<string, unknown>).finally(() => clearTimeout(timer));
}

/**
 * Races the command against `timeoutMs`: rejects with `CommandTimeoutError` when the timer wins;
 * the command's late result is dropped.
 */
export function invokeWithDeadline<T>(cmd: CommandName, args: object, timeoutMs = 30000): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const deadline = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new CommandTimeoutError(cmd, timeoutMs)), timeoutMs);
  });
  return Promise.race([invoke<T>(cmd, args as Record<string, unknown>), deadline]).finally(() => clearTimeout(timer));
}
