// One annotation drawn on the layer's surface (units: the page image's pixels, W × H). Items are
// memoised on their record: a gesture that changes one record redraws that item only. Presses
// are caught by the layer through `data-annotation-id`; the text box and the sticky note carry
// their own editors.
import { StickyNote } from "lucide-react";
import { memo, useCallback, useEffect, useLayoutEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useAnnotationStore } from "./annotationStore";
import { lineEnds, resolveEffects, type Annotation, type FontFamily } from "./model";

export const CSS_FAMILIES: Readonly<Record<FontFamily, string>> = {
  Helvetica: "Helvetica, Arial, sans-serif",
  Times: "'Times New Roman', Times, serif",
  Courier: "'Courier New', Courier, monospace",
};

/** Keys that, in a text box, delete the whole annotation. */
export function isDeleteKey(e: Pick<KeyboardEvent, "key" | "code">): boolean {
  const key = e.key.toLowerCase();
  return key === "delete" || key === "del" || key === "canc" || e.code === "Delete";
}

const hasFill = (fill: string | undefined) => fill !== undefined && fill !== "" && fill !== "none";

/** Points of the unit-box outline of a drawn shape, in units. */
export function outlinePoints(type: "triangle" | "diamond", x: number, y: number, w: number, h: number): string {
  const unit =
    type === "triangle"
      ? [
          [0.5, 0],
          [0, 1],
          [1, 1],
        ]
      : [
          [0.5, 0],
          [1, 0.5],
          [0.5, 1],
          [0, 0.5],
        ];
  return unit.map(([ux, uy]) => `${x + ux! * w},${y + uy! * h}`).join(" ");
}

/** An arrowhead of 10 × 7 scaled by the stroke, tip at `end`, pointing from `start`. */
export function arrowHead(sx: number, sy: number, ex: number, ey: number, stroke: number): string {
  const angle = Math.atan2(ey - sy, ex - sx);
  const length = 10 * Math.max(1, stroke / 2);
  const half = 3.5 * Math.max(1, stroke / 2);
  const bx = ex - Math.cos(angle) * length;
  const by = ey - Math.sin(angle) * length;
  const nx = -Math.sin(angle) * half;
  const ny = Math.cos(angle) * half;
  return `${ex},${ey} ${bx + nx},${by + ny} ${bx - nx},${by - ny}`;
}

interface ItemProps {
  annotation: Annotation;
  W: number;
  H: number;
  selected: boolean;
}

function Shape({ a, W, H }: { a: Annotation; W: number; H: number }) {
  const x = a.x * W;
  const y = a.y * H;
  const w = a.width * W;
  const h = a.height * H;
  const paint = {
    stroke: a.color,
    strokeOpacity: a.strokeOpacity ?? 1,
    strokeWidth: a.strokeWidth ?? 2,
    fill: hasFill(a.fill) ? a.fill : "none",
    fillOpacity: a.fillOpacity ?? 1,
  };
  // Under the outline, a wider invisible one catches the pointer, as for lines.
  const outline = (props: object) => {
    switch (a.type) {
      case "rectangle":
        return <rect x={x} y={y} width={w} height={h} {...props} />;
      case "ellipse":
        return <ellipse cx={x + w / 2} cy={y + h / 2} rx={Math.max(1, w / 2)} ry={Math.max(1, h / 2)} {...props} />;
      case "triangle":
      case "diamond":
        return <polygon points={outlinePoints(a.type, x, y, w, h)} {...props} />;
      default:
        return null;
    }
  };
  return (
    <>
      {outline({ ...hitLine(paint.strokeWidth), fill: "none" })}
      {outline(paint)}
    </>
  );
}

function hitLine(width: number) {
  return { stroke: "transparent", strokeWidth: Math.max(12, width + 8), pointerEvents: "stroke" as const };
}

