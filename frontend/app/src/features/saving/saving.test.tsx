// Save, Save As, the annotation auto-save and the restore offer against the page's stores and a
// fake bridge whose flatten_annotations the tests hold open to act while a save runs.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../../bridge/fakeBridge";
import { useAppStore } from "../../state/appStore";
import { resetStoreWithTabs } from "../../test/testStore";
import { useAnnotationStore } from "../annotations/annotationStore";
import type { Annotation } from "../annotations/model";
import { hasUnsavedAnnotations } from "./annotationAccess";
import { writePreference } from "../../state/preferences";
import {
  ANNOTATION_AUTOSAVE_DELAY_MS,
  startAnnotationAutosave,
  startTimedAutosave,
  timedAutosavePeriod,
} from "./autosave";
import { autosavedPaths, autosaveKey, loadAnnotationAutosave, writeAnnotationAutosave } from "./autosaveRecords";
import { AutosaveRestoreDialog, autosaveOfferFor } from "./AutosaveRestoreDialog";
import { saveFile, saveFileAs } from "./saving";
import { filePresence } from "./pruneAutosaves";
import { dismissSavingNotice, savingNotice } from "./savingNotice";

const A = "/d/a.pdf";
const B = "/d/b.pdf";

function deferred() {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<null>((res, rej) => {
    resolve = () => res(null);
    reject = rej;
  });
  return { promise, resolve, reject };
}

let serial = 0;
function mark(type: Annotation["type"] = "highlight", extra: Partial<Annotation> = {}): Annotation {
  serial++;
  const box = { x: 0.1 * (serial % 5), y: 0.1, width: 0.2, height: 0.05 };
  return {
    id: `ann_${serial}`,
    type,
    pageIndex: 0,
    ...box,
    color: "#FFEB3B",
    opacity: 0.35,
    createdAt: 1,
    ...(type === "highlight" ? { rects: [box] } : {}),
    ...extra,
  };
}

const annotations = () => useAnnotationStore.getState();
const ids = () => Object.keys(annotations().annotations).sort();
const sentTypes = (call: Record<string, unknown>) =>
  (call.annotations as { type: string; x: number }[]).map((a) => `${a.type}@${a.x.toFixed(1)}`);

let bridge: FakeBridge;
let flattenGate: ReturnType<typeof deferred> | null;

