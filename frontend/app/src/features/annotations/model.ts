// The annotation record shared by the store, the layer, the panel and the save: its kinds, the
// values each kind is created with, the tools and their preferences, the visual effects and the
// mapping onto the records the native `flatten_annotations` bakes into the PDF.
//
// Every position and size is a fraction of the displayed page (origin top left, y downwards),
// independent of zoom and render scale. Records are never changed in place: every change makes a
// new record, so a shallow copy of a map of records is a complete snapshot.
import type { FlattenAnnotation } from "../../bridge/commands";

export type { FlattenAnnotation };

export const ANNOTATION_TYPES = [
  "highlight",
  "underline",
  "strikethrough",
  "sticky-note",
  "text",
  "freehand",
  "rectangle",
  "ellipse",
  "triangle",
  "diamond",
  "polygon",
  "line",
  "arrow",
  "signature",
  "redact",
] as const;
export type AnnotationType = (typeof ANNOTATION_TYPES)[number];

export const TOOLS = [
  "select",
  ...ANNOTATION_TYPES.filter((t) => t !== "signature" && t !== "redact"),
  "signature",
  "redact",
] as const;
export type Tool = "select" | AnnotationType;

/** Tools whose annotations the save cannot bake yet: every menu, button and key for them is disabled. */
export const UNSUPPORTED_TOOLS: ReadonlySet<Tool> = new Set<Tool>(["arrow", "polygon"]);
export const UNSUPPORTED_HINT_KEY = "common.flatten_unsupported_hint";

/** Kinds drawn over text lines, each as a list of rectangles. */
export const MARKUP_TYPES: ReadonlySet<AnnotationType> = new Set<AnnotationType>([
  "highlight",
  "underline",
  "strikethrough",
]);
/** Closed shapes drawn from the box. */
export const SHAPE_TYPES: ReadonlySet<AnnotationType> = new Set<AnnotationType>([
  "rectangle",
  "ellipse",
  "triangle",
  "diamond",
]);
export const LINE_TYPES: ReadonlySet<AnnotationType> = new Set<AnnotationType>(["line", "arrow"]);

export const FONT_FAMILIES = ["Helvetica", "Times", "Courier"] as const;
export type FontFamily = (typeof FONT_FAMILIES)[number];

export interface Point {
  x: number;
  y: number;
}
export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface DropShadowEffect {
  enabled: boolean;
  offsetX: number;
  offsetY: number;
  blur: number;
  color: string;
}
export interface OuterGlowEffect {
  enabled: boolean;
  blur: number;
  color: string;
  opacity: number;
}
export interface BevelEffect {
  enabled: boolean;
  height: number;
  angle: number;
}
export interface BlurEffect {
  enabled: boolean;
  radius: number;
}
export interface Extrude3dEffect {
  enabled: boolean;
  depth: number;
  angle: number;
  color: string;
}
export interface AnnotationEffects {
  dropShadow?: Partial<DropShadowEffect>;
  outerGlow?: Partial<OuterGlowEffect>;
  bevel?: Partial<BevelEffect>;
  blur?: Partial<BlurEffect>;
  extrude3d?: Partial<Extrude3dEffect>;
}
/** How an absent effect, or an absent field of one, reads. */
export const EFFECT_DEFAULTS = {
  dropShadow: { enabled: false, offsetX: 3, offsetY: 3, blur: 4, color: "#000000" },
  outerGlow: { enabled: false, blur: 6, color: "#3b82f6", opacity: 0.5 },
  bevel: { enabled: false, height: 3, angle: 135 },
  blur: { enabled: false, radius: 2 },
  extrude3d: { enabled: false, depth: 5, angle: 135, color: "#666666" },
} as const satisfies { [K in keyof AnnotationEffects]-?: Required<NonNullable<AnnotationEffects[K]>> };

export type ResolvedEffects = {
  -readonly [K in keyof typeof EFFECT_DEFAULTS]: Required<NonNullable<AnnotationEffects[K]>>;
};

