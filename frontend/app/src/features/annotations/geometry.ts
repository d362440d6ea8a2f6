// The arithmetic of the layer's gestures, apart from any element: creation from a drag, moving
// (with the move to a neighbouring page), resizing, rotating, line ends and thickness, and the
// text box's size. Positions are page fractions unless a name says units (the surface's
// coordinate space: the page image's pixels, W × H).
import {
  boundsOf,
  createAnnotation,
  MAX_STROKE_WIDTH,
  MIN_STROKE_WIDTH,
  type Annotation,
  type AnnotationType,
  type CreationPreferences,
  type Point,
  type Rect,
  type Tool,
} from "./model";

/** An area drawn for a hand-written signature, waiting for the signature dialog. */
export interface SignatureArea {
  x: number;
  y: number;
  width: number;
  height: number;
  pageIndex: number;
}

export type Handle = "nw" | "ne" | "sw" | "se" | "n" | "s" | "w" | "e";
export const HANDLES: readonly Handle[] = ["nw", "n", "ne", "e", "se", "s", "sw", "w"];

export const MIN_RESIZE = 0.02;
export const MIN_LINE_BOX = 0.005;

/** A copy of `a` shifted by (dx, dy), its own geometry moved along. */
export function shiftRecord(a: Annotation, dx: number, dy: number): Annotation {
  const p = (q: Point) => ({ x: q.x + dx, y: q.y + dy });
  const out: Annotation = { ...a, x: a.x + dx, y: a.y + dy };
  if (a.rects) out.rects = a.rects.map((r) => ({ ...r, x: r.x + dx, y: r.y + dy }));
  if (a.points) out.points = a.points.map(p);
  if (a.shapePoints) out.shapePoints = a.shapePoints.map(p);
  if (a.startPoint) out.startPoint = p(a.startPoint);
  if (a.endPoint) out.endPoint = p(a.endPoint);
  return out;
}

/** The fields of `next` that differ from `a`'s geometry: what an update must carry. */
export function geometryPatch(next: Annotation): Partial<Annotation> {
  const patch: Partial<Annotation> = { x: next.x, y: next.y, width: next.width, height: next.height };
  if (next.rects) patch.rects = next.rects;
  if (next.points) patch.points = next.points;
  if (next.shapePoints) patch.shapePoints = next.shapePoints;
  if (next.startPoint) patch.startPoint = next.startPoint;
  if (next.endPoint) patch.endPoint = next.endPoint;
  return patch;
}

export type CrossPage = { pageIndex: number; record: Annotation } | null;

/**
 * The move of `start` (the record at the press) by (dx, dy): the moved record, and when its top
 * passes −0.1 (or 1.1) on a page that has a neighbour there, the record carried to the previous
 * page with its top at 0.85 (or the next with its top at 0.05).
 */
export function moveRecord(
  start: Annotation,
  dx: number,
  dy: number,
  pageCount: number,
): { record: Annotation; crossed: CrossPage } {
  const moved = shiftRecord(start, dx, dy);
  if (moved.y < -0.1 && start.pageIndex > 0) {
    const record = { ...shiftRecord(moved, 0, 0.85 - moved.y), pageIndex: start.pageIndex - 1 };
    return { record, crossed: { pageIndex: start.pageIndex - 1, record } };
  }
  if (moved.y > 1.1 && start.pageIndex < pageCount - 1) {
    const record = { ...shiftRecord(moved, 0, 0.05 - moved.y), pageIndex: start.pageIndex + 1 };
    return { record, crossed: { pageIndex: start.pageIndex + 1, record } };
  }
  return { record: moved, crossed: null };
}

/** The box after dragging `handle` by (dx, dy); each side keeps at least 0.02. */
export function resizeBox(box: Rect, handle: Handle, dx: number, dy: number): Rect {
  let { x, y, width, height } = box;
  if (handle.includes("e")) width = Math.max(MIN_RESIZE, box.width + dx);
  if (handle.includes("w")) {
    x = box.x + dx;
    width = Math.max(MIN_RESIZE, box.width - dx);
  }
  if (handle.includes("s")) height = Math.max(MIN_RESIZE, box.height + dy);
  if (handle.includes("n")) {
    y = box.y + dy;
    height = Math.max(MIN_RESIZE, box.height - dy);
  }
  return { x, y, width, height };
}

/**
 * `start` resized by its `handle`: the box per `resizeBox`, and, when the box at the press had a
 * positive size, every point of its own geometry mapped from the old box onto the new one and
 * every rect moved and scaled likewise.
 */
export function resizeRecord(start: Annotation, handle: Handle, dx: number, dy: number): Annotation {
  const box = resizeBox(start, handle, dx, dy);
  const out: Annotation = { ...start, ...box };
  if (!(start.width > 0 && start.height > 0)) return out;
  const sx = box.width / start.width;
  const sy = box.height / start.height;
  const map = (p: Point) => ({ x: box.x + (p.x - start.x) * sx, y: box.y + (p.y - start.y) * sy });
  if (start.points) out.points = start.points.map(map);
  if (start.shapePoints) out.shapePoints = start.shapePoints.map(map);
  if (start.startPoint) out.startPoint = map(start.startPoint);
  if (start.endPoint) out.endPoint = map(start.endPoint);
  if (start.rects) out.rects = start.rects.map((r) => ({ ...map(r), width: r.width * sx, height: r.height * sy }));
  return out;
}

/** Degrees of the pointer around the centre, both in page fractions. */
export const angleAround = (centre: Point, p: Point) => (Math.atan2(p.y - centre.y, p.x - centre.x) * 180) / Math.PI;

