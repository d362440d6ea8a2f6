// The annotation tool rail at the left edge of the editor row: one button per tool with its
// letter, the shapes button and its menu, and the delete button of the selected annotation. The
// tool letters work from anywhere in the window while no field, dialog or menu takes the keys.
import { Shapes, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../state/appStore";
import { useAnnotationStore } from "../annotations/annotationStore";
import { UNSUPPORTED_HINT_KEY } from "../annotations/model";
import { RAIL_TOOLS, SHAPE_TOOLS, isSupportedTool, toolForKey } from "./railTools";
import { RightTip } from "./RightTip";
import { ShapesMenu } from "./ShapesMenu";

export const RAIL_WIDTH = { initial: 44, min: 36, max: 80 };

export const clampRailWidth = (width: number) => Math.min(RAIL_WIDTH.max, Math.max(RAIL_WIDTH.min, Math.round(width)));

const railButton =
  "flex size-6 shrink-0 items-center justify-center rounded-md text-muted-foreground hover:bg-secondary hover:text-foreground aria-pressed:bg-primary/20 aria-pressed:text-primary-emphasis aria-disabled:pointer-events-auto aria-disabled:cursor-not-allowed aria-disabled:opacity-35 aria-disabled:hover:bg-transparent aria-disabled:hover:text-muted-foreground";

function Separator() {
  return <div role="separator" className="my-1 h-px w-6 shrink-0 bg-border" />;
}

export function ToolRail() {
  const { t } = useTranslation();
  const activeTool = useAnnotationStore((s) => s.activeTool);
  const selectedId = useAnnotationStore((s) => s.selectedId);
  const hasSelection = useAnnotationStore((s) => s.selectedId !== null && s.annotations[s.selectedId] !== undefined);
  const [width, setWidth] = useState(RAIL_WIDTH.initial);
  const [shapesOpen, setShapesOpen] = useState(false);
  const drag = useRef<{ x: number; width: number } | null>(null);
  const shapesButton = useRef<HTMLButtonElement | null>(null);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const tool = toolForKey(e, useAppStore.getState().textEditMode);
      if (!tool) return;
      e.preventDefault();
      useAnnotationStore.getState().setActiveTool(tool);
      setShapesOpen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const hint = t(UNSUPPORTED_HINT_KEY);
  return (
    <nav
      aria-label={t("annotations_menu.rail")}
      className="relative flex shrink-0 flex-col items-center gap-1 overflow-visible border-r border-border bg-sidebar py-2"
      style={{ width, order: -20 }}
      data-testid="tool-rail"
    >
      {RAIL_TOOLS.map(({ tool, label, letter, icon: Icon }) => {
        const supported = isSupportedTool(tool);
        const name = t(label);
        return (
          <RightTip key={tool} text={supported ? `${name} (${letter})` : `${name} (${letter}) — ${hint}`}>
            <button
              type="button"
              aria-label={name}
              aria-pressed={activeTool === tool}
              aria-disabled={supported ? undefined : true}
              aria-keyshortcuts={letter}
              className={railButton}
              onClick={() => {
                if (!supported) return;
                useAnnotationStore.getState().setActiveTool(tool);
                setShapesOpen(false);
              }}
            >
              <Icon size={15} aria-hidden="true" />
            </button>
          </RightTip>
        );
      })}
      <div className="relative">
        <RightTip text={`${t("annotations_menu.shapes")} (Q)`}>
          <button
            ref={shapesButton}
            type="button"
            aria-label={`${t("annotations_menu.shapes")} (Q)`}
            aria-pressed={SHAPE_TOOLS.has(activeTool)}
            aria-expanded={shapesOpen}
            aria-haspopup="true"
            className={railButton}
            onClick={() => setShapesOpen((o) => !o)}
          >
            <Shapes size={15} aria-hidden="true" />
          </button>
        </RightTip>
        {shapesOpen && <ShapesMenu anchor={shapesButton} onClose={() => setShapesOpen(false)} />}
      </div>
      {hasSelection && (
        <>
          <Separator />
          <RightTip text={t("annotation_toolbar.delete_annotation")}>
            <button
              type="button"
              aria-label={t("annotation_toolbar.delete_annotation")}
              className={`${railButton} hover:text-destructive`}
              onClick={() => selectedId && useAnnotationStore.getState().deleteAnnotation(selectedId)}
            >
              <Trash2 size={15} aria-hidden="true" />
            </button>
          </RightTip>
        </>
      )}
      <div
        role="separator"
        aria-orientation="vertical"
        aria-valuemin={RAIL_WIDTH.min}
        aria-valuemax={RAIL_WIDTH.max}
        aria-valuenow={width}
        className="absolute inset-y-0 -right-0.5 w-1 cursor-col-resize hover:bg-primary/40"
        onPointerDown={(e) => {
          e.preventDefault();
          e.currentTarget.setPointerCapture?.(e.pointerId);
          drag.current = { x: e.clientX, width };
        }}
        onPointerMove={(e) => {
          const start = drag.current;
          if (start) setWidth(clampRailWidth(start.width + e.clientX - start.x));
        }}
        onPointerUp={() => (drag.current = null)}
        onPointerCancel={() => (drag.current = null)}
      />
    </nav>
  );
}
