// Runs regular expressions the model supplied in a worker with a time budget: an expression that
// backtracks for too long ends the worker instead of freezing the window.
import type { RegexReply, RegexRequest } from "./regexMatch";

/** How long the model's expressions may run over the whole document. */
export const REGEX_BUDGET_MS = 2000;

export interface WorkerLike {
  onmessage: ((event: MessageEvent<RegexReply>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  postMessage(message: RegexRequest): void;
  terminate(): void;
}

const startWorker = (): WorkerLike =>
  new Worker(new URL("./regexWorker.ts", import.meta.url), { type: "module" }) as unknown as WorkerLike;

export class RegexTimeoutError extends Error {
  constructor(budgetMs: number) {
    super(`The regular expressions took longer than ${budgetMs / 1000} s and were stopped. Use simpler patterns.`);
    this.name = "RegexTimeoutError";
  }
}

export function runRegexes(
  request: RegexRequest,
  {
    budgetMs = REGEX_BUDGET_MS,
    signal,
    createWorker = startWorker,
  }: {
    budgetMs?: number;
    signal?: AbortSignal;
    createWorker?: () => WorkerLike;
  } = {},
): Promise<RegexReply> {
  if (request.patterns.length === 0) return Promise.resolve({ matches: request.texts.map(() => []) });
  return new Promise((resolve, reject) => {
    const worker = createWorker();
    const finish = (settle: () => void) => {
      clearTimeout(timer);
      signal?.removeEventListener("abort", onAbort);
      worker.terminate();
      settle();
    };
    const onAbort = () => {
      const e = new Error("Operation cancelled");
      e.name = "AbortError";
      finish(() => reject(e));
    };
    const timer = setTimeout(() => finish(() => reject(new RegexTimeoutError(budgetMs))), budgetMs);
    worker.onmessage = (event) => finish(() => resolve(event.data));
    worker.onerror = (event) => finish(() => reject(new Error(event.message || "The pattern worker failed.")));
    if (signal?.aborted) return onAbort();
    signal?.addEventListener("abort", onAbort);
    worker.postMessage(request);
  });
}
