// What the marking tools put on the annotation layer of the document on screen: where a text
// sits on a page (as page fractions), and the annotation records of highlights, notes, proposed
// redaction boxes and signature placeholders, each with an "ai_" id.
import * as native from "../../../bridge/commands";
import type { Annotation } from "../../annotations/model";
import { useAnnotationStore } from "../../annotations/annotationStore";
import { boundingBox, isToolAnnotation, nextAnnotationId, toPageFractions, type PageRect } from "./results";

/** Runs one awaited step of a tool (ToolRunGuard.step). */
export type Step = <T>(work: () => Promise<T>) => Promise<T>;

/**
 * The rectangles of `query` on a 0-based page of `path` as fractions of the page from its top
 * left; the page size is asked for only when there are matches.
 */
export async function matchRects(step: Step, path: string, pageIndex: number, query: string): Promise<PageRect[]> {
  const rects = await step(() => native.getSearchRects({ path, pageIndex, query, mode: "contains" }));
  if (rects.length === 0) return [];
  const size = await step(() => native.getPageDimensions({ path, pageIndex }));
  return toPageFractions(rects, size);
}

type Placed = Omit<Annotation, "id" | "createdAt">;

/**
 * Adds records to the document on screen with tools' ids, as one undo step (a call that marks
 * hundreds of hits must not push the user's own changes out of the history).
 */
export function addToolAnnotations(records: readonly Placed[], nowMs: number = Date.now()): void {
  if (records.length === 0) return;
  const store = useAnnotationStore.getState();
  store.beginInteraction();
  try {
    for (const record of records) {
      store.addAnnotation({ ...record, id: nextAnnotationId(nowMs), createdAt: nowMs });
    }
  } finally {
    store.endInteraction();
  }
}

/** One highlight over the rectangles of a page (none for no rectangles). */
export function highlightRecord(pageIndex: number, rects: readonly PageRect[], color: string): Placed | undefined {
  const box = boundingBox(rects);
  if (!box) return undefined;
  return { type: "highlight", pageIndex, ...box, rects: rects.map((r) => ({ ...r })), color, opacity: 0.35 };
}

export const NOTE_SIZE = 0.03;

/** A closed sticky note; `x` and `y` are already on the page. */
export const noteRecord = (pageIndex: number, x: number, y: number, text: string): Placed => ({
  type: "sticky-note",
  pageIndex,
  x,
  y,
  width: NOTE_SIZE,
  height: NOTE_SIZE,
  color: "#fbbf24",
  opacity: 1,
  text,
  isOpen: false,
});

/** A black box the assistant proposes over a hit; it stays a preview until the user confirms. */
export const redactionRecord = (pageIndex: number, rect: PageRect, entity: string): Placed => ({
  type: "redact",
  pageIndex,
  ...rect,
  color: "#000000",
  opacity: 1,
  label: entity,
  preview: true,
});

/** The rectangle that stands for a signature field to be placed. */
export const signatureFieldRecord = (pageIndex: number, box: PageRect): Placed => ({
  type: "rectangle",
  pageIndex,
  ...box,
  color: "#3b82f6",
  opacity: 1,
  strokeWidth: 1.5,
});

/** Deletes every annotation a tool added to the document on screen, as one undo step; returns how many. */
export function clearToolAnnotations(): number {
  const store = useAnnotationStore.getState();
  const ids = Object.keys(store.annotations).filter(isToolAnnotation);
  if (ids.length === 0) return 0;
  store.beginInteraction();
  try {
    for (const id of ids) store.deleteAnnotation(id);
  } finally {
    store.endInteraction();
  }
  return ids.length;
}
