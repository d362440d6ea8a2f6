// The pieces that protect unsaved work without the annotation store: the auto-save records and
// their pruning, the clean-exit marker, and the one-save-per-path guard.
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  autosaveKey,
  autosavedPaths,
  clearAutosavesOf,
  loadAnnotationAutosave,
  parseAutosaveKey,
  pruneMissingAutosaves,
  writeAnnotationAutosave,
  type Presence,
} from "./autosaveRecords";
import { previousExitWasClean, startCleanExitMarker } from "./cleanExit";
import { createSaveGuard } from "./saveGuard";

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("auto-save records", () => {
  it.each([
    ["quiva-autosave:/home/me/a.pdf:3", { path: "/home/me/a.pdf", version: 3 }],
    ["quiva-autosave:/mnt/c:/odd:name.pdf:12", { path: "/mnt/c:/odd:name.pdf", version: 12 }],
    ["quiva-autosave:/home/me/a.pdf:", null],
    ["quiva-autosave:/home/me/a.pdf:x1", null],
    ["quiva-autosave::4", null],
    ["quiva-app-state", null],
  ])("the key %j names %j", (key, expected) => {
    expect(parseAutosaveKey(key)).toEqual(expected);
  });

  it("round-trips a record and refuses damaged ones", () => {
    const ann = { id: "ann_1_1", type: "highlight", pageIndex: 0 };
    expect(writeAnnotationAutosave("/d/a.pdf", 2, { [ann.id]: ann }, 1234)).toBe(true);
    expect(loadAnnotationAutosave("/d/a.pdf", 2)).toEqual({
      timestamp: 1234,
      fileVersion: 2,
      annotations: [[ann.id, ann]],
    });
    expect(loadAnnotationAutosave("/d/a.pdf", 1)).toBeNull();
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem(autosaveKey("/d/b.pdf", 1), "{not json");
    localStorage.setItem(autosaveKey("/d/c.pdf", 1), JSON.stringify({ timestamp: 1, annotations: "no" }));
    expect(loadAnnotationAutosave("/d/b.pdf", 1)).toBeNull();
    expect(loadAnnotationAutosave("/d/c.pdf", 1)).toBeNull();
  });

  it("a full storage makes the write report failure instead of throwing", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(writeAnnotationAutosave("/d/a.pdf", 1, {})).toBe(false);
    expect(error).toHaveBeenCalledWith("Auto-save failed:", expect.anything());
  });

  it("clearing a path removes every version of it and only of it", () => {
    for (const [path, v] of [
      ["/d/a.pdf", 1],
      ["/d/a.pdf", 7],
      ["/d/a.pdf.bak", 1],
      ["/d/b.pdf", 1],
    ] as const)
      writeAnnotationAutosave(path, v, {});
    clearAutosavesOf("/d/a.pdf");
    expect(autosavedPaths().sort()).toEqual(["/d/a.pdf.bak", "/d/b.pdf"]);
  });

  it("pruning removes the records of files that are gone, and keeps them when the answer is uncertain", async () => {
    localStorage.setItem("quiva-app-state", "{}");
    const answers: Record<string, Presence | "throws"> = {
      "/d/kept.pdf": "present",
      "/d/gone.pdf": "gone",
      "/d/unreadable.pdf": "unknown",
      "/d/failing.pdf": "throws",
    };
    for (const path of Object.keys(answers)) {
      writeAnnotationAutosave(path, 1, {});
      writeAnnotationAutosave(path, 2, {});
    }
    const asked: string[] = [];
    const pruned = await pruneMissingAutosaves(async (path) => {
      asked.push(path);
      const answer = answers[path]!;
      if (answer === "throws") throw new Error("bridge gone");
      return answer;
    });
    expect(pruned).toEqual(["/d/gone.pdf"]);
    expect(asked.sort()).toEqual(Object.keys(answers).sort()); // each path once, not once per version
    expect(autosavedPaths().sort()).toEqual(["/d/failing.pdf", "/d/kept.pdf", "/d/unreadable.pdf"]);
    expect(localStorage.getItem(autosaveKey("/d/kept.pdf", 2))).not.toBeNull();
    expect(localStorage.getItem("quiva-app-state")).toBe("{}");
  });
});