function Drawing({ a, W, H, selected }: { a: Annotation; W: number; H: number; selected: boolean }): ReactNode {
  const x = a.x * W;
  const y = a.y * H;
  const w = a.width * W;
  const h = a.height * H;
  switch (a.type) {
    case "highlight":
      return (
        <g fill={a.color} fillOpacity={a.opacity}>
          {(a.rects ?? [a]).map((r, i) => (
            <rect key={i} x={r.x * W} y={r.y * H} width={r.width * W} height={r.height * H} />
          ))}
        </g>
      );
    case "underline":
    case "strikethrough":
      return (
        <g>
          {(a.rects ?? [a]).map((r, i) => {
            const ly = a.type === "underline" ? (r.y + r.height) * H : (r.y + r.height / 2) * H;
            const x1 = r.x * W;
            const x2 = (r.x + r.width) * W;
            return (
              <g key={i}>
                <line x1={x1} x2={x2} y1={ly} y2={ly} stroke="transparent" strokeWidth={12} pointerEvents="stroke" />
                <line x1={x1} x2={x2} y1={ly} y2={ly} stroke={a.color} strokeOpacity={a.opacity} strokeWidth={2} />
              </g>
            );
          })}
        </g>
      );
    case "freehand": {
      const points = (a.points ?? []).map((p) => `${p.x * W},${p.y * H}`).join(" ");
      const sw = a.strokeWidth ?? 2;
      return (
        <g fill="none" strokeLinecap="round" strokeLinejoin="round">
          <polyline points={points} {...hitLine(sw)} />
          <polyline points={points} stroke={a.color} strokeWidth={sw} strokeOpacity={a.opacity} />
        </g>
      );
    }
    case "rectangle":
    case "ellipse":
    case "triangle":
    case "diamond":
      return <Shape a={a} W={W} H={H} />;
    case "polygon": {
      const pts = a.shapePoints ?? [];
      if (pts.length < 2) return null;
      return (
        <polygon
          points={pts.map((p) => `${p.x * W},${p.y * H}`).join(" ")}
          stroke={a.color}
          strokeOpacity={a.strokeOpacity ?? 1}
          strokeWidth={a.strokeWidth ?? 2}
          fill={hasFill(a.fill) ? a.fill : "none"}
          fillOpacity={a.fillOpacity ?? 1}
          opacity={a.opacity}
        />
      );
    }
    case "line":
    case "arrow": {
      const { start, end } = lineEnds(a);
      const [sx, sy, ex, ey] = [start.x * W, start.y * H, end.x * W, end.y * H];
      const sw = a.strokeWidth ?? 2;
      return (
        <g opacity={a.opacity}>
          <line x1={sx} y1={sy} x2={ex} y2={ey} {...hitLine(sw)} />
          <line x1={sx} y1={sy} x2={ex} y2={ey} stroke={a.color} strokeWidth={sw} strokeLinecap="round" />
          {a.type === "arrow" && <polygon points={arrowHead(sx, sy, ex, ey, sw)} fill={a.color} />}
        </g>
      );
    }
    case "signature":
      return <SignatureDrawing a={a} x={x} y={y} w={w} h={h} />;
    case "redact":
      return (
        <RedactDrawing
          x={x}
          y={y}
          w={w}
          h={h}
          color={a.color}
          opacity={a.opacity}
          label={a.label}
          proposed={a.preview === true}
        />
      );
    case "text":
      return <TextBox a={a} W={W} H={H} selected={selected} />;
    case "sticky-note":
      return <StickyNoteCard a={a} W={W} H={H} />;
  }
}

function SignatureDrawing({ a, x, y, w, h }: { a: Annotation; x: number; y: number; w: number; h: number }) {
  const { t } = useTranslation();
  const framed = a.color.toLowerCase() !== "#ffffff";
  return (
    <g>
      {framed && (
        <rect
          x={x}
          y={y}
          width={w}
          height={h}
          fill={`${a.color}20`}
          stroke={a.color}
          strokeWidth={1}
          style={{ filter: `drop-shadow(0 0 1px ${a.color})` }}
        />
      )}
      {!framed && <rect x={x} y={y} width={w} height={h} fill="transparent" />}
      {a.signatureData && (
        <image
          href={a.signatureData}
          x={x}
          y={y}
          width={w}
          height={h}
          preserveAspectRatio="xMidYMid meet"
          opacity={a.opacity}
          aria-label={t("annotation_layer.signature_alt")}
        />
      )}
    </g>
  );
}

