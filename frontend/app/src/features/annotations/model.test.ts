import { KEYS } from "../../state/preferences";
import {
  ANNOTATION_TYPES,
  createAnnotation,
  DEFAULT_TOOL_PREFERENCES,
  normaliseFontSize,
  resolveEffects,
  toFlattenAnnotations,
  typeLabel,
  type Annotation,
  type AnnotationType,
} from "./model";
import { BUILTIN_SHAPES, createShapeStore, readCustomShapes, regularPolygon, starPoints } from "./shapes";

const prefs = { ...DEFAULT_TOOL_PREFERENCES, activeColor: "#ff0000", activeStrokeWidth: 3, activeTextFontSize: 14 };
const box = { x: 0.1, y: 0.2, width: 0.3, height: 0.1 };
const make = (type: AnnotationType, extra: Partial<Annotation> = {}) =>
  createAnnotation(type, { pageIndex: 1, box }, prefs, extra, 1000);

describe("creation values", () => {
  it.each<[AnnotationType, Partial<Annotation>]>([
    ["highlight", { color: "#ff0000", opacity: 0.35, rects: [box] }],
    ["underline", { opacity: 0.35, rects: [box] }],
    ["strikethrough", { opacity: 0.35, rects: [box] }],
    ["sticky-note", { opacity: 1, x: 0.1, y: 0.2, width: 0.15, height: 0.1, text: "", isOpen: true }],
    ["text", { text: "", fontSize: 14, fontFamily: "Helvetica", bold: false, italic: false }],
    ["rectangle", { strokeWidth: 3, fill: "none", opacity: 1, color: "#ff0000" }],
    ["diamond", { strokeWidth: 3, fill: "none" }],
    ["line", { strokeWidth: 3, startPoint: { x: 0.1, y: 0.2 }, endPoint: { x: 0.4, y: 0.30000000000000004 } }],
    ["signature", { color: "#ffffff", opacity: 1 }],
    ["redact", { color: "#000000", opacity: 0.4 }],
  ])("%s", (type, expected) => {
    const a = make(type);
    expect(a).toMatchObject({ type, pageIndex: 1, createdAt: 1000, ...expected });
    expect(a.zIndex).toBeUndefined();
    expect(a.id).toMatch(/^ann_1000_\d+$/);
  });

  it("takes a line's box and a free-hand path's box from their points", () => {
    const line = createAnnotation(
      "line",
      { pageIndex: 0, box, startPoint: { x: 0.6, y: 0.1 }, endPoint: { x: 0.2, y: 0.5 } },
      prefs,
    );
    expect(line).toMatchObject({ x: 0.2, y: 0.1, startPoint: { x: 0.6, y: 0.1 }, endPoint: { x: 0.2, y: 0.5 } });
    expect(line.width).toBeCloseTo(0.4);
    const free = createAnnotation(
      "freehand",
      {
        pageIndex: 0,
        box,
        points: [
          { x: 0.3, y: 0.3 },
          { x: 0.1, y: 0.4 },
          { x: 0.2, y: 0.2 },
        ],
      },
      prefs,
    );
    expect(free).toMatchObject({ x: 0.1, y: 0.2, strokeWidth: 3 });
    expect(free.height).toBeCloseTo(0.2);
  });

  it("makes ids that never repeat", () => {
    const ids = new Set(Array.from({ length: 100 }, () => make("rectangle").id));
    expect(ids.size).toBe(100);
  });

  it("labels notes and text boxes with their text in lists only", () => {
    const t = (k: string) => `<${k}>`;
    expect(typeLabel(make("sticky-note", { text: "Ciao" }), t, true)).toBe("<properties_panel.type_sticky_note>: Ciao");
    expect(typeLabel(make("sticky-note", { text: "Ciao" }), t)).toBe("<properties_panel.type_sticky_note>");
    expect(typeLabel(make("rectangle"), t, true)).toBe("<properties_panel.type_rectangle>");
  });
});

