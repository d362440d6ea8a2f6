// Applying the redaction boxes against the page's stores and a fake bridge: what is sent to
// apply_redactions, what is left of the document's annotations, which file opens, and the
// one-time notice.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../../bridge/fakeBridge";
import type { RedactionReport } from "../../bridge/commands";
import { useAppStore } from "../../state/appStore";
import { resetStoreWithTabs } from "../../test/testStore";
import { useAnnotationStore } from "../annotations/annotationStore";
import { createAnnotation, DEFAULT_TOOL_PREFERENCES, type Annotation } from "../annotations/model";
import { applyDocumentRedactions, toRedactionAreas } from "./applyRedactions";

const A = "/d/Contratto.PDF";
const OUT = "/d/out/Contratto_oscurato.pdf";
const NOTICE_KEY = "quiva-redact-image-notice-shown";

const REPORT: RedactionReport = {
  pages: 1,
  text_operations: 2,
  images_redacted: 0,
  images_replaced: 0,
  inline_images_removed: 0,
  forms_redacted: 0,
  annotations_removed: 0,
  log: ["pagina 1: testo rimosso da 2 operazioni"],
};

function record(type: Annotation["type"], pageIndex: number, x: number, extra: Partial<Annotation> = {}): Annotation {
  return createAnnotation(
    type,
    { pageIndex, box: { x, y: 0.2, width: 0.25, height: 0.04 } },
    DEFAULT_TOOL_PREFERENCES,
    extra,
  );
}

const annotations = () => useAnnotationStore.getState();
const types = () => Object.values(annotations().annotations).map((a) => a.type);

describe("toRedactionAreas", () => {
  it("sends only the redaction boxes, in store order, with their page, box, colour and label or null", () => {
    const list = [
      record("redact", 2, 0.5, { label: "RISERVATO", color: "#112233" }),
      record("highlight", 0, 0.1),
      record("redact", 0, 0.3),
      record("redact", 1, 0.7, { label: "" }),
      record("rectangle", 1, 0.1),
    ];
    // The stacking order does not reorder the areas.
    list[2]!.zIndex = -5;
    expect(toRedactionAreas(list)).toEqual([
      { page: 2, x: 0.5, y: 0.2, width: 0.25, height: 0.04, color: "#112233", label: "RISERVATO" },
      { page: 0, x: 0.3, y: 0.2, width: 0.25, height: 0.04, color: "#000000", label: null },
      { page: 1, x: 0.7, y: 0.2, width: 0.25, height: 0.04, color: "#000000", label: null },
    ]);
    expect(toRedactionAreas(Object.fromEntries(list.map((a) => [a.id, a])))).toHaveLength(3);
  });
});