export function RedactDrawing({
  x,
  y,
  w,
  h,
  color,
  opacity,
  label,
  preview = false,
  proposed = false,
}: {
  x: number;
  y: number;
  w: number;
  h: number;
  color: string;
  opacity: number;
  label?: string;
  /** The box being drawn. */
  preview?: boolean;
  /** A box the assistant proposed and the user has not confirmed: see-through, long dashes. */
  proposed?: boolean;
}) {
  const { t } = useTranslation();
  const size = preview ? 10 : Math.min(0.15 * w, 12);
  return (
    <g data-redaction-proposed={proposed ? "" : undefined}>
      <rect
        x={x}
        y={y}
        width={w}
        height={h}
        fill={color}
        fillOpacity={proposed ? Math.min(opacity, 0.35) : opacity}
        stroke={proposed ? "#f59e0b" : "#dc2626"}
        strokeWidth={preview || proposed ? 2 : 1.5}
        strokeDasharray={proposed ? "8 4" : preview ? "6 3" : "4 2"}
      />
      <text
        x={x + w / 2}
        y={y + h / 2}
        fill="#ffffff"
        fontWeight="bold"
        fontSize={size}
        textAnchor="middle"
        dominantBaseline="central"
        pointerEvents="none"
      >
        {label || t("annotation_layer.redacted_stamp")}
      </text>
    </g>
  );
}

/**
 * The store interaction of a stretch of typing: from focus to blur, and ended as well when the
 * editor goes away while focused (a removed element gets no blur), so no interaction stays open.
 */
function useTypingInteraction(onFocus?: () => void) {
  const open = useRef(false);
  const end = useCallback(() => {
    if (!open.current) return;
    open.current = false;
    useAnnotationStore.getState().endInteraction();
  }, []);
  useEffect(() => end, [end]);
  return {
    onFocus: () => {
      onFocus?.();
      if (open.current) return;
      open.current = true;
      useAnnotationStore.getState().beginInteraction();
    },
    onBlur: end,
  };
}

/** Text style of a text annotation at `fontSize` pt (1.5 units per point). */
function textStyle(a: Annotation) {
  const size = (a.fontSize ?? 10) * 1.5;
  return {
    color: a.color,
    // An opacity of 1 is left out: WebKit then keeps repainting edited text inside the surface.
    opacity: a.opacity === 1 ? undefined : a.opacity,
    fontSize: size,
    lineHeight: 1.15,
    fontFamily: CSS_FAMILIES[a.fontFamily ?? "Helvetica"],
    fontWeight: a.bold ? 700 : 400,
    fontStyle: a.italic ? "italic" : "normal",
    padding: "0 2px",
    whiteSpace: "pre-wrap" as const,
    overflowWrap: "break-word" as const,
    margin: 0,
    boxSizing: "border-box" as const,
  };
}

function TextBox({ a, W, H, selected }: { a: Annotation; W: number; H: number; selected: boolean }) {
  const size = a.fontSize ?? 10;
  const w = Math.max(a.width * W, Math.max(10, size * 1.5 * 0.9));
  const h = Math.max(a.height * H, Math.max(12, size * 1.5 * 1.35));
  return (
    <foreignObject x={a.x * W} y={a.y * H} width={w} height={h} overflow="visible">
      {selected ? (
        <TextEditor a={a} H={H} />
      ) : (
        <div style={{ ...textStyle(a), width: "100%", minHeight: "100%", cursor: "inherit" }}>
          {a.text ? a.text : "\u00a0"}
        </div>
      )}
    </foreignObject>
  );
}

