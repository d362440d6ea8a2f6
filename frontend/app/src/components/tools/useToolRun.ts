// The outcome state every tool dialog keeps: busy, the error text, the result, the still-running
// note after a soft deadline, a hard deadline, and the latest native progress payload when the
// command reports progress through an event.
import { useCallback, useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { listenDesktopEvent } from "../../bridge/bridge";
import { describeError } from "../../state/describeError";
import { CommandTimeoutError } from "./invoke";

/** The native events through which long commands report progress. */
export type ProgressEvent = "ocr-progress" | "compare-progress" | "batch-progress";

export interface ToolRunOptions {
  /** After this long without an outcome, `slow` turns true (the still-running note). */
  slowMs?: number;
  /** After this long the run fails with `CommandTimeoutError`; the native side is not cancelled. */
  deadline?: { cmd: string; ms: number };
  /** Listened to while the dialog is mounted; each payload becomes `progress`. */
  progressEvent?: ProgressEvent;
}

export interface ToolRun<R, P> {
  busy: boolean;
  slow: boolean;
  error: string | null;
  result: R | null;
  progress: P | null;
  /**
   * Runs the command: clears the error (and the result unless `keepResult`), is busy until it
   * settles, then holds its result or its error text (and no result). One run at a time; a second start while
   * busy does nothing. Resolves with the result, or null on failure.
   */
  start: (task: () => Promise<R>, options?: { keepResult?: boolean }) => Promise<R | null>;
  /** Shows the error text of a failure outside a run (a save dialog that failed to open). */
  fail: (error: unknown) => void;
  setError: (text: string | null) => void;
  setResult: (result: R | null) => void;
  /** Error, result and progress cleared (the close rule of most dialogs). */
  reset: () => void;
}

function withDeadline<R>(work: Promise<R>, deadline: { cmd: string; ms: number }): Promise<R> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new CommandTimeoutError(deadline.cmd, deadline.ms)), deadline.ms);
  });
  return Promise.race([work, late]).finally(() => clearTimeout(timer));
}

export function useToolRun<R, P = unknown>(options: ToolRunOptions = {}): ToolRun<R, P> {
  const { slowMs, progressEvent } = options;
  const deadlineCmd = options.deadline?.cmd;
  const deadlineMs = options.deadline?.ms;
  const [busy, setBusy] = useState(false);
  const [slow, setSlow] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<R | null>(null);
  const [progress, setProgress] = useState<P | null>(null);
  const running = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (!progressEvent) return;
    return listenDesktopEvent<P>(progressEvent, (payload) => {
      // Drawn at once: payloads that arrive close together would otherwise be batched into
      // one render and the count would skip its steps.
      if (running.current) flushSync(() => setProgress(payload));
    });
  }, [progressEvent]);

  const start = useCallback(
    async (task: () => Promise<R>, runOptions: { keepResult?: boolean } = {}): Promise<R | null> => {
      if (running.current) return null;
      running.current = true;
      setError(null);
      if (!runOptions.keepResult) setResult(null);
      setProgress(null);
      setSlow(false);
      setBusy(true);
      const timer = slowMs === undefined ? undefined : setTimeout(() => mounted.current && setSlow(true), slowMs);
      try {
        const value = await (deadlineCmd !== undefined && deadlineMs !== undefined
          ? withDeadline(task(), { cmd: deadlineCmd, ms: deadlineMs })
          : task());
        if (mounted.current) setResult(value);
        return value;
      } catch (e) {
        if (mounted.current) {
          setResult(null);
          setError(describeError(e));
        }
        return null;
      } finally {
        clearTimeout(timer);
        running.current = false;
        if (mounted.current) {
          setBusy(false);
          setSlow(false);
        }
      }
    },
    [slowMs, deadlineCmd, deadlineMs],
  );

  const fail = useCallback((e: unknown) => setError(describeError(e)), []);
  const reset = useCallback(() => {
    setError(null);
    setResult(null);
    setProgress(null);
  }, []);

  return { busy, slow, error, result, progress, start, fail, setError, setResult, reset };
}
