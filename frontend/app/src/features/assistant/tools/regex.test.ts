import { handleRegexRequest, type RegexReply, type RegexRequest } from "./regexMatch";
import { RegexTimeoutError, runRegexes, type WorkerLike } from "./regexRunner";

test("values are the first group or the whole match, trimmed, with empty matches dropped", () => {
  const reply = handleRegexRequest({
    patterns: ["n\\. (\\d+)", " ?\\w+ ", "x*", "(?:ab)+", "(a)|(b)", "(unclosed", "(?<year>\\d{4})"],
    texts: ["n. 12 e n. 7 ab abab 2024", ""],
  });
  expect(reply.matches[0]).toEqual([
    ["12", "7"],
    ["12", "e", "7", "ab", "abab"],
    [],
    ["ab", "abab"],
    // A match whose group took no part ("b") gives no value.
    ["a", "a", "a"],
    null,
    ["2024"],
  ]);
  expect(reply.matches[1]).toEqual([[], [], [], [], [], null, []]);
});

test("the worker answers each message with the matches", async () => {
  const posted: unknown[] = [];
  vi.spyOn(self, "postMessage").mockImplementation((m: unknown) => void posted.push(m));
  await import("./regexWorker");
  self.onmessage!(new MessageEvent("message", { data: { patterns: ["\\d+"], texts: ["a1b22"] } }));
  expect(posted).toEqual([{ matches: [[["1", "22"]]] }]);
});

class FakeWorker implements WorkerLike {
  onmessage: ((event: MessageEvent<RegexReply>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  terminated = false;
  received: RegexRequest[] = [];
  constructor(private readonly answer: boolean) {}
  postMessage(message: RegexRequest) {
    this.received.push(message);
    if (this.answer)
      queueMicrotask(() => this.onmessage?.(new MessageEvent("message", { data: handleRegexRequest(message) })));
  }
  terminate() {
    this.terminated = true;
  }
}

test("the runner resolves with the worker's reply and ends the worker", async () => {
  const worker = new FakeWorker(true);
  const reply = await runRegexes({ patterns: ["b+"], texts: ["abbb"] }, { createWorker: () => worker });
  expect(reply.matches).toEqual([[["bbb"]]]);
  expect(worker.terminated).toBe(true);
});

test("a worker that runs past its budget is ended and the call fails", async () => {
  vi.useFakeTimers();
  try {
    const worker = new FakeWorker(false);
    const run = runRegexes(
      { patterns: ["(a+)+$"], texts: ["a".repeat(40) + "!"] },
      { budgetMs: 500, createWorker: () => worker },
    );
    const outcome = expect(run).rejects.toBeInstanceOf(RegexTimeoutError);
    await vi.advanceTimersByTimeAsync(499);
    expect(worker.terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await outcome;
    expect(worker.terminated).toBe(true);
  } finally {
    vi.useRealTimers();
  }
});

test("stopping the turn ends the worker; no patterns start no worker", async () => {
  const turn = new AbortController();
  const worker = new FakeWorker(false);
  const run = runRegexes({ patterns: ["x"], texts: ["x"] }, { signal: turn.signal, createWorker: () => worker });
  turn.abort();
  await expect(run).rejects.toThrow("Operation cancelled");
  expect(worker.terminated).toBe(true);

  const create = vi.fn();
  await expect(runRegexes({ patterns: [], texts: ["a", "b"] }, { createWorker: create })).resolves.toEqual({
    matches: [[], []],
  });
  expect(create).not.toHaveBeenCalled();
});