beforeEach(async () => {
  useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
  bridge = await resetStoreWithTabs([A]);
  flattenGate = null;
  bridge.handle("flatten_annotations", () => (flattenGate ? flattenGate.promise : null));
  bridge.handle("copy_file", (args) => args.outputPath);
  dismissSavingNotice();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("Save", () => {
  it("bakes what was sent and keeps what was drawn or changed while the save ran", async () => {
    const kept = mark();
    const changed = mark();
    annotations().addAnnotation(kept);
    annotations().addAnnotation(changed);
    writeAnnotationAutosave(A, 1, annotations().annotations);
    writeAnnotationAutosave(A, 0, {});
    writeAnnotationAutosave(B, 1, {});
    flattenGate = deferred();
    const saving = saveFile();
    await vi.waitFor(() => expect(bridge.callsOf("flatten_annotations")).toHaveLength(1));
    const drawnMeanwhile = mark("rectangle");
    annotations().addAnnotation(drawnMeanwhile);
    annotations().updateAnnotation(changed.id, { color: "#FF0000" });
    flattenGate.resolve();
    await saving;

    const [call] = bridge.callsOf("flatten_annotations");
    expect(call).toEqual({ path: A, annotations: expect.any(Array) });
    expect(call).not.toHaveProperty("outputPath");
    expect(sentTypes(call!)).toHaveLength(2);
    expect(ids()).toEqual([changed.id, drawnMeanwhile.id].sort());
    expect(annotations().annotations[changed.id]!.color).toBe("#FF0000");
    expect(annotations().isDirty).toBe(true);
    expect(annotations().canUndo()).toBe(false);
    expect(useAppStore.getState().fileVersion).toBe(2);
    expect(bridge.callsOf("open_pdf")).toHaveLength(2);
    expect(autosavedPaths()).toEqual([B]);
  });

  it("with nothing left pending the document is clean and its records are gone", async () => {
    annotations().addAnnotation(mark());
    writeAnnotationAutosave(A, 1, annotations().annotations);
    await saveFile();
    expect(ids()).toEqual([]);
    expect(annotations().isDirty).toBe(false);
    expect(autosavedPaths()).toEqual([]);
    expect(hasUnsavedAnnotations(useAnnotationStore)).toBe(false);
  });

  it("a timed save does not start while a save of that path runs; a manual one waits and sends only the rest", async () => {
    annotations().addAnnotation(mark());
    flattenGate = deferred();
    const first = saveFile();
    await vi.waitFor(() => expect(bridge.callsOf("flatten_annotations")).toHaveLength(1));
    annotations().addAnnotation(mark("rectangle"));
    await saveFile(undefined, { timed: true });
    expect(bridge.callsOf("flatten_annotations")).toHaveLength(1);
    const second = saveFile();
    await Promise.resolve();
    expect(bridge.callsOf("flatten_annotations")).toHaveLength(1);
    const gate = flattenGate;
    flattenGate = null;
    gate.resolve();
    await Promise.all([first, second]);
    const calls = bridge.callsOf("flatten_annotations");
    expect(calls).toHaveLength(2);
    expect(sentTypes(calls[1]!).map((s) => s.split("@")[0])).toEqual(["rectangle"]);
    expect(ids()).toEqual([]);
    expect(useAppStore.getState().fileVersion).toBe(3);
  });

  it("a timed save of another path is not held back by this one", async () => {
    await useAppStore.getState().openFileFromPath(B);
    annotations().addAnnotation(mark());
    flattenGate = deferred();
    const running = saveFile(); // B
    await vi.waitFor(() => expect(bridge.callsOf("flatten_annotations")).toHaveLength(1));
    useAppStore.getState().setActiveTab(0);
    annotations().addAnnotation(mark());
    const gate = flattenGate;
    flattenGate = null;
    await saveFile(undefined, { timed: true }); // A
    expect(bridge.callsOf("flatten_annotations").map((c) => c.path)).toEqual([B, A]);
    gate.resolve();
    await running;
  });

  it("backs up to <file>.bak first when asked; a failed backup is said and the save goes on", async () => {
    localStorage.setItem("quiva-auto-backup", "true");
    annotations().addAnnotation(mark());
    await saveFile();
    expect(bridge.calls.map((c) => c.cmd).filter((c) => c !== "open_pdf")).toEqual([
      "copy_file",
      "flatten_annotations",
    ]);
    expect(bridge.callsOf("copy_file")).toEqual([{ path: A, outputPath: `${A}.bak` }]);

    vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.handle("copy_file", () => Promise.reject({ kind: "io", code: "io", message: "disco pieno" }));
    annotations().addAnnotation(mark());
    await saveFile();
    expect(useAppStore.getState().error).toMatch(/^Backup non riuscito: .*copia di sicurezza\.$/);
    expect(bridge.callsOf("flatten_annotations")).toHaveLength(2);
  });

  it("without annotations and without backup nothing is written or said", async () => {
    await saveFile();
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["open_pdf"]);
    expect(useAppStore.getState().error).toBeNull();
    expect(useAppStore.getState().fileVersion).toBe(1);
  });

  it("a refused flatten keeps the annotations and the version, and says why", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const note = mark("sticky-note", { text: "x".repeat(130) });
    annotations().addAnnotation(note);
    bridge.handle("flatten_annotations", () =>
      Promise.reject({
        kind: "pdf",
        code: "pdf",
        message: "La nota supera i 120 caratteri salvabili; abbreviala prima di salvare",
      }),
    );
    await saveFile();
    expect(ids()).toEqual([note.id]);
    expect(useAppStore.getState().fileVersion).toBe(1);
    expect(useAppStore.getState().error).toMatch(/^Non è stato possibile salvare il documento: /);
  });

  it.each([
    ["a redaction among the saved annotations", ["redact", "highlight"], true],
    ["no redaction", ["highlight"], false],
  ])("with %s, whether the save says that what lay under the box was removed", async (_, types, said) => {
    for (const type of types) annotations().addAnnotation(mark(type as Annotation["type"]));
    await saveFile();
    if (said) expect(savingNotice()).toMatch(/sono stati rimossi dal file, non solo coperti/);
    else expect(savingNotice()).toBeNull();
  });
});