describe("clean-exit marker", () => {
  let stop: (() => void) | null = null;
  afterEach(() => {
    stop?.();
    stop = null;
  });

  it.each([
    ["true", true],
    ["false", false],
    [null, false],
    ["TRUE", false],
  ])("a stored %j means a clean previous exit: %j", (stored, clean) => {
    expect(previousExitWasClean(stored)).toBe(clean);
  });

  it.each([
    ["pagehide", false, "true"],
    ["beforeunload", false, "true"],
    ["pagehide", true, "false"],
    ["beforeunload", true, "false"],
  ])("on %s with unsaved annotations %j the marker is %j", (event, unsaved, marker) => {
    localStorage.setItem("quiva-last-exit-clean", "true");
    stop = startCleanExitMarker(() => unsaved);
    expect(localStorage.getItem("quiva-last-exit-clean")).toBe("false");
    window.dispatchEvent(new Event(event));
    expect(localStorage.getItem("quiva-last-exit-clean")).toBe(marker);
  });

  it("is decided at the moment of the exit: work saved before closing counts as clean", () => {
    let unsaved = true;
    stop = startCleanExitMarker(() => unsaved);
    window.dispatchEvent(new Event("beforeunload"));
    expect(localStorage.getItem("quiva-last-exit-clean")).toBe("false");
    unsaved = false;
    stop();
    stop = null;
    expect(localStorage.getItem("quiva-last-exit-clean")).toBe("true");
  });
});

describe("save guard", () => {
  it("runs saves of one path one after the other, and of different paths side by side", async () => {
    const guard = createSaveGuard();
    const first = deferred();
    const log: string[] = [];
    const a1 = guard.run("/a.pdf", async () => {
      log.push("a1 start");
      await first.promise;
      log.push("a1 end");
    });
    const a2 = guard.run("/a.pdf", async () => {
      log.push("a2 start");
    });
    const b = guard.run("/b.pdf", async () => {
      log.push("b start");
    });
    await b;
    expect(log).toEqual(["a1 start", "b start"]);
    expect(guard.busy("/a.pdf")).toBe(true);
    first.resolve();
    await Promise.all([a1, a2]);
    expect(log).toEqual(["a1 start", "b start", "a1 end", "a2 start"]);
    await flush();
    expect(guard.busy("/a.pdf")).toBe(false);
  });

  it("a timed save does not start while a save of that path runs or waits", async () => {
    const guard = createSaveGuard();
    const running = deferred();
    const timed = vi.fn(async () => "timed");
    const manual = guard.run("/a.pdf", () => running.promise);
    expect(await guard.runIfIdle("/a.pdf", timed)).toBeNull();
    const waiting = guard.run("/a.pdf", async () => {});
    running.resolve();
    await manual;
    expect(await guard.runIfIdle("/a.pdf", timed)).toBeNull(); // the waiting one still holds the path
    await waiting;
    await flush();
    expect(timed).not.toHaveBeenCalled();
    expect(await guard.runIfIdle("/a.pdf", timed)).toBe("timed");
    expect(await guard.runIfIdle("/b.pdf", timed)).toBe("timed");
  });

  it("a failed save passes its failure on and frees the path", async () => {
    const guard = createSaveGuard();
    await expect(guard.run("/a.pdf", () => Promise.reject(new Error("disk full")))).rejects.toThrow("disk full");
    await expect(guard.run("/a.pdf", async () => 1)).resolves.toBe(1);
    await flush();
    expect(guard.busy("/a.pdf")).toBe(false);
  });
});
