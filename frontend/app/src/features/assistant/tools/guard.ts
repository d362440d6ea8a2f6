// ToolRunGuard: one per tool execution. It stops the tool at its next step when the turn is
// stopped or when the document on screen changes under it (another file opened, the file
// reloaded), except while the guard itself opens a file.

/** The document on screen, as the guard watches it. */
export interface ShownDocument {
  path: string | null;
  version: number;
}

/** What the guard needs of the front-end store. */
export interface DocumentWatch {
  current(): ShownDocument;
  /** Calls the listener after every change of the store; returns the unsubscribe function. */
  subscribe(listener: () => void): () => void;
  /** Opens a file in the viewer; resolves once the store shows it. */
  open(path: string): Promise<void>;
}

/** The error a guarded step throws once the run must stop: the panel treats it as an abort. */
export const cancelled = () => {
  const e = new Error("Operation cancelled");
  e.name = "AbortError";
  return e;
};

export const isCancellation = (e: unknown) => e instanceof Error && e.name === "AbortError";

export class ToolRunGuard {
  private path: string | null;
  private version: number;
  private invalid = false;
  private transitioningTo: string | null = null;
  private readonly unsubscribe: () => void;

  constructor(
    private readonly signal: AbortSignal,
    private readonly watch: DocumentWatch,
  ) {
    ({ path: this.path, version: this.version } = watch.current());
    this.unsubscribe = watch.subscribe(() => this.onChange());
  }

  private onChange() {
    if (this.invalid) return;
    const now = this.watch.current();
    if (this.transitioningTo !== null) {
      if (now.path === this.path || now.path === this.transitioningTo) return;
    } else if (now.path === this.path && now.version === this.version) {
      return;
    }
    this.invalid = true;
  }

  /** Throws "Operation cancelled" when the turn was stopped or the document changed. */
  check(): void {
    if (this.signal.aborted || this.invalid) throw cancelled();
  }

  /** Runs one awaited step, checking before and after it. */
  async step<T>(work: () => Promise<T>): Promise<T> {
    this.check();
    const value = await work();
    this.check();
    return value;
  }

  /** Opens a file in the viewer as part of the tool's own work, then adopts it. */
  async open(path: string): Promise<void> {
    this.check();
    this.transitioningTo = path;
    try {
      await this.watch.open(path);
      if (!this.invalid) ({ path: this.path, version: this.version } = this.watch.current());
    } finally {
      this.transitioningTo = null;
    }
    this.check();
  }

  /** Stops watching the store; call when the tool has finished. */
  dispose(): void {
    this.unsubscribe();
  }
}