describe("Save As", () => {
  it("writes the baked copy under a name with .pdf and opens it; the source keeps its annotations", async () => {
    const source = mark();
    annotations().addAnnotation(source);
    writeAnnotationAutosave(A, 1, annotations().annotations);
    bridge.handle("plugin:dialog|save", () => "/d/copia");
    await saveFileAs();
    const [call] = bridge.callsOf("flatten_annotations");
    expect(call).toMatchObject({ path: A, outputPath: "/d/copia.pdf" });
    expect(useAppStore.getState().currentFile).toBe("/d/copia.pdf");
    expect(Object.keys(useAnnotationStore.getState().byFile[A] ?? {})).toEqual([source.id]);
    expect(loadAnnotationAutosave(A, 1)).not.toBeNull();
  });

  it("of a document without annotations is a plain copy", async () => {
    bridge.handle("plugin:dialog|save", () => "/d/Copia.PDF");
    await saveFileAs();
    expect(bridge.callsOf("copy_file")).toEqual([{ path: A, outputPath: "/d/Copia.PDF" }]);
    expect(bridge.callsOf("flatten_annotations")).toEqual([]);
  });

  it("adds the copy's tab without taking the current one when the user switched tabs meanwhile", async () => {
    await useAppStore.getState().openFileFromPath(B);
    let answer!: (path: string) => void;
    bridge.handle("plugin:dialog|save", () => new Promise((r) => (answer = r)));
    const saving = saveFileAs();
    await vi.waitFor(() => expect(answer).toBeDefined());
    useAppStore.getState().setActiveTab(0);
    answer("/d/copia.pdf");
    await saving;
    const state = useAppStore.getState();
    expect(state.currentFile).toBe(A);
    expect(state.openTabs.map((t) => t.path)).toEqual([A, B, "/d/copia.pdf"]);
  });

  it("cancelled, it writes nothing", async () => {
    annotations().addAnnotation(mark());
    bridge.handle("plugin:dialog|save", () => null);
    await saveFileAs();
    expect(bridge.callsOf("flatten_annotations")).toEqual([]);
    expect(bridge.callsOf("copy_file")).toEqual([]);
  });
});

describe("annotation auto-save", () => {
  it("a burst of changes writes one record 1.5 s after the last, for the current version", async () => {
    vi.useFakeTimers();
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    const stop = startAnnotationAutosave();
    for (let i = 0; i < 10; i++) {
      annotations().addAnnotation(mark());
      vi.advanceTimersByTime(100);
    }
    const writes = () => setItem.mock.calls.filter(([key]) => key.startsWith("quiva-autosave:"));
    vi.advanceTimersByTime(ANNOTATION_AUTOSAVE_DELAY_MS - 101);
    expect(writes()).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(writes().map(([key]) => key)).toEqual([autosaveKey(A, 1)]);
    expect(loadAnnotationAutosave(A, 1)!.annotations).toHaveLength(10);
    vi.advanceTimersByTime(10_000);
    expect(writes()).toHaveLength(1);
    stop();
  });

  it('writes nothing while "quiva-auto-save-annotations" is "false"', () => {
    vi.useFakeTimers();
    localStorage.setItem("quiva-auto-save-annotations", "false");
    const stop = startAnnotationAutosave();
    annotations().addAnnotation(mark());
    vi.advanceTimersByTime(5000);
    expect(autosavedPaths()).toEqual([]);
    stop();
  });

  it("the timed save follows a changed interval at once and refreshes the .bak even when nothing changed", async () => {
    vi.useFakeTimers();
    localStorage.setItem("quiva-auto-backup", "true");
    writePreference("quiva-auto-save", true);
    const stop = startTimedAutosave();
    const minute = 60_000;
    await vi.advanceTimersByTimeAsync(4 * minute);
    expect(bridge.callsOf("copy_file")).toHaveLength(0);
    writePreference("quiva-auto-save-interval", 1); // as the settings view writes it
    await vi.advanceTimersByTimeAsync(minute);
    expect(bridge.callsOf("copy_file")).toEqual([{ path: A, outputPath: `${A}.bak` }]);
    expect(bridge.callsOf("flatten_annotations")).toHaveLength(0);
    annotations().addAnnotation(mark());
    await vi.advanceTimersByTimeAsync(minute);
    expect(bridge.callsOf("copy_file")).toHaveLength(2);
    expect(bridge.callsOf("flatten_annotations")).toHaveLength(1);
    writePreference("quiva-auto-save", false);
    await vi.advanceTimersByTimeAsync(10 * minute);
    expect(bridge.callsOf("copy_file")).toHaveLength(2);
    stop();
  });

  it.each([
    [null, "5", null],
    ["true", null, 300_000],
    ["true", "1", 60_000],
    ["true", "0", null],
    ["true", "abc", 300_000],
    ["false", "1", null],
  ])("quiva-auto-save %j and interval %j give the period %j ms", (on, minutes, period) => {
    if (on !== null) localStorage.setItem("quiva-auto-save", on);
    if (minutes !== null) localStorage.setItem("quiva-auto-save-interval", minutes);
    expect(timedAutosavePeriod()).toBe(period);
  });
});