/** Every effect with its defaults filled in. */
export function resolveEffects(effects: AnnotationEffects | undefined): ResolvedEffects {
  const e = effects ?? {};
  return {
    dropShadow: { ...EFFECT_DEFAULTS.dropShadow, ...e.dropShadow },
    outerGlow: { ...EFFECT_DEFAULTS.outerGlow, ...e.outerGlow },
    bevel: { ...EFFECT_DEFAULTS.bevel, ...e.bevel },
    blur: { ...EFFECT_DEFAULTS.blur, ...e.blur },
    extrude3d: { ...EFFECT_DEFAULTS.extrude3d, ...e.extrude3d },
  };
}

/**
 * One annotation. The common fields come first; the rest belong to some kinds only (see
 * `createAnnotation` for which). Geometry of a kind's own fields (`rects`, `points`,
 * `shapePoints`, `startPoint`, `endPoint`) is in page fractions like the box.
 */
export interface Annotation {
  id: string;
  type: AnnotationType;
  pageIndex: number;
  x: number;
  y: number;
  width: number;
  height: number;
  /** "#rrggbb": stroke, text, highlight, note paper or redaction box. */
  color: string;
  opacity: number;
  createdAt: number;
  /** Stacking order, lower first; the store gives a new record one above the highest present. */
  zIndex?: number;
  /** False hides it on the page; it is still saved. */
  visible?: boolean;
  /** True forbids moving, resizing and rotating. */
  locked?: boolean;
  /** Degrees in [0, 360) about the box centre. */
  rotation?: number;
  effects?: AnnotationEffects;

  /** highlight, underline, strikethrough. */
  rects?: Rect[];
  /** sticky-note, text. */
  text?: string;
  /** sticky-note. */
  isOpen?: boolean;
  /** text: points. */
  fontSize?: number;
  fontFamily?: FontFamily;
  bold?: boolean;
  italic?: boolean;
  /** freehand. */
  points?: Point[];
  /** freehand, shapes, polygon, line, arrow: 1 to 10. */
  strokeWidth?: number;
  /** shapes and polygon: "none" or a colour. */
  fill?: string;
  fillOpacity?: number;
  strokeOpacity?: number;
  /** polygon. */
  shapePoints?: Point[];
  shapeDefId?: string;
  /** line, arrow. */
  startPoint?: Point;
  endPoint?: Point;
  /** signature: an image data URL. */
  signatureData?: string;
  signatureType?: "draw" | "type" | "upload";
  /** redact. */
  label?: string;
  /**
   * redact: a box the assistant proposed that the user has not confirmed yet. Saving and
   * auto-saving leave it out of the file until it is confirmed.
   */
  preview?: boolean;
}

/** Id to record. Insertion order is the map order. */
export type AnnotationMap = Record<string, Annotation>;

export interface ToolPreferences {
  activeTool: Tool;
  activeColor: string;
  activeStrokeWidth: number;
  activeTextFontSize: number;
  activeTextFontFamily: FontFamily;
  activeTextBold: boolean;
  activeTextItalic: boolean;
}

export const DEFAULT_TOOL_PREFERENCES: Readonly<ToolPreferences> = Object.freeze({
  activeTool: "select",
  activeColor: "#FFEB3B",
  activeStrokeWidth: 2,
  activeTextFontSize: 10,
  activeTextFontFamily: "Helvetica",
  activeTextBold: false,
  activeTextItalic: false,
});

export const MIN_FONT_SIZE = 4;
export const MAX_FONT_SIZE = 96;
export const DEFAULT_FONT_SIZE = 10;

/** Non-finite gives 10; else clamped to 4..96 and rounded to the nearest 0.5. */
export function normaliseFontSize(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return DEFAULT_FONT_SIZE;
  const clamped = Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, value));
  return Math.round(clamped * 2) / 2;
}

export const MIN_STROKE_WIDTH = 1;
export const MAX_STROKE_WIDTH = 10;