/** The one-row editor of a selected text box; it grows with its text (no undo step of its own). */
function TextEditor({ a, H }: { a: Annotation; H: number }) {
  const { t } = useTranslation();
  const ref = useRef<HTMLTextAreaElement>(null);
  const store = useAnnotationStore;
  const typing = useTypingInteraction();
  useEffect(() => {
    ref.current?.focus({ preventScroll: true });
  }, []);
  useLayoutEffect(() => {
    const frame = requestAnimationFrame(() => {
      const el = ref.current;
      if (!el) return;
      const style = getComputedStyle(el);
      const borders = (parseFloat(style.borderTopWidth) || 0) + (parseFloat(style.borderBottomWidth) || 0);
      el.style.height = "auto";
      const height = Math.max(el.scrollHeight, Math.ceil((a.fontSize ?? 10) * 1.5 * 1.15) + 2) + borders;
      el.style.height = `${height}px`;
      const current = store.getState().annotations[a.id];
      if (current && Math.abs(current.height - height / H) > 0.0005)
        store.getState().updateAnnotation(a.id, { height: height / H }, { history: "none" });
    });
    return () => cancelAnimationFrame(frame);
  }, [a.id, a.text, a.fontSize, a.fontFamily, a.bold, a.italic, H, store]);
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    e.stopPropagation();
    if (isDeleteKey(e)) {
      e.preventDefault();
      store.getState().deleteAnnotation(a.id);
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.currentTarget.blur();
    }
  };
  return (
    <textarea
      ref={ref}
      data-annotation-editor=""
      rows={1}
      value={a.text ?? ""}
      placeholder={t("annotation_layer.write_text")}
      aria-label={t("annotation_layer.text_label")}
      onChange={(e) => store.getState().updateAnnotation(a.id, { text: e.target.value })}
      {...typing}
      onKeyDown={onKeyDown}
      onPointerDown={(e) => e.stopPropagation()}
      style={{
        ...textStyle(a),
        width: "100%",
        resize: "none",
        overflow: "hidden",
        background: "transparent",
        caretColor: a.color,
        border: "1px dashed rgba(59,130,246,0.5)",
        outline: "none",
        display: "block",
      }}
    />
  );
}

function StickyNoteCard({ a, W, H }: { a: Annotation; W: number; H: number }) {
  const { t } = useTranslation();
  const store = useAnnotationStore;
  const x = a.x * W;
  const y = a.y * H;
  const typing = useTypingInteraction(() => store.getState().selectAnnotation(a.id));
  const setOpen = (isOpen: boolean) => {
    if (!isOpen) typing.onBlur();
    store.getState().updateAnnotation(a.id, { isOpen }, { history: "none" });
  };
  if (!a.isOpen) {
    return (
      <foreignObject x={x} y={y} width={28} height={28}>
        <button
          type="button"
          className="annotation-note-button"
          style={{ background: a.color }}
          aria-label={t("annotation_layer.open_note")}
          onClick={() => setOpen(true)}
        >
          <StickyNote size={16} aria-hidden="true" />
        </button>
      </foreignObject>
    );
  }
  const w = Math.max(a.width * W, 160);
  const h = Math.max(a.height * H, 90);
  return (
    <foreignObject x={x} y={y} width={w} height={h} overflow="visible">
      <div
        className="annotation-note"
        style={{ background: a.color, opacity: a.opacity === 1 ? undefined : a.opacity }}
      >
        <div className="annotation-note-header">
          <span>{t("annotation_layer.note_title")}</span>
          <button
            type="button"
            aria-label={t("annotation_layer.close_note")}
            onPointerDown={(e) => e.stopPropagation()}
            onClick={() => setOpen(false)}
          >
            ×
          </button>
        </div>
        <textarea
          data-annotation-editor=""
          value={a.text ?? ""}
          placeholder={t("annotation_layer.write_note")}
          aria-label={t("annotation_layer.note_text_label")}
          onChange={(e) => store.getState().updateAnnotation(a.id, { text: e.target.value })}
          {...typing}
          onKeyDown={(e) => e.stopPropagation()}
          onPointerDown={(e) => e.stopPropagation()}
        />
      </div>
    </foreignObject>
  );
}

