// The shapes menu beside the rail's shapes button: the built-in shapes (four of them drawable),
// the user's custom shapes (listed, deletable, not drawable in this version) and the disabled
// entry for drawing a new one. A press outside the menu and its button closes it.
import { PenTool, X } from "lucide-react";
import { useEffect, useRef, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { useAnnotationStore } from "../annotations/annotationStore";
import { UNSUPPORTED_HINT_KEY, type Tool } from "../annotations/model";
import { BUILTIN_SHAPES, ENABLED_SHAPE_IDS, shapeName, useShapeStore, type ShapeDef } from "../annotations/shapes";
import { RightTip } from "./RightTip";

/** The outline of a shape in a 28 px box: its points scaled into the inner 24 px square. */
export function ShapeIcon({ shape }: { shape: ShapeDef }) {
  const common = { fill: "none", stroke: "currentColor", strokeWidth: 1.5, strokeLinejoin: "round" as const };
  return (
    <svg width={28} height={28} viewBox="0 0 28 28" aria-hidden="true">
      {shape.id === "rectangle" && !shape.isCustom ? (
        <rect x={2} y={2} width={24} height={24} {...common} />
      ) : shape.id === "ellipse" && !shape.isCustom ? (
        <circle cx={14} cy={14} r={12} {...common} />
      ) : (
        <polygon points={(shape.points ?? []).map((p) => `${2 + p.x * 24},${2 + p.y * 24}`).join(" ")} {...common} />
      )}
    </svg>
  );
}

const cell =
  "flex size-8 items-center justify-center rounded-md text-muted-foreground hover:bg-secondary hover:text-foreground aria-pressed:bg-primary/20 aria-pressed:text-primary-emphasis aria-disabled:cursor-not-allowed aria-disabled:opacity-35 aria-disabled:hover:bg-transparent";
const caption = "px-1 pb-1 text-[10px] font-semibold tracking-wide text-muted-foreground uppercase";

export function ShapesMenu({ anchor, onClose }: { anchor: RefObject<HTMLElement | null>; onClose: () => void }) {
  const { t } = useTranslation();
  const activeShapeId = useShapeStore((s) => s.activeShapeId);
  const customShapes = useShapeStore((s) => s.customShapes);
  const card = useRef<HTMLDivElement | null>(null);
  const hint = t(UNSUPPORTED_HINT_KEY);

  useEffect(() => {
    const onPointerDown = (e: PointerEvent) => {
      const target = e.target as Node | null;
      if (card.current?.contains(target) || anchor.current?.contains(target)) return;
      onClose();
    };
    document.addEventListener("pointerdown", onPointerDown);
    return () => document.removeEventListener("pointerdown", onPointerDown);
  }, [anchor, onClose]);

  const choose = (shape: ShapeDef) => {
    useShapeStore.getState().setActiveShape(shape.id);
    useAnnotationStore.getState().setActiveTool(shape.id as Tool);
    onClose();
  };

  return (
    <div
      ref={card}
      role="group"
      data-state="open"
      aria-label={t("annotations_menu.shapes")}
      className="quiva-dropdown absolute top-0 left-full z-40 ml-2 w-[208px] rounded-lg border border-border bg-popover p-2 text-popover-foreground shadow-xl"
    >
      <div className={caption}>{t("viewer.shapes_builtin")}</div>
      <div className="grid grid-cols-5 gap-1">
        {BUILTIN_SHAPES.map((shape) => {
          const enabled = ENABLED_SHAPE_IDS.has(shape.id);
          const name = shapeName(shape, t);
          return (
            <RightTip key={shape.id} text={enabled ? name : `${name} — ${hint}`}>
              <button
                type="button"
                aria-label={name}
                aria-disabled={enabled ? undefined : true}
                aria-pressed={activeShapeId === shape.id}
                className={cell}
                onClick={() => enabled && choose(shape)}
              >
                <ShapeIcon shape={shape} />
              </button>
            </RightTip>
          );
        })}
      </div>
      {customShapes.length > 0 && (
        <>
          <div role="separator" className="my-2 h-px bg-border" />
          <div className={caption}>{t("viewer.shapes_custom")}</div>
          <div className="grid grid-cols-5 gap-1">
            {customShapes.map((shape) => {
              const name = shapeName(shape, t);
              return (
                <div key={shape.id} className="group relative">
                  <RightTip text={`${name} — ${hint}`}>
                    <button type="button" aria-label={name} aria-disabled className={cell}>
                      <ShapeIcon shape={shape} />
                    </button>
                  </RightTip>
                  <button
                    type="button"
                    aria-label={t("viewer.shapes_delete_custom")}
                    title={t("viewer.shapes_delete_custom")}
                    className="absolute -top-1 -right-1 flex size-4 items-center justify-center rounded-full bg-destructive text-destructive-foreground opacity-0 group-focus-within:opacity-100 group-hover:opacity-100 focus-visible:opacity-100"
                    onClick={() => useShapeStore.getState().deleteCustomShape(shape.id)}
                  >
                    <X size={10} aria-hidden="true" />
                  </button>
                </div>
              );
            })}
          </div>
        </>
      )}
      <div role="separator" className="my-2 h-px bg-border" />
      <RightTip text={hint}>
        <button
          type="button"
          aria-disabled
          className="flex h-7 w-full cursor-not-allowed items-center gap-2 rounded-md px-2 text-xs text-muted-foreground opacity-50"
        >
          <PenTool size={13} aria-hidden="true" />
          {t("viewer.shapes_draw_custom")}
        </button>
      </RightTip>
    </div>
  );
}