/** The rotation after turning from `startAngle` to `angle`: snapped to 15° with Shift, in [0, 360). */
export function rotationFrom(atPress: number, startAngle: number, angle: number, snap: boolean): number {
  let r = atPress + (angle - startAngle);
  if (snap) r = Math.round(r / 15) * 15;
  r %= 360;
  if (r < 0) r += 360;
  // −0 and values a rounding error short of 360 both read as 0.
  return r === 0 || 360 - r < 1e-9 ? 0 : r;
}

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

/** A line with one end moved to `p` (clamped to the page); the box follows, at least 0.005 a side. */
export function moveLineEnd(a: Annotation, end: "start" | "end", p: Point): Partial<Annotation> {
  const point = { x: clamp01(p.x), y: clamp01(p.y) };
  const startPoint = end === "start" ? point : (a.startPoint ?? { x: a.x, y: a.y });
  const endPoint = end === "end" ? point : (a.endPoint ?? { x: a.x + a.width, y: a.y + a.height });
  const b = boundsOf([startPoint, endPoint]);
  return {
    startPoint,
    endPoint,
    x: b.x,
    y: b.y,
    width: Math.max(MIN_LINE_BOX, b.width),
    height: Math.max(MIN_LINE_BOX, b.height),
  };
}

/** The thickness handle: up thickens, down thins, one step per 10 px, within 1..10. */
export function thicknessFrom(atPress: number, pressClientY: number, clientY: number): number {
  const w = Math.round(atPress + (pressClientY - clientY) / 10);
  return Math.min(MAX_STROKE_WIDTH, Math.max(MIN_STROKE_WIDTH, w));
}

/**
 * The drag's end point with Shift held, for `tool`: shapes span a square on screen (the smaller
 * distance on both axes, signs kept); a line turns to the nearest multiple of 45°, keeping its
 * screen length. Distances are measured in units (W × H).
 */
export function constrainEnd(tool: Tool, start: Point, end: Point, W: number, H: number): Point {
  const dxu = (end.x - start.x) * W;
  const dyu = (end.y - start.y) * H;
  if (tool === "line" || tool === "arrow") {
    const length = Math.hypot(dxu, dyu);
    const step = Math.PI / 4;
    const angle = Math.round(Math.atan2(dyu, dxu) / step) * step;
    return { x: start.x + (Math.cos(angle) * length) / W, y: start.y + (Math.sin(angle) * length) / H };
  }
  const side = Math.min(Math.abs(dxu), Math.abs(dyu));
  return { x: start.x + (Math.sign(dxu) * side) / W, y: start.y + (Math.sign(dyu) * side) / H };
}

export const spanned = (a: Point, b: Point): Rect => ({
  x: Math.min(a.x, b.x),
  y: Math.min(a.y, b.y),
  width: Math.abs(b.x - a.x),
  height: Math.abs(b.y - a.y),
});

/** Tools whose press starts a drag that spans a rectangle. */
export const DRAG_TOOLS: ReadonlySet<Tool> = new Set<Tool>([
  "highlight",
  "underline",
  "strikethrough",
  "rectangle",
  "ellipse",
  "triangle",
  "diamond",
  "line",
  "arrow",
  "polygon",
  "redact",
  "signature",
]);

export type DragResult =
  { kind: "annotation"; record: Annotation } | { kind: "signature"; area: SignatureArea } | { kind: "none" };

/** What releasing a drag of `tool` from `start` to `end` on page `pageIndex` makes. */
export function finishDrag(
  tool: Tool,
  start: Point,
  end: Point,
  pageIndex: number,
  prefs: CreationPreferences,
  polygonPoints?: Point[] | null,
): DragResult {
  const box = spanned(start, end);
  const tiny = box.width < 0.005 && box.height < 0.005;
  switch (tool) {
    case "redact":
      return box.width > 0.01 && box.height > 0.005
        ? { kind: "annotation", record: createAnnotation("redact", { pageIndex, box }, prefs) }
        : { kind: "none" };
    case "signature":
      return box.width > 0.02 && box.height > 0.01
        ? { kind: "signature", area: { ...box, pageIndex } }
        : { kind: "none" };
    case "line":
    case "arrow":
      if (tiny) return { kind: "none" };
      return {
        kind: "annotation",
        record: createAnnotation(tool, { pageIndex, box, startPoint: start, endPoint: end }, prefs),
      };
    case "polygon": {
      if (tiny) return { kind: "none" };
      const shapePoints = (polygonPoints ?? []).map((p) => ({
        x: box.x + p.x * box.width,
        y: box.y + p.y * box.height,
      }));
      return { kind: "annotation", record: createAnnotation("polygon", { pageIndex, box, shapePoints }, prefs) };
    }
    default:
      if (tiny || !DRAG_TOOLS.has(tool) || tool === "select") return { kind: "none" };
      return { kind: "annotation", record: createAnnotation(tool as AnnotationType, { pageIndex, box }, prefs) };
  }
}

/** A free-hand stroke from its captured points and the release point; none from a single press. */
export function finishFreehand(
  captured: Point[],
  release: Point,
  pageIndex: number,
  prefs: CreationPreferences,
): Annotation | null {
  if (captured.length <= 1) return null;
  const points = [...captured, release];
  return createAnnotation("freehand", { pageIndex, box: boundsOf(points), points }, prefs);
}

/**
 * The box of a new text box centred on `p` and kept inside the page, for text size `s` on a
 * surface of W × H units.
 */
export function textBoxAt(p: Point, s: number, W: number, H: number): Rect {
  const width = Math.min(0.6, Math.max(0.18, (Math.max(120, 9.5 * s) * 1.5) / W));
  const height = Math.max(1.5 * 1.15 * s, 12) / H;
  const x = Math.min(Math.max(p.x - width / 2, 0), 1 - width);
  const y = Math.min(Math.max(p.y - height / 2, 0), 1 - height);
  return { x, y, width, height };
}