/** The filter chain of a record's enabled effects, or null when none is on. */
function EffectFilter({ id, a }: { id: string; a: Annotation }) {
  const e = resolveEffects(a.effects);
  if (!(e.blur.enabled || e.dropShadow.enabled || e.outerGlow.enabled || e.bevel.enabled)) return null;
  const steps: ReactNode[] = [];
  let last = "SourceGraphic";
  if (e.blur.enabled) {
    steps.push(<feGaussianBlur key="blur" in={last} stdDeviation={e.blur.radius} result="blurred" />);
    last = "blurred";
  }
  if (e.dropShadow.enabled) {
    const d = e.dropShadow;
    steps.push(
      <feDropShadow
        key="shadow"
        in={last}
        dx={d.offsetX}
        dy={d.offsetY}
        stdDeviation={d.blur}
        floodColor={d.color}
        floodOpacity={0.6}
        result="shadowed"
      />,
    );
    last = "shadowed";
  }
  if (e.outerGlow.enabled) {
    const g = e.outerGlow;
    steps.push(
      <feGaussianBlur key="glow-blur" in="SourceAlpha" stdDeviation={g.blur} result="glowAlpha" />,
      <feFlood key="glow-flood" floodColor={g.color} floodOpacity={g.opacity} result="glowColour" />,
      <feComposite key="glow-comp" in="glowColour" in2="glowAlpha" operator="in" result="glow" />,
      <feMerge key="glow-merge" result="glowed">
        <feMergeNode in="glow" />
        <feMergeNode in={last} />
      </feMerge>,
    );
    last = "glowed";
  }
  if (e.bevel.enabled) {
    const b = e.bevel;
    steps.push(
      <feGaussianBlur key="bevel-blur" in="SourceAlpha" stdDeviation={1} result="bevelAlpha" />,
      <feDiffuseLighting
        key="bevel-light"
        in="bevelAlpha"
        surfaceScale={b.height}
        diffuseConstant={0.8}
        lightingColor="#ffffff"
        result="bevelLit"
      >
        <feDistantLight azimuth={b.angle} elevation={(0.8 * 180) / Math.PI} />
      </feDiffuseLighting>,
      <feComposite key="bevel-in" in="bevelLit" in2="SourceAlpha" operator="in" result="bevel" />,
      <feMerge key="bevel-merge" result="bevelled">
        <feMergeNode in="bevel" />
        <feMergeNode in={last} />
      </feMerge>,
    );
  }
  return (
    <filter id={id} x="-50%" y="-50%" width="200%" height="200%">
      {steps}
    </filter>
  );
}

export const AnnotationItem = memo(function AnnotationItem({ annotation: a, W, H, selected }: ItemProps) {
  const rotation = a.rotation ?? 0;
  const cx = (a.x + a.width / 2) * W;
  const cy = (a.y + a.height / 2) * H;
  const effects = a.effects ? resolveEffects(a.effects) : null;
  const filterId = `annotation-fx-${a.id}`;
  const filtered =
    effects &&
    (effects.blur.enabled || effects.dropShadow.enabled || effects.outerGlow.enabled || effects.bevel.enabled);
  const drawing = <Drawing a={a} W={W} H={H} selected={selected} />;
  let body: ReactNode = drawing;
  if (effects?.extrude3d.enabled) {
    const x3 = effects.extrude3d;
    const rad = (x3.angle * Math.PI) / 180;
    const copies: ReactNode[] = [];
    for (let i = Math.max(1, Math.round(x3.depth)); i >= 1; i--)
      copies.push(
        <g
          key={i}
          transform={`translate(${Math.cos(rad) * i} ${Math.sin(rad) * i})`}
          opacity={1 - (0.4 * i) / x3.depth}
          fill={x3.color}
          stroke={x3.color}
          style={{ filter: "brightness(0.7)" }}
          pointerEvents="none"
        >
          {drawing}
        </g>,
      );
    body = (
      <>
        {copies}
        {drawing}
      </>
    );
  }
  const locked = a.locked === true;
  return (
    <g
      data-annotation-id={a.id}
      data-annotation-type={a.type}
      transform={rotation ? `rotate(${rotation} ${cx} ${cy})` : undefined}
      style={{ cursor: locked ? "not-allowed" : "grab" }}
      filter={filtered ? `url(#${filterId})` : undefined}
    >
      {filtered && (
        <defs>
          <EffectFilter id={filterId} a={a} />
        </defs>
      )}
      {body}
    </g>
  );
});

export type { ItemProps as AnnotationItemProps };
export { hasFill };