let idCounter = 0;
/** "ann_" + now in ms + "_" + a counter rising with every id made in the page's lifetime. */
export function newAnnotationId(now: number = Date.now()): string {
  idCounter += 1;
  return `ann_${now}_${idCounter}`;
}

/** Translation key of each kind's label. */
export const TYPE_LABEL_KEYS: Readonly<Record<AnnotationType, string>> = {
  highlight: "properties_panel.type_highlight",
  underline: "properties_panel.type_underline",
  strikethrough: "properties_panel.type_strikethrough",
  "sticky-note": "properties_panel.type_sticky_note",
  text: "properties_panel.type_text",
  freehand: "properties_panel.type_freehand",
  rectangle: "properties_panel.type_rectangle",
  ellipse: "properties_panel.type_ellipse",
  triangle: "properties_panel.type_triangle",
  diamond: "properties_panel.type_diamond",
  polygon: "properties_panel.type_polygon",
  line: "properties_panel.type_line",
  arrow: "properties_panel.type_arrow",
  signature: "properties_panel.type_signature",
  redact: "properties_panel.type_redact",
};

/** The kind's label; in lists a note or text box with text adds ": " and the text. */
export function typeLabel(
  annotation: Pick<Annotation, "type" | "text">,
  t: (key: string) => string,
  inList = false,
): string {
  const label = t(TYPE_LABEL_KEYS[annotation.type]);
  const withText = annotation.type === "sticky-note" || annotation.type === "text";
  return inList && withText && annotation.text ? `${label}: ${annotation.text}` : label;
}

/** The bounding box of a list of points (zero box at the origin for none). */
export function boundsOf(points: readonly Point[]): Rect {
  if (points.length === 0) return { x: 0, y: 0, width: 0, height: 0 };
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const p of points) {
    minX = Math.min(minX, p.x);
    minY = Math.min(minY, p.y);
    maxX = Math.max(maxX, p.x);
    maxY = Math.max(maxY, p.y);
  }
  return { x: minX, y: minY, width: maxX - minX, height: maxY - minY };
}

/** What a new record takes from the tool preferences. */
export type CreationPreferences = Pick<
  ToolPreferences,
  | "activeColor"
  | "activeStrokeWidth"
  | "activeTextFontSize"
  | "activeTextFontFamily"
  | "activeTextBold"
  | "activeTextItalic"
>;

/** The geometry a creation gesture gives: a box, and for some kinds their own points. */
export interface CreationGeometry {
  pageIndex: number;
  box: Rect;
  /** freehand: the captured points (the box is then their bounds). */
  points?: Point[];
  /** line, arrow: the two ends (the box is then their bounds). */
  startPoint?: Point;
  endPoint?: Point;
  /** polygon: the vertices in page fractions. */
  shapePoints?: Point[];
  shapeDefId?: string;
}

/**
 * A new record of `type` with the values the kind is created with. Fields in `extra` (text,
 * signature data, ...) replace the defaults. No `zIndex`: the store assigns it on adding.
 */
