// The drawing surface over one rendered page: it draws the page's annotations and turns pointer
// gestures of the active tool into new records, and moves, resizes and rotates the selected one.
// The surface's coordinate space is the page image's pixels (W × H units), stretched to the page
// box. Every change goes through the annotation store; a gesture that changes a record while the
// pointer moves is one store interaction (one undo step), its updates at most one per frame.
//
// Frame rate with many annotations: the list is memoised on the page's records, each item on its
// own record, so a gesture redraws only the item it changes and its preview; a move shows the
// record by translating its drawing and stores the new position once, when the drag ends.
import "./annotations.css";
import { memo, useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../../state/appStore";
import { AnnotationItem, RedactDrawing, outlinePoints } from "./AnnotationItem";
import { useAnnotationStore } from "./annotationStore";
import {
  angleAround,
  constrainEnd,
  DRAG_TOOLS,
  finishDrag,
  finishFreehand,
  geometryPatch,
  moveLineEnd,
  moveRecord,
  resizeRecord,
  rotationFrom,
  spanned,
  textBoxAt,
  thicknessFrom,
  type Handle,
} from "./geometry";
import { createAnnotation, type Annotation, type AnnotationMap, type Point, type Tool } from "./model";
import { SelectionMarks } from "./SelectionMarks";
import { useShapeStore } from "./shapes";

const EMPTY: Annotation[] = [];
const byPageCache = new WeakMap<AnnotationMap, Map<number, Annotation[]>>();

/** The visible records of every page, by `zIndex` ascending; computed once per map. */
export function visibleByPage(map: AnnotationMap): Map<number, Annotation[]> {
  let pages = byPageCache.get(map);
  if (pages) return pages;
  pages = new Map();
  for (const a of Object.values(map)) {
    if (a.visible === false) continue;
    let list = pages.get(a.pageIndex);
    if (!list) pages.set(a.pageIndex, (list = []));
    list.push(a);
  }
  for (const list of pages.values()) list.sort((p, q) => (p.zIndex ?? 0) - (q.zIndex ?? 0));
  byPageCache.set(map, pages);
  return pages;
}

/** The page's drawn records; the same array while none of them changes. */
export function usePageAnnotations(pageIndex: number): Annotation[] {
  return useAnnotationStore(useShallow((s) => visibleByPage(s.annotations).get(pageIndex) ?? EMPTY));
}

const AnnotationList = memo(function AnnotationList({
  annotations,
  W,
  H,
  selectedId,
}: {
  annotations: Annotation[];
  W: number;
  H: number;
  selectedId: string | null;
}) {
  return (
    <>
      {annotations.map((a) => (
        <AnnotationItem key={a.id} annotation={a} W={W} H={H} selected={a.id === selectedId} />
      ))}
    </>
  );
});

type Gesture =
  | { kind: "draw"; tool: Tool; start: Point; current: Point; points: Point[]; shift: boolean }
  | {
      kind: "move";
      id: string;
      start: Point;
      record: Annotation;
      /** Where the record is shown while the pointer moves; stored when the drag ends. */
      moved: Annotation | null;
      /** The drawn elements shifted meanwhile, with their own transform. */
      shifted: Map<Element, string | null>;
    }
  | { kind: "resize"; id: string; handle: Handle; start: Point; record: Annotation }
  | { kind: "rotate"; id: string; startAngle: number; rotation: number; centre: Point }
  | { kind: "line-end"; id: string; end: "start" | "end"; record: Annotation }
  | { kind: "thickness"; id: string; startClientY: number; width: number };

interface Preview {
  tool: Tool;
  start: Point;
  end: Point;
  points: Point[];
}

const PREVIEW_BLUE = "hsl(213, 94%, 62%)";

function DrawPreview({ p, W, H, color, stroke }: { p: Preview; W: number; H: number; color: string; stroke: number }) {
  const box = spanned(p.start, p.end);
  const [x, y, w, h] = [box.x * W, box.y * H, box.width * W, box.height * H];
  const polygon = useShapeStore((s) => (p.tool === "polygon" ? s.activeShape().points : null));
  switch (p.tool) {
    case "rectangle":
    case "ellipse":
    case "triangle":
    case "diamond":
    case "polygon": {
      const outline = (props: Record<string, unknown>) => {
        if (p.tool === "rectangle") return <rect x={x} y={y} width={w} height={h} {...props} />;
        if (p.tool === "ellipse") return <ellipse cx={x + w / 2} cy={y + h / 2} rx={w / 2} ry={h / 2} {...props} />;
        if (p.tool === "polygon")
          return <polygon points={(polygon ?? []).map((q) => `${x + q.x * w},${y + q.y * h}`).join(" ")} {...props} />;
        return <polygon points={outlinePoints(p.tool as "triangle" | "diamond", x, y, w, h)} {...props} />;
      };
      return (
        <g pointerEvents="none" data-annotation-preview={p.tool}>
          {outline({ fill: color, fillOpacity: 0.07, stroke: "none" })}
          {outline({ fill: "none", stroke: "#ffffff", strokeWidth: 2.5, strokeOpacity: 0.25 })}
          {outline({ fill: "none", stroke: color, strokeWidth: 1.5, strokeOpacity: 0.85 })}
        </g>
      );
    }
    case "line":
    case "arrow": {
      const l = { x1: p.start.x * W, y1: p.start.y * H, x2: p.end.x * W, y2: p.end.y * H };
      return (
        <g pointerEvents="none" strokeLinecap="round" data-annotation-preview={p.tool}>
          <line {...l} stroke="#ffffff" strokeWidth={stroke + 2} strokeOpacity={0.2} />
          <line {...l} stroke={color} strokeWidth={stroke} strokeOpacity={0.85} />
        </g>
      );
    }
    case "highlight":
    case "underline":
    case "strikethrough":
      return (
        <rect
          x={x}
          y={y}
          width={w}
          height={h}
          fill={color}
          fillOpacity={0.25}
          pointerEvents="none"
          data-annotation-preview={p.tool}
        />
      );
    case "freehand":
      return (
        <polyline
          data-annotation-preview="freehand"
          points={p.points.map((q) => `${q.x * W},${q.y * H}`).join(" ")}
          fill="none"
          stroke={color}
          strokeWidth={stroke}
          strokeLinecap="round"
          strokeLinejoin="round"
          pointerEvents="none"
        />
      );
    case "redact":
      return (
        <g pointerEvents="none" data-annotation-preview="redact">
          <RedactDrawing x={x} y={y} w={w} h={h} color="#000000" opacity={0.4} preview />
        </g>
      );
    case "signature":
      return (
        <rect
          data-annotation-preview="signature"
          x={x}
          y={y}
          width={w}
          height={h}
          rx={4}
          fill={PREVIEW_BLUE}
          fillOpacity={0.1}
          stroke={PREVIEW_BLUE}
          strokeWidth={2}
          strokeDasharray="6 3"
          pointerEvents="none"
        />
      );
    default:
      return null;
  }
}

export interface AnnotationLayerProps {
  pageIndex: number;
  /** The page image's size in pixels: the surface's units. */
  width: number;
  height: number;
}

export function AnnotationLayer({ pageIndex, width: W, height: H }: AnnotationLayerProps) {
  const annotations = usePageAnnotations(pageIndex);
  const selectedId = useAnnotationStore((s) => s.selectedId);
  const activeTool = useAnnotationStore((s) => s.activeTool);
  const activeColor = useAnnotationStore((s) => s.activeColor);
  const activeStroke = useAnnotationStore((s) => s.activeStrokeWidth);
  const textEditMode = useAppStore((s) => s.textEditMode);
  const selected = selectedId === null ? undefined : annotations.find((a) => a.id === selectedId);
  const [preview, setPreview] = useState<Preview | null>(null);
  const surface = useRef<SVGSVGElement>(null);
  const gesture = useRef<Gesture | null>(null);
  const pending = useRef<{ clientX: number; clientY: number; shiftKey: boolean } | null>(null);
  const frame = useRef<number | null>(null);
  const detach = useRef<(() => void) | null>(null);

  const fraction = useCallback((clientX: number, clientY: number): Point => {
    const r = surface.current!.getBoundingClientRect();
    return { x: (clientX - r.left) / (r.width || 1), y: (clientY - r.top) / (r.height || 1) };
  }, []);

  const store = useAnnotationStore;

  /** Applies the latest pointer position to the gesture. Returns false when the gesture ended. */
  const apply = useCallback(
    (clientX: number, clientY: number, shiftKey: boolean): boolean => {
      const g = gesture.current;
      if (!g) return false;
      const p = fraction(clientX, clientY);
      const s = store.getState();
      switch (g.kind) {
        case "draw": {
          g.shift = shiftKey;
          const constrained = shiftKey && (g.tool === "line" || isShapeTool(g.tool));
          g.current = constrained ? constrainEnd(g.tool, g.start, p, W, H) : p;
          setPreview({ tool: g.tool, start: g.start, end: g.current, points: [...g.points] });
          return true;
        }
        case "move": {
          const pageCount = useAppStore.getState().pdfInfo?.page_count ?? pageIndex + 1;
          const { record, crossed } = moveRecord(g.record, p.x - g.start.x, p.y - g.start.y, pageCount);
          if (crossed) {
            unshift(g);
            g.moved = null;
            s.updateAnnotation(g.id, { ...geometryPatch(record), pageIndex: crossed.pageIndex }, { history: "none" });
            useAppStore.getState().setCurrentPage(crossed.pageIndex);
            return false;
          }
          // Shown by a translation of its drawing and marks; the page's items stay as they are.
          g.moved = record;
          const translate = `translate(${(record.x - g.record.x) * W} ${(record.y - g.record.y) * H})`;
          const drawn = surface.current?.querySelectorAll(
            `[data-annotation-id="${g.id}"], [data-selection-marks="${g.id}"]`,
          );
          for (const el of drawn ?? []) {
            if (!g.shifted.has(el)) g.shifted.set(el, el.getAttribute("transform"));
            const own = g.shifted.get(el);
            el.setAttribute("transform", own ? `${translate} ${own}` : translate);
          }
          return true;
        }
        case "resize": {
          const next = resizeRecord(g.record, g.handle, p.x - g.start.x, p.y - g.start.y);
          s.updateAnnotation(g.id, geometryPatch(next), { history: "none" });
          return true;
        }
        case "rotate": {
          const angle = angleAround(g.centre, p);
          s.updateAnnotation(
            g.id,
            { rotation: rotationFrom(g.rotation, g.startAngle, angle, shiftKey) },
            { history: "none" },
          );
          return true;
        }
        case "line-end":
          s.updateAnnotation(g.id, moveLineEnd(g.record, g.end, p), { history: "none" });
          return true;
        case "thickness":
          s.updateAnnotation(
            g.id,
            { strokeWidth: thicknessFrom(g.width, g.startClientY, clientY) },
            { history: "none" },
          );
          return true;
      }
    },
    [fraction, store, W, H, pageIndex],
  );

  const endGesture = useCallback(
    (commit: boolean, release?: { clientX: number; clientY: number; shiftKey: boolean }) => {
      const g = gesture.current;
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      const last = release ?? pending.current;
      pending.current = null;
      detach.current?.();
      detach.current = null;
      if (!g) return;
      if (commit && last && g.kind !== "draw") apply(last.clientX, last.clientY, last.shiftKey);
      gesture.current = null;
      const s = store.getState();
      if (g.kind === "move") {
        unshift(g);
        if (commit && g.moved) s.updateAnnotation(g.id, geometryPatch(g.moved), { history: "none" });
      }
      if (g.kind !== "draw") {
        s.endInteraction();
        return;
      }
      setPreview(null);
      if (!commit || !last) return;
      const p = fraction(last.clientX, last.clientY);
      const end =
        last.shiftKey && (g.tool === "line" || isShapeTool(g.tool)) ? constrainEnd(g.tool, g.start, p, W, H) : p;
      if (g.tool === "freehand") {
        const record = finishFreehand(g.points, p, pageIndex, s);
        if (record) s.addAnnotation(record);
        return;
      }
      const polygon = g.tool === "polygon" ? useShapeStore.getState().activeShape().points : null;
      const result = finishDrag(g.tool, g.start, end, pageIndex, s, polygon);
      if (result.kind === "annotation") s.addAnnotation(result.record);
      else if (result.kind === "signature") s.setPendingSignatureArea(result.area);
    },
    [apply, fraction, store, pageIndex, W, H],
  );

  // Pointer tracking on the document until release; one application per animation frame.
  const track = useCallback(() => {
    const onMove = (e: PointerEvent) => {
      const g = gesture.current;
      if (!g) return;
      if (g.kind === "draw" && g.tool === "freehand") g.points.push(fraction(e.clientX, e.clientY));
      pending.current = { clientX: e.clientX, clientY: e.clientY, shiftKey: e.shiftKey };
      if (frame.current !== null) return;
      frame.current = requestAnimationFrame(() => {
        frame.current = null;
        const next = pending.current;
        if (next && !apply(next.clientX, next.clientY, next.shiftKey)) endGesture(false);
      });
    };
    const onUp = (e: PointerEvent) =>
      endGesture(true, { clientX: e.clientX, clientY: e.clientY, shiftKey: e.shiftKey });
    const onCancel = () => endGesture(false);
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || gesture.current?.kind !== "draw") return;
      e.preventDefault();
      e.stopImmediatePropagation();
      endGesture(false);
    };
    document.addEventListener("pointermove", onMove);
    document.addEventListener("pointerup", onUp);
    document.addEventListener("pointercancel", onCancel);
    window.addEventListener("keydown", onKey, { capture: true });
    detach.current = () => {
      document.removeEventListener("pointermove", onMove);
      document.removeEventListener("pointerup", onUp);
      document.removeEventListener("pointercancel", onCancel);
      window.removeEventListener("keydown", onKey, { capture: true });
    };
  }, [apply, endGesture, fraction]);

  // A gesture cut short by the layer going away records what it did so far.
  useEffect(() => () => endGesture(false), [endGesture]);

  const onPointerDown = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (e.button !== 0 || gesture.current) return;
    const target = e.target as Element;
    if (target.closest("[data-annotation-editor], button")) return;
    const s = store.getState();
    const p = fraction(e.clientX, e.clientY);
    const handle = target.closest("[data-handle]")?.getAttribute("data-handle");
    const current = s.selectedId === null ? undefined : s.annotations[s.selectedId];
    if (handle && current && !current.locked) {
      e.preventDefault();
      e.stopPropagation();
      surface.current?.focus({ preventScroll: true });
      s.beginInteraction();
      if (handle === "move")
        gesture.current = { kind: "move", id: current.id, start: p, record: current, moved: null, shifted: new Map() };
      else if (handle === "rotate") {
        const centre = { x: current.x + current.width / 2, y: current.y + current.height / 2 };
        gesture.current = {
          kind: "rotate",
          id: current.id,
          centre,
          startAngle: angleAround(centre, p),
          rotation: current.rotation ?? 0,
        };
      } else if (handle === "line-start" || handle === "line-end")
        gesture.current = {
          kind: "line-end",
          id: current.id,
          end: handle === "line-start" ? "start" : "end",
          record: current,
        };
      else if (handle === "thickness")
        gesture.current = {
          kind: "thickness",
          id: current.id,
          startClientY: e.clientY,
          width: current.strokeWidth ?? 2,
        };
      else gesture.current = { kind: "resize", id: current.id, handle: handle as Handle, start: p, record: current };
      track();
      return;
    }
    const id = target.closest("[data-annotation-id]")?.getAttribute("data-annotation-id");
    const hit = id ? s.annotations[id] : undefined;
    if (hit) {
      e.preventDefault();
      e.stopPropagation();
      s.selectAnnotation(hit.id);
      surface.current?.focus({ preventScroll: true });
      if (hit.locked) return;
      s.beginInteraction();
      gesture.current = { kind: "move", id: hit.id, start: p, record: hit, moved: null, shifted: new Map() };
      track();
      return;
    }
    pressSurface(e, p);
  };

  const pressSurface = (e: ReactPointerEvent<SVGSVGElement>, p: Point) => {
    const s = store.getState();
    const tool = s.activeTool;
    if (tool === "select") {
      s.selectAnnotation(null);
      return;
    }
    e.preventDefault();
    surface.current?.focus({ preventScroll: true });
    if (tool === "sticky-note") {
      const note = createAnnotation("sticky-note", { pageIndex, box: { x: p.x, y: p.y, width: 0, height: 0 } }, s);
      s.addAnnotation(note);
      s.selectAnnotation(note.id);
      return;
    }
    if (tool === "text") {
      const box = textBoxAt(p, s.activeTextFontSize, W, H);
      const text = createAnnotation("text", { pageIndex, box }, s);
      s.addAnnotation(text);
      s.setActiveTool("select");
      s.selectAnnotation(text.id);
      return;
    }
    if (tool !== "freehand" && !DRAG_TOOLS.has(tool)) return;
    gesture.current = { kind: "draw", tool, start: p, current: p, points: [p], shift: e.shiftKey };
    setPreview({ tool, start: p, end: p, points: [p] });
    track();
  };

  return (
    <svg
      ref={surface}
      className="annotation-layer"
      data-annotation-layer={pageIndex}
      data-tool={activeTool}
      viewBox={`0 0 ${W} ${H}`}
      preserveAspectRatio="none"
      tabIndex={0}
      focusable="true"
      style={{
        cursor: activeTool === "select" ? "default" : "crosshair",
        pointerEvents: textEditMode ? "none" : undefined,
      }}
      onPointerDown={onPointerDown}
    >
      <AnnotationList annotations={annotations} W={W} H={H} selectedId={selected ? selected.id : null} />
      {selected && <SelectionMarks a={selected} W={W} H={H} />}
      {preview && <DrawPreview p={preview} W={W} H={H} color={activeColor} stroke={activeStroke} />}
    </svg>
  );
}

/** Gives the elements a move shifted their own transform back. */
function unshift(g: { shifted: Map<Element, string | null> }) {
  for (const [el, own] of g.shifted) {
    if (own === null) el.removeAttribute("transform");
    else el.setAttribute("transform", own);
  }
  g.shifted.clear();
}

function isShapeTool(tool: Tool): boolean {
  return tool === "rectangle" || tool === "ellipse" || tool === "triangle" || tool === "diamond" || tool === "polygon";
}
