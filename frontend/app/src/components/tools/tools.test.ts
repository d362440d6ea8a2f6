import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../bridge/fakeBridge";
import { formatFileSize } from "./fileSize";
import { CommandTimeoutError, invokeWithDeadline, invokeWithSlowNotice } from "./invoke";
import { besideSource, defaultOutputName, fileStem, pageImagePath } from "./outputNames";
import { parseLenientPageRanges, parseStrictPageRanges } from "./pageRanges";

describe("strict page ranges (10 pages)", () => {
  it.each([
    ["1-3, 5", [0, 1, 2, 4]],
    ["2, 2, 1-2", [0, 1]],
    ["5abc", [4]],
    [" 3 - 4 ,, 1", [0, 2, 3]],
    ["10", [9]],
    ["3-1", null],
    ["0", null],
    ["11", null],
    ["1-11", null],
    ["abc", null],
    ["-3", null],
    ["", null],
    [" , ", null],
    ["2, x", null],
  ])("%j gives %j", (text, pages) => {
    expect(parseStrictPageRanges(text, 10)).toEqual(pages);
  });
});

describe("lenient page ranges (10 pages)", () => {
  it.each([
    ["8-20", [7, 8, 9]],
    ["20-30", []],
    ["abc", []],
    ["0-2", [0, 1]],
    ["3, 1, 3, 0, 11", [0, 2]],
    ["5-3", []],
    [" 2 -4", [1, 2, 3]],
    ["7x, 9-", [6]],
    ["", []],
  ])("%j gives %j", (text, pages) => {
    expect(parseLenientPageRanges(text, 10)).toEqual(pages);
  });
});

describe("output names", () => {
  it.each([
    ["/home/me/Report.PDF", "Report"],
    ["C:\\docs\\a.b.pdf", "a.b"],
    ["/x/notes.pdf.bak", "notes.pdf.bak"],
    ["plain", "plain"],
  ])("the stem of %j is %j", (path, stem) => {
    expect(fileStem(path)).toBe(stem);
  });

  it.each([
    ["/d/report.pdf", "/d/r_firmato.pdf"],
    ["/report.pdf", "/r_firmato.pdf"],
    ["report.pdf", "r_firmato.pdf"],
    ["/home/me/a b/x.pdf", "/home/me/a b/r_firmato.pdf"],
  ])("a name beside %j is %j", (source, expected) => {
    expect(besideSource(source, "r_firmato.pdf")).toBe(expected);
  });

  it("fills the stem into the default names", () => {
    expect(defaultOutputName("tools_dialog.compress.save_default", "/d/report.pdf")).toBe("report_compresso.pdf");
    expect(defaultOutputName("tools_dialog.password.save_default", "/d/report.pdf")).toBe("report_protetto.pdf");
    expect(defaultOutputName("tools_dialog.extract.save_default", "/d/report.pdf")).toBe("report_estratto.pdf");
  });

  it.each([
    ["/out", 6, "/out/report_p007.png"],
    ["/out/", 0, "/out/report_p001.png"],
    ["/out", 1233, "/out/report_p1234.png"],
  ])("page images are joined with a slash: %j page %i", (folder, index, path) => {
    expect(pageImagePath(folder, "/d/report.pdf", index)).toBe(path);
  });
});

describe("formatFileSize", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1024000, "1000.0 KB"],
    [2048000, "1.95 MB"],
    [3145728, "3.00 MB"],
    [-5, "0 B"],
    [Number.NaN, "0 B"],
  ])("%s bytes read %j", (size, text) => {
    expect(formatFileSize(size)).toBe(text);
  });
});

describe("slow notice and deadline", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const pending = () => {
    let settle!: { resolve: (v: unknown) => void; reject: (e: unknown) => void };
    const promise = new Promise((resolve, reject) => (settle = { resolve, reject }));
    return { promise, settle };
  };

  it("calls the slow callback once after the delay and returns the result unchanged", async () => {
    const call = pending();
    installFakeBridge({ compress_pdf: () => call.promise });
    const onSlow = vi.fn();
    const result = invokeWithSlowNotice<number>("compress_pdf", {}, 120_000, onSlow);
    await vi.advanceTimersByTimeAsync(119_999);
    expect(onSlow).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(onSlow).toHaveBeenCalledTimes(1);
    call.settle.resolve(42);
    await expect(result).resolves.toBe(42);
    await vi.advanceTimersByTimeAsync(500_000);
    expect(onSlow).toHaveBeenCalledTimes(1);
  });

  it("a command that settles first never calls the slow callback, and its error passes unchanged", async () => {
    const failure = { kind: "pdf", code: "pdf", message: "no" };
    installFakeBridge({
      compress_pdf: () => Promise.reject(failure),
    });
    const onSlow = vi.fn();
    await expect(invokeWithSlowNotice("compress_pdf", {}, 1000, onSlow)).rejects.toBe(failure);
    await vi.advanceTimersByTimeAsync(5000);
    expect(onSlow).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("rejects with CommandTimeoutError when the deadline passes first, and drops the late result", async () => {
    const call = pending();
    installFakeBridge({ merge_pdfs: () => call.promise });
    const result = invokeWithDeadline("merge_pdfs", {}, 120_000);
    const caught = result.catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(120_000);
    const error = await caught;
    expect(error).toBeInstanceOf(CommandTimeoutError);
    expect(error).toMatchObject({ cmd: "merge_pdfs", timeoutMs: 120_000 });
    expect((error as Error).message).toContain("merge_pdfs");
    expect((error as Error).message).toContain("120000");
    call.settle.resolve("late");
  });

  it("the default deadline is 30 s and a settled command clears its timer", async () => {
    installFakeBridge({ open_pdf: () => ({ page_count: 1, file_size: 1 }) });
    await expect(invokeWithDeadline("open_pdf", {})).resolves.toEqual({ page_count: 1, file_size: 1 });
    expect(vi.getTimerCount()).toBe(0);
    const call = pending();
    installFakeBridge({ open_pdf: () => call.promise });
    const late = invokeWithDeadline("open_pdf", {}).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(29_999);
    call.settle.resolve("in time");
    await expect(late).resolves.toBe("in time");
  });
});