describe("pruning at start", () => {
  it.each([
    ["a file that opens", () => ({ page_count: 1, file_size: 1 }), "present"],
    ["a missing file", () => Promise.reject({ kind: "file_not_found", code: "file_not_found", message: A }), "gone"],
    [
      "a missing folder",
      () => Promise.reject({ kind: "pdf", code: "pdf", message: "Directory di destinazione non esiste" }),
      "gone",
    ],
    ["a refused path", () => Promise.reject({ kind: "pdf", code: "pdf", message: "Accesso negato" }), "unknown"],
  ])("%s counts as %j", async (_, answer, presence) => {
    bridge.handle("open_pdf", answer);
    expect(await filePresence(A)).toBe(presence);
  });
});

describe("restore offer", () => {
  const STARTED = 10_000;

  it.each([
    ["after an unclean exit, a record of an earlier run is offered", true, STARTED - 1, "offered", true],
    ["after an unclean exit, a record of this run is left alone", true, STARTED, "none", true],
    ["after a clean exit, a record of an earlier run is dropped", false, STARTED - 1, "none", false],
    ["after a clean exit, a record of this run stays", false, STARTED + 5, "none", true],
  ])("%s", (_, recover, written, offer, stays) => {
    writeAnnotationAutosave(A, 1, { a: mark() }, written);
    const record = autosaveOfferFor(A, 1, recover, STARTED);
    expect(record ? "offered" : "none").toBe(offer);
    expect(loadAnnotationAutosave(A, 1) !== null).toBe(stays);
  });

  it("Restore brings the annotations back with their ids and stacking; the record goes", async () => {
    const first = mark("highlight", { zIndex: 7 });
    const second = mark("rectangle", { zIndex: 3 });
    writeAnnotationAutosave(A, 1, { [first.id]: first, [second.id]: second }, 1);
    render(<AutosaveRestoreDialog path={A} version={1} recover />);
    await act(async () => {
      fireEvent.click(await screen.findByRole("button", { name: "Ripristina" }));
    });
    expect(annotations().annotations[first.id]).toEqual(first);
    expect(annotations().annotations[second.id]!.zIndex).toBe(3);
    expect(annotations().isDirty).toBe(true);
    expect(loadAnnotationAutosave(A, 1)).toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("Restore does nothing once the document has moved to another version", async () => {
    writeAnnotationAutosave(A, 1, { a: mark() }, 1);
    render(<AutosaveRestoreDialog path={A} version={1} recover />);
    const button = await screen.findByRole("button", { name: "Ripristina" });
    act(() => useAppStore.getState().bumpFileVersion());
    fireEvent.click(button);
    expect(ids()).toEqual([]);
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("unsaved annotations of a document that is not current still count for the exit marker", async () => {
    annotations().addAnnotation(mark());
    await useAppStore.getState().openFileFromPath(B);
    expect(ids()).toEqual([]);
    expect(hasUnsavedAnnotations(useAnnotationStore)).toBe(true);
  });
});