describe("normaliseFontSize", () => {
  it.each([
    [3.2, 4],
    [97, 96],
    [10.3, 10.5],
    [10.2, 10],
    [12, 12],
    [Number.NaN, 10],
    [Number.POSITIVE_INFINITY, 10],
    ["12", 10],
    [undefined, 10],
  ])("%s gives %s", (input, expected) => {
    expect(normaliseFontSize(input)).toBe(expected);
  });
});

describe("toFlattenAnnotations", () => {
  const nulls = {
    stroke_width: null,
    text: null,
    font_size: null,
    font_family: null,
    bold: null,
    italic: null,
    signature_data: null,
    points: null,
    fill: null,
    fill_opacity: null,
    stroke_opacity: null,
  };

  it("sends nothing for no annotations", () => {
    expect(toFlattenAnnotations({})).toEqual([]);
  });

  it.each<[string, Annotation, object]>([
    [
      "rectangle",
      make("rectangle", { fill: "#00ff00", fillOpacity: 0.5 }),
      {
        ...nulls,
        type: "rectangle",
        page_index: 1,
        ...box,
        color: "#ff0000",
        opacity: 1,
        stroke_width: 3,
        fill: "#00ff00",
        fill_opacity: 0.5,
        stroke_opacity: 1,
      },
    ],
    [
      "text",
      make("text", { text: "Ciao", bold: true }),
      {
        ...nulls,
        type: "text",
        ...box,
        text: "Ciao",
        font_size: 14,
        font_family: "Helvetica",
        bold: true,
        italic: false,
      },
    ],
    [
      "sticky-note",
      make("sticky-note", { text: "nota" }),
      { ...nulls, type: "sticky-note", text: "nota", width: 0.15 },
    ],
    [
      "freehand",
      createAnnotation(
        "freehand",
        {
          pageIndex: 0,
          box,
          points: [
            { x: 0.1, y: 0.2 },
            { x: 0.3, y: 0.4 },
          ],
        },
        prefs,
      ),
      {
        ...nulls,
        type: "freehand",
        stroke_width: 3,
        points: [
          [0.1, 0.2],
          [0.3, 0.4],
        ],
      },
    ],
    [
      "line drawn from bottom left to top right",
      createAnnotation(
        "line",
        { pageIndex: 0, box, startPoint: { x: 0.1, y: 0.9 }, endPoint: { x: 0.8, y: 0.2 } },
        prefs,
      ),
      {
        ...nulls,
        type: "line",
        stroke_width: 3,
        points: [
          [0.1, 0.9],
          [0.8, 0.2],
        ],
      },
    ],
    [
      "arrow without its ends takes the box diagonal",
      { ...make("arrow"), startPoint: undefined, endPoint: undefined },
      {
        ...nulls,
        type: "arrow",
        stroke_width: 3,
        points: [
          [0.1, 0.2],
          [0.4, box.y + box.height],
        ],
      },
    ],
    [
      "signature",
      make("signature", { signatureData: "data:image/png;base64,AAAA" }),
      { ...nulls, type: "signature", color: "#ffffff", signature_data: "data:image/png;base64,AAAA" },
    ],
    [
      "redact (its label stays in the page)",
      make("redact", { label: "X" }),
      { ...nulls, type: "redact", opacity: 0.4 },
    ],
  ])("%s", (_name, annotation, expected) => {
    const [entry, ...rest] = toFlattenAnnotations([annotation]);
    expect(rest).toEqual([]);
    expect(entry).toMatchObject(expected);
    // Only the record's keys, with optional values as null rather than absent.
    expect(Object.keys(entry!).sort()).toEqual(
      ["type", "page_index", "x", "y", "width", "height", "color", "opacity", ...Object.keys(nulls)].sort(),
    );
  });

  it("sends one entry per rect of a markup kind, by zIndex, hidden ones included", () => {
    const h = make("highlight", {
      rects: [
        { x: 0.1, y: 0.1, width: 0.5, height: 0.02 },
        { x: 0.1, y: 0.13, width: 0.3, height: 0.02 },
      ],
      zIndex: 3,
    });
    const r = make("rectangle", { zIndex: 1, visible: false, locked: true, rotation: 30 });
    const u = make("underline", { zIndex: undefined });
    const out = toFlattenAnnotations({ [h.id]: h, [r.id]: r, [u.id]: u });
    expect(out.map((e) => e.type)).toEqual(["underline", "rectangle", "highlight", "highlight"]);
    expect(out.slice(2)).toMatchObject([
      { x: 0.1, y: 0.1, width: 0.5, color: "#ff0000", opacity: 0.35 },
      { x: 0.1, y: 0.13, width: 0.3, color: "#ff0000", opacity: 0.35 },
    ]);
  });

  it("covers every kind", () => {
    for (const type of ANNOTATION_TYPES) expect(toFlattenAnnotations([make(type)]).length).toBeGreaterThan(0);
  });
});

