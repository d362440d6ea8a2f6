import { isCancellation, ToolRunGuard, type DocumentWatch, type ShownDocument } from "./guard";

function fakeStore(initial: ShownDocument) {
  let shown = initial;
  const listeners = new Set<() => void>();
  const set = (next: ShownDocument) => {
    shown = next;
    listeners.forEach((l) => l());
  };
  const watch: DocumentWatch & { listeners: Set<() => void> } = {
    listeners,
    current: () => shown,
    subscribe: (l) => (listeners.add(l), () => listeners.delete(l)),
    open: async (path) => {
      // A viewer first clears the document, then shows the new one (and may reload it once).
      set({ path: initial.path, version: shown.version + 1 });
      await Promise.resolve();
      set({ path, version: 1 });
      set({ path, version: 2 });
    },
  };
  return { watch, set };
}

const stops = (f: () => void) => {
  try {
    f();
    return false;
  } catch (e) {
    return isCancellation(e) && (e as Error).message === "Operation cancelled";
  }
};

test("the guard stops the tool when the document on screen changes or the turn is stopped", () => {
  const cases: [string, ShownDocument | "abort" | null][] = [
    ["nothing happens", null],
    ["another file opens", { path: "/b.pdf", version: 0 }],
    ["the file is reloaded", { path: "/a.pdf", version: 1 }],
    ["the document is closed", { path: null, version: 0 }],
    ["the turn is stopped", "abort"],
  ];
  for (const [name, change] of cases) {
    const { watch, set } = fakeStore({ path: "/a.pdf", version: 0 });
    const turn = new AbortController();
    const guard = new ToolRunGuard(turn.signal, watch);
    if (change === "abort") turn.abort();
    else if (change) set(change);
    expect(
      stops(() => guard.check()),
      name,
    ).toBe(change !== null);
  }
});

test("the guard's own open adopts the new file; a later change still stops it", async () => {
  const { watch, set } = fakeStore({ path: "/a.pdf", version: 0 });
  const guard = new ToolRunGuard(new AbortController().signal, watch);
  await guard.open("/tmp/copy.pdf");
  expect(stops(() => guard.check())).toBe(false);
  set({ path: "/tmp/copy.pdf", version: 3 });
  expect(stops(() => guard.check())).toBe(true);
  guard.dispose();
  expect(watch.listeners.size).toBe(0);
});

test("a step is checked before and after it", async () => {
  const { watch, set } = fakeStore({ path: "/a.pdf", version: 0 });
  const guard = new ToolRunGuard(new AbortController().signal, watch);
  await expect(guard.step(async () => 1)).resolves.toBe(1);
  const ran = vi.fn();
  await expect(guard.step(async () => set({ path: "/b.pdf", version: 0 }))).rejects.toThrow("Operation cancelled");
  await expect(guard.step(async () => ran())).rejects.toThrow("Operation cancelled");
  expect(ran).not.toHaveBeenCalled();
});
