// The shape registry: the built-in shapes and the user's own polygon shapes, with the shape state
// (`ShapeState`: the active shape and the custom list, persisted as a JSON list). Shape points lie
// in the unit box, origin top left; rectangle and ellipse are drawn natively and have none.
import { create } from "zustand";
import { KEYS, readRaw, writeRaw } from "../../state/preferences";
import type { Point } from "./model";

export interface ShapeDef {
  id: string;
  /** Built-in shapes: a translation key. */
  nameKey?: string;
  /** Custom shapes: the user's name. */
  name?: string;
  isCustom: boolean;
  points: Point[] | null;
  createdAt?: number;
}

const round4 = (v: number) => Math.round(v * 10000) / 10000;

/** A regular polygon of n points, the first at the top centre. */
export function regularPolygon(n: number): Point[] {
  const points: Point[] = [];
  for (let k = 0; k < n; k++) {
    const angle = -Math.PI / 2 + (2 * Math.PI * k) / n;
    points.push({ x: round4(0.5 + 0.5 * Math.cos(angle)), y: round4(0.5 + 0.5 * Math.sin(angle)) });
  }
  return points;
}

/** A star of 10 points, outer radius 0.48 and inner 0.21, the first at the top. */
export function starPoints(): Point[] {
  const points: Point[] = [];
  for (let k = 0; k < 10; k++) {
    const r = k % 2 === 0 ? 0.48 : 0.21;
    const angle = -Math.PI / 2 + (Math.PI * k) / 5;
    points.push({ x: round4(0.5 + r * Math.cos(angle)), y: round4(0.5 + r * Math.sin(angle)) });
  }
  return points;
}

const pts = (...xy: number[]): Point[] => {
  const out: Point[] = [];
  for (let i = 0; i + 1 < xy.length; i += 2) out.push({ x: xy[i]!, y: xy[i + 1]! });
  return out;
};

export const BUILTIN_SHAPES: readonly ShapeDef[] = [
  { id: "rectangle", nameKey: "shapes.rectangle", isCustom: false, points: null },
  { id: "ellipse", nameKey: "shapes.ellipse", isCustom: false, points: null },
  { id: "triangle", nameKey: "shapes.triangle", isCustom: false, points: pts(0.5, 0, 0, 1, 1, 1) },
  { id: "diamond", nameKey: "shapes.diamond", isCustom: false, points: pts(0.5, 0, 1, 0.5, 0.5, 1, 0, 0.5) },
  { id: "pentagon", nameKey: "shapes.pentagon", isCustom: false, points: regularPolygon(5) },
  { id: "hexagon", nameKey: "shapes.hexagon", isCustom: false, points: regularPolygon(6) },
  { id: "star", nameKey: "shapes.star", isCustom: false, points: starPoints() },
  {
    id: "arrow-block",
    nameKey: "shapes.arrow_block",
    isCustom: false,
    points: pts(0, 0.3, 0.55, 0.3, 0.55, 0, 1, 0.5, 0.55, 1, 0.55, 0.7, 0, 0.7),
  },
  {
    id: "cross",
    nameKey: "shapes.cross",
    isCustom: false,
    points: pts(
      0.35,
      0,
      0.65,
      0,
      0.65,
      0.35,
      1,
      0.35,
      1,
      0.65,
      0.65,
      0.65,
      0.65,
      1,
      0.35,
      1,
      0.35,
      0.65,
      0,
      0.65,
      0,
      0.35,
      0.35,
      0.35,
    ),
  },
];

/** Shapes offered enabled; each selects the tool of the same name. */
export const ENABLED_SHAPE_IDS: ReadonlySet<string> = new Set(["rectangle", "ellipse", "triangle", "diamond"]);

/** The user's name, or the translation of the built-in key. */
export function shapeName(def: ShapeDef, t: (key: string) => string): string {
  return def.isCustom ? (def.name ?? "") : t(def.nameKey ?? "");
}

function isPoint(v: unknown): v is Point {
  return typeof v === "object" && v !== null && Number.isFinite((v as Point).x) && Number.isFinite((v as Point).y);
}

/** The stored custom shapes; unreadable or missing data is an empty list. Bad entries are dropped. */
export function readCustomShapes(): ShapeDef[] {
  const raw = readRaw(KEYS.customShapes);
  if (raw === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed
    .filter(
      (s): s is ShapeDef =>
        typeof s === "object" &&
        s !== null &&
        typeof s.id === "string" &&
        Array.isArray(s.points) &&
        (s.points as unknown[]).every(isPoint),
    )
    .map((s) => ({ ...s, isCustom: true }));
}

export interface ShapeStateData {
  activeShapeId: string;
  customShapes: ShapeDef[];
}
export interface ShapeStateActions {
  setActiveShape(id: string): void;
  deleteCustomShape(id: string): void;
  /** The active shape's definition (rectangle when its id is unknown). */
  activeShape(): ShapeDef;
  /** Built-in shapes first, then custom ones; undefined for an unknown id. */
  shapeById(id: string): ShapeDef | undefined;
}
export type ShapeState = ShapeStateData & ShapeStateActions;

export function createShapeStore() {
  return create<ShapeState>()((set, get) => ({
    activeShapeId: "rectangle",
    customShapes: readCustomShapes(),
    setActiveShape(id) {
      set({ activeShapeId: id });
    },
    deleteCustomShape(id) {
      const customShapes = get().customShapes.filter((s) => s.id !== id);
      if (customShapes.length === get().customShapes.length) return;
      set({ customShapes });
      writeRaw(KEYS.customShapes, JSON.stringify(customShapes));
    },
    activeShape() {
      return get().shapeById(get().activeShapeId) ?? BUILTIN_SHAPES[0]!;
    },
    shapeById(id) {
      return BUILTIN_SHAPES.find((s) => s.id === id) ?? get().customShapes.find((s) => s.id === id);
    },
  }));
}

export const useShapeStore = createShapeStore();
