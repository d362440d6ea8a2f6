import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../bridge/fakeBridge";
import { useToolRun } from "./useToolRun";

/** A command the test settles by hand. */
function pending<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

afterEach(() => vi.useRealTimers());

describe("useToolRun", () => {
  it("is busy until the command settles, then holds its result; a failure holds its text and no result", async () => {
    const { result } = renderHook(() => useToolRun<string>());
    const first = pending<string>();
    let run!: Promise<string | null>;
    act(() => void (run = result.current.start(() => first.promise)));
    expect(result.current.busy).toBe(true);
    // One run at a time.
    let second: string | null = "not run";
    await act(async () => void (second = await result.current.start(async () => "again")));
    expect(second).toBeNull();
    await act(async () => {
      first.resolve("/out/a.pdf");
      await run;
    });
    expect([result.current.busy, result.current.result, result.current.error]).toEqual([false, "/out/a.pdf", null]);
    await act(async () => {
      await result.current.start(() => Promise.reject({ kind: "pdf", code: "pdf", message: "x" }));
    });
    expect([result.current.busy, result.current.result, result.current.error]).toEqual([
      false,
      null,
      "Non è stato possibile elaborare il PDF.",
    ]);
  });

  it("shows the still-running note after the soft deadline, and fails at the hard one", async () => {
    vi.useFakeTimers();
    const slow = renderHook(() => useToolRun<number>({ slowMs: 1000 }));
    const command = pending<number>();
    let run!: Promise<number | null>;
    act(() => void (run = slow.result.current.start(() => command.promise)));
    act(() => vi.advanceTimersByTime(999));
    expect(slow.result.current.slow).toBe(false);
    act(() => vi.advanceTimersByTime(1));
    expect(slow.result.current.slow).toBe(true);
    await act(async () => {
      command.resolve(7);
      await run;
    });
    expect([slow.result.current.slow, slow.result.current.result]).toEqual([false, 7]);

    const hard = renderHook(() => useToolRun<number>({ deadline: { cmd: "compare_pdfs", ms: 5000 } }));
    let late!: Promise<number | null>;
    act(() => void (late = hard.result.current.start(() => new Promise<number>(() => {}))));
    await act(async () => {
      vi.advanceTimersByTime(5000);
      await late;
    });
    expect(hard.result.current.busy).toBe(false);
    expect(hard.result.current.error).toContain("compare_pdfs");
  });

  it("takes the progress event's payloads only while a run is going", async () => {
    const bridge = installFakeBridge();
    const { result } = renderHook(() =>
      useToolRun<true, { current: number; total: number }>({ progressEvent: "ocr-progress" }),
    );
    // Let the subscription settle.
    await act(async () => {});
    act(() => bridge.emit("ocr-progress", { current: 9, total: 9 }));
    expect(result.current.progress).toBeNull();
    const command = pending<true>();
    let run!: Promise<true | null>;
    act(() => void (run = result.current.start(() => command.promise)));
    act(() => bridge.emit("ocr-progress", { current: 1, total: 3 }));
    expect(result.current.progress).toEqual({ current: 1, total: 3 });
    await act(async () => {
      command.resolve(true);
      await run;
    });
    expect(result.current.busy).toBe(false);
  });
});