export function createAnnotation(
  type: AnnotationType,
  geometry: CreationGeometry,
  prefs: CreationPreferences,
  extra: Partial<Annotation> = {},
  now: number = Date.now(),
): Annotation {
  let box = geometry.box;
  const base = {
    id: newAnnotationId(now),
    type,
    pageIndex: geometry.pageIndex,
    color: prefs.activeColor,
    opacity: 1,
    createdAt: now,
  };
  let own: Partial<Annotation>;
  switch (type) {
    case "highlight":
    case "underline":
    case "strikethrough":
      own = { opacity: 0.35, rects: [{ ...box }] };
      break;
    case "sticky-note":
      box = { x: box.x, y: box.y, width: 0.15, height: 0.1 };
      own = { text: "", isOpen: true };
      break;
    case "text":
      own = {
        text: "",
        fontSize: normaliseFontSize(prefs.activeTextFontSize),
        fontFamily: prefs.activeTextFontFamily,
        bold: prefs.activeTextBold,
        italic: prefs.activeTextItalic,
      };
      break;
    case "freehand": {
      const points = (geometry.points ?? []).map((p) => ({ ...p }));
      box = boundsOf(points);
      own = { points, strokeWidth: prefs.activeStrokeWidth };
      break;
    }
    case "rectangle":
    case "ellipse":
    case "triangle":
    case "diamond":
      own = { strokeWidth: prefs.activeStrokeWidth, fill: "none", fillOpacity: 1, strokeOpacity: 1 };
      break;
    case "polygon":
      own = {
        strokeWidth: prefs.activeStrokeWidth,
        fill: "none",
        fillOpacity: 1,
        strokeOpacity: 1,
        shapePoints: (geometry.shapePoints ?? []).map((p) => ({ ...p })),
        shapeDefId: geometry.shapeDefId ?? "custom",
      };
      break;
    case "line":
    case "arrow": {
      const startPoint = { ...(geometry.startPoint ?? { x: box.x, y: box.y }) };
      const endPoint = { ...(geometry.endPoint ?? { x: box.x + box.width, y: box.y + box.height }) };
      box = boundsOf([startPoint, endPoint]);
      own = { strokeWidth: prefs.activeStrokeWidth, startPoint, endPoint };
      break;
    }
    case "signature":
      own = { color: "#ffffff", signatureData: "", signatureType: "draw" };
      break;
    case "redact":
      own = { color: "#000000", opacity: 0.4 };
      break;
  }
  return { ...base, ...box, ...own, ...extra } as Annotation;
}

const pair = (p: Point): [number, number] => [p.x, p.y];

/** The record's drawn ends of a line or arrow, defaulting to the box's diagonal. */
export function lineEnds(a: Annotation): { start: Point; end: Point } {
  return {
    start: a.startPoint ?? { x: a.x, y: a.y },
    end: a.endPoint ?? { x: a.x + a.width, y: a.y + a.height },
  };
}

/** The `points` sent for a record: the free-hand path, or a line's two ends (start first). */
function flattenPoints(a: Annotation): [number, number][] | null {
  if (a.type === "freehand") return (a.points ?? []).map(pair);
  if (a.type === "line" || a.type === "arrow") {
    const { start, end } = lineEnds(a);
    return [pair(start), pair(end)];
  }
  return null;
}

/**
 * The `flatten_annotations` list of one document's records: hidden ones included, by `zIndex`
 * ascending (stable), one entry per rect of a markup kind. A line or arrow sends its two ends as
 * `points`, start first, so the baked line keeps the drawn direction.
 */
export function toFlattenAnnotations(annotations: Iterable<Annotation> | AnnotationMap): FlattenAnnotation[] {
  const list = Symbol.iterator in annotations ? [...(annotations as Iterable<Annotation>)] : Object.values(annotations);
  const sorted = list
    .map((a, i) => ({ a, i }))
    .sort((p, q) => (p.a.zIndex ?? 0) - (q.a.zIndex ?? 0) || p.i - q.i)
    .map((p) => p.a);
  const out: FlattenAnnotation[] = [];
  for (const a of sorted) {
    const entry = (box: Rect): FlattenAnnotation => ({
      type: a.type,
      page_index: a.pageIndex,
      x: box.x,
      y: box.y,
      width: box.width,
      height: box.height,
      color: a.color,
      opacity: a.opacity,
      stroke_width: a.strokeWidth ?? null,
      text: a.text ?? null,
      font_size: a.fontSize ?? null,
      font_family: a.fontFamily ?? null,
      bold: a.bold ?? null,
      italic: a.italic ?? null,
      signature_data: a.signatureData ?? null,
      points: flattenPoints(a),
      fill: a.fill ?? null,
      fill_opacity: a.fillOpacity ?? null,
      stroke_opacity: a.strokeOpacity ?? null,
    });
    if (a.rects) for (const r of a.rects) out.push(entry(r));
    else out.push(entry(a));
  }
  return out;
}