describe("applyDocumentRedactions", () => {
  let bridge: FakeBridge;

  beforeEach(async () => {
    useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
    bridge = await resetStoreWithTabs([A]);
    bridge.handle("plugin:dialog|save", () => OUT);
    bridge.handle("apply_redactions", () => REPORT);
  });

  it("writes the redacted copy, drops only the applied boxes and opens the copy in a new tab", async () => {
    const kept = record("highlight", 0, 0.1);
    const boxes = [record("redact", 0, 0.3), record("redact", 1, 0.6, { label: "X" })];
    for (const a of [boxes[0]!, kept, boxes[1]!]) annotations().addAnnotation(a);

    const outcome = await applyDocumentRedactions();

    expect(outcome).toMatchObject({ kind: "applied", outputPath: OUT, notice: true });
    const [dialog] = bridge.callsOf("plugin:dialog|save");
    expect(dialog).toEqual({
      options: {
        title: "Salva PDF con redazioni",
        defaultPath: "/d/Contratto_oscurato.pdf",
        filters: [{ name: "PDF", extensions: ["pdf"] }],
      },
    });
    expect(bridge.callsOf("apply_redactions")).toEqual([
      { path: A, outputPath: OUT, redactions: toRedactionAreas(boxes) },
    ]);
    const app = useAppStore.getState();
    expect(app.openTabs.map((t) => t.path)).toEqual([A, OUT]);
    expect(app.currentFile).toBe(OUT);
    // The source keeps everything but the applied boxes; the copy starts with none.
    expect(Object.keys(annotations().byFile[A] ?? {})).toEqual([kept.id]);
    expect(types()).toEqual([]);
  });

  it("shows the notice on the first application only", async () => {
    annotations().addAnnotation(record("redact", 0, 0.3));
    expect((await applyDocumentRedactions()).kind === "applied" && localStorage.getItem(NOTICE_KEY)).toBe("1");

    useAppStore.setState({ currentFile: A });
    annotations().addAnnotation(record("redact", 0, 0.5));
    expect(await applyDocumentRedactions()).toMatchObject({ kind: "applied", notice: false });
  });

  it("adds .pdf to a name picked without it", async () => {
    bridge.handle("plugin:dialog|save", () => "/d/out/copia");
    annotations().addAnnotation(record("redact", 0, 0.3));
    await applyDocumentRedactions();
    expect(bridge.callsOf("apply_redactions")[0]).toMatchObject({ outputPath: "/d/out/copia.pdf" });
    expect(useAppStore.getState().currentFile).toBe("/d/out/copia.pdf");
  });

  it("does nothing without redaction boxes, and stops when the dialog is cancelled", async () => {
    annotations().addAnnotation(record("highlight", 0, 0.1));
    expect(await applyDocumentRedactions()).toEqual({ kind: "nothing" });
    expect(bridge.callsOf("plugin:dialog|save")).toEqual([]);

    annotations().addAnnotation(record("redact", 0, 0.3));
    bridge.handle("plugin:dialog|save", () => null);
    expect(await applyDocumentRedactions()).toEqual({ kind: "cancelled" });
    expect(bridge.callsOf("apply_redactions")).toEqual([]);
    expect(types()).toEqual(["highlight", "redact"]);
    expect(localStorage.getItem(NOTICE_KEY)).toBeNull();
  });

  it("on failure says why, keeps every box and opens nothing", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.handle("apply_redactions", () => {
      throw { kind: "io", code: "io", message: "disco pieno" };
    });
    annotations().addAnnotation(record("redact", 0, 0.3));
    const outcome = await applyDocumentRedactions();
    expect(outcome.kind).toBe("failed");
    expect(outcome.kind === "failed" && outcome.message).toMatch(/^Errore applicazione redazioni: \S/);
    expect(types()).toEqual(["redact"]);
    expect(useAppStore.getState().openTabs.map((t) => t.path)).toEqual([A]);
    expect(localStorage.getItem(NOTICE_KEY)).toBeNull();
  });

  it("a box drawn while the command runs stays pending on the source", async () => {
    const applied = record("redact", 0, 0.3);
    annotations().addAnnotation(applied);
    let release!: () => void;
    bridge.handle("apply_redactions", () => new Promise((resolve) => (release = () => resolve(REPORT))));
    const running = applyDocumentRedactions();
    await vi.waitFor(() => expect(bridge.callsOf("apply_redactions")).toHaveLength(1));
    const later = record("redact", 0, 0.6);
    annotations().addAnnotation(later);
    release();
    await running;
    expect(Object.keys(annotations().byFile[A] ?? {})).toEqual([later.id]);
  });

  it("redacting onto the open file itself rewrites it, reads it again and leaves nothing to undo", async () => {
    bridge.handle("plugin:dialog|save", () => A);
    annotations().addAnnotation(record("redact", 0, 0.3));
    await applyDocumentRedactions();
    expect(bridge.callsOf("apply_redactions")[0]).toMatchObject({ path: A, outputPath: A });
    expect(useAppStore.getState().openTabs.map((t) => [t.path, t.fileVersion])).toEqual([[A, 2]]);
    expect(types()).toEqual([]);
    expect(annotations().canUndo()).toBe(false);
  });
});
