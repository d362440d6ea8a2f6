// When the search bar asks the native side, and which replies count. Every change of the bar's
// inputs cancels what is under way (a new generation, no pending timer, no jump) and clears the
// hits; unless the search would be idle, it runs 300 ms later with the inputs of that moment. A
// reply counts only while its generation is the latest and the inputs are still the ones it was
// asked for. Enter during the wait searches at once and then goes to the first hit's page.
import type { SearchHit } from "../../bridge/commands";

export const SEARCH_DELAY_MS = 300;

export type SearchStatus = "idle" | "pending" | "complete" | "error";

/** What the bar searches with, read from the store when needed. */
export interface SearchInputs {
  open: boolean;
  path: string | null;
  query: string;
  mode: string;
}

export interface SearchEnv {
  read(): SearchInputs;
  search(path: string, query: string, mode: string): Promise<SearchHit[]>;
  setResults(hits: SearchHit[]): void;
  goToPage(page: number): void;
}

/** Fewer than two characters once trimmed (a character being a code point). */
export function tooShort(query: string): boolean {
  return [...query.trim()].length < 2;
}

export function idle(inputs: SearchInputs, composing: boolean): boolean {
  return !inputs.open || inputs.path === null || composing || tooShort(inputs.query);
}

const identityOf = (i: SearchInputs) => JSON.stringify([i.path, i.query, i.mode]);

export class SearchScheduler {
  private generation = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private jump = false;
  private composing = false;
  private completed: { identity: string; status: "complete" | "error" } | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly env: SearchEnv) {}

  /** Called after every change of the status; returns the unsubscriber. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private notify(): void {
    for (const listener of this.listeners) listener();
  }

  get isComposing(): boolean {
    return this.composing;
  }

  status(): SearchStatus {
    const inputs = this.env.read();
    if (idle(inputs, this.composing)) return "idle";
    if (this.completed && this.completed.identity === identityOf(inputs)) return this.completed.status;
    return "pending";
  }

  /** Drops what is under way: replies still to come no longer count, no timer, no jump. */
  cancel(): void {
    this.generation++;
    this.jump = false;
    this.clearTimer();
  }

  /** After a change of the inputs: cancel, clear the hits, and search after the pause unless idle. */
  schedule(): void {
    this.cancel();
    this.completed = null;
    this.env.setResults([]);
    if (this.status() !== "idle") {
      this.timer = setTimeout(() => {
        this.timer = null;
        void this.run();
      }, SEARCH_DELAY_MS);
    }
    this.notify();
  }

  setComposing(composing: boolean): void {
    this.composing = composing;
  }

  /** Enter while the search is pending: jump to the first hit, searching now if still waiting. */
  enterWhilePending(): boolean {
    if (this.status() !== "pending" || this.env.read().path === null) return false;
    this.jump = true;
    if (this.timer !== null) {
      this.clearTimer();
      void this.run();
    }
    return true;
  }

  /** Ends for good: nothing in flight counts any more. */
  dispose(): void {
    this.cancel();
    this.listeners.clear();
  }

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private async run(): Promise<void> {
    const generation = ++this.generation;
    const inputs = this.env.read();
    if (inputs.path === null) return;
    const identity = identityOf(inputs);
    const counts = () => {
      const now = this.env.read();
      return generation === this.generation && now.open && identityOf(now) === identity;
    };
    let hits: SearchHit[];
    try {
      hits = await this.env.search(inputs.path, inputs.query, inputs.mode);
    } catch {
      if (!counts()) return;
      this.env.setResults([]);
      this.completed = { identity, status: "error" };
      this.jump = false;
      this.notify();
      return;
    }
    if (!counts()) return;
    this.env.setResults(hits);
    this.completed = { identity, status: "complete" };
    const first = hits[0];
    if (this.jump && first) this.env.goToPage(first.page_index);
    this.jump = false;
    this.notify();
  }
}

/** The hit after (delta 1) or before (delta -1) the selected one, going round at the ends. */
export function stepIndex(index: number, count: number, delta: 1 | -1): number {
  if (count <= 0) return 0;
  return (((index + delta) % count) + count) % count;
}
