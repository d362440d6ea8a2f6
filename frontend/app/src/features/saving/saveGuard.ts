// One save at a time per document path. A save the user asks for waits for the one that runs
// and then runs; a timed save finds the path busy and does not start at all.

export interface SaveGuard {
  /** Runs `work` once every earlier save of `path` has ended; its result or failure passes on. */
  run<T>(path: string, work: () => Promise<T>): Promise<T>;
  /** Runs `work` only when no save of `path` runs or waits; otherwise resolves with null at once. */
  runIfIdle<T>(path: string, work: () => Promise<T>): Promise<T | null>;
  busy(path: string): boolean;
}

export function createSaveGuard(): SaveGuard {
  // The last save of each path, running or waiting; removed when it ends with no successor.
  const tails = new Map<string, Promise<unknown>>();

  function run<T>(path: string, work: () => Promise<T>): Promise<T> {
    const before = tails.get(path) ?? Promise.resolve();
    const mine = before.then(
      () => work(),
      () => work(),
    );
    const settled = mine.then(
      () => undefined,
      () => undefined,
    );
    tails.set(path, settled);
    void settled.then(() => {
      if (tails.get(path) === settled) tails.delete(path);
    });
    return mine;
  }

  return {
    run,
    runIfIdle(path, work) {
      if (tails.has(path)) return Promise.resolve(null);
      return run(path, work);
    },
    busy: (path) => tails.has(path),
  };
}

/** The page's one guard, shared by Save, Save As and the timed auto-save. */
export const saveGuard = createSaveGuard();