describe("effects", () => {
  it("reads absent effects and fields as their defaults", () => {
    const e = resolveEffects({ dropShadow: { enabled: true, blur: 9 } });
    expect(e.dropShadow).toEqual({ enabled: true, offsetX: 3, offsetY: 3, blur: 9, color: "#000000" });
    expect(e.extrude3d).toEqual({ enabled: false, depth: 5, angle: 135, color: "#666666" });
  });
});

describe("shapes", () => {
  it("computes the polygon and star points", () => {
    expect(regularPolygon(5)[0]).toEqual({ x: 0.5, y: 0 });
    expect(regularPolygon(5)[1]).toEqual({ x: 0.9755, y: 0.3455 });
    expect(regularPolygon(6)).toHaveLength(6);
    expect(regularPolygon(6)[3]).toEqual({ x: 0.5, y: 1 });
    const star = starPoints();
    expect(star).toHaveLength(10);
    expect(star[0]).toEqual({ x: 0.5, y: 0.02 });
    expect(star[1]).toEqual({ x: 0.6234, y: 0.3301 });
    expect(BUILTIN_SHAPES.map((s) => s.id)).toEqual([
      "rectangle",
      "ellipse",
      "triangle",
      "diamond",
      "pentagon",
      "hexagon",
      "star",
      "arrow-block",
      "cross",
    ]);
    expect(BUILTIN_SHAPES.find((s) => s.id === "cross")!.points).toHaveLength(12);
  });

  it("reads custom shapes, dropping damaged data, and writes the list back after a delete", () => {
    localStorage.setItem(KEYS.customShapes, "[{broken");
    expect(readCustomShapes()).toEqual([]);
    const shapes = [
      {
        id: "custom_1",
        name: "Mia",
        isCustom: true,
        points: [
          { x: 0, y: 0 },
          { x: 1, y: 1 },
          { x: 0, y: 1 },
        ],
        createdAt: 1,
      },
      { id: "custom_2", name: "Rotta", points: "no" },
      { id: "custom_3", name: "Altra", isCustom: true, points: [{ x: 0, y: 0 }], createdAt: 3 },
    ];
    localStorage.setItem(KEYS.customShapes, JSON.stringify(shapes));
    const store = createShapeStore();
    expect(store.getState().customShapes.map((s) => s.id)).toEqual(["custom_1", "custom_3"]);
    expect(store.getState().shapeById("custom_3")?.name).toBe("Altra");
    store.getState().setActiveShape("star");
    expect(store.getState().activeShape().id).toBe("star");
    store.getState().setActiveShape("custom_9");
    expect(store.getState().activeShape().id).toBe("rectangle");
    store.getState().deleteCustomShape("custom_1");
    expect(JSON.parse(localStorage.getItem(KEYS.customShapes)!).map((s: { id: string }) => s.id)).toEqual(["custom_3"]);
  });
});
