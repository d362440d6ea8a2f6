// The sidebar's layer list: the current document's annotations by page, in stacking order, with
// a filter by kind. Each row shows, hides, locks, recolours or deletes its annotation; a click
// goes to its page and selects it; dragging a row's grip restacks the listed annotations as
// one undo step.
import { Eye, EyeOff, GripVertical, Layers, Lock, LockOpen, Trash2 } from "lucide-react";
import { useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useTranslation } from "react-i18next";
import { useAnnotationStore } from "../annotations/annotationStore";
import {
  ANNOTATION_TYPES,
  TYPE_LABEL_KEYS,
  typeLabel,
  type Annotation,
  type AnnotationType,
} from "../annotations/model";
import { KIND_ICONS } from "../annotationIcons";

/** How far the rows between a dragged row and its gap move aside. */
export const ROW_SHIFT_PX = 40;

const byZ = (a: Annotation, b: Annotation) => (a.zIndex ?? 0) - (b.zIndex ?? 0);

interface Drag {
  id: string;
  /** The dragged row's place in the shown order. */
  from: number;
  startY: number;
  dy: number;
  /** The gap in the shown order: the row goes before the row at this place (length: at the end). */
  gap: number;
  moved: boolean;
}

/**
 * The gap nearest the pointer: before the row whose centre is nearest when the pointer is above
 * that centre, after it otherwise. `centres` are the rows' vertical centres in the shown order.
 */
export function gapAt(pointerY: number, centres: number[], dragged: number): number {
  let best = -1;
  let distance = Infinity;
  centres.forEach((centre, i) => {
    if (i === dragged) return;
    const d = Math.abs(pointerY - centre);
    if (d < distance) {
      distance = d;
      best = i;
    }
  });
  if (best < 0) return dragged;
  return pointerY < centres[best]! ? best : best + 1;
}

/**
 * The new stacking of `listed` (in zIndex order) when the row `id`, shown at `from` in `shown`,
 * is dropped into the gap `gap` of `shown`: the ids in their new order, or null when the gap is
 * directly before or after the row, which changes nothing.
 */
export function restack(
  listed: Annotation[],
  shown: Annotation[],
  id: string,
  from: number,
  gap: number,
): string[] | null {
  if (gap === from || gap === from + 1) return null;
  const order = listed.map((a) => a.id).filter((other) => other !== id);
  // The gap sits before the row shown at `gap`, or after the last row.
  const before = shown[gap];
  const at = before ? order.indexOf(before.id) : order.indexOf(shown[shown.length - 1]!.id) + 1;
  order.splice(at < 0 ? order.length : at, 0, id);
  return order;
}

function LayerRow({
  a,
  index,
  selected,
  drag,
  onGrip,
  onOpen,
}: {
  a: Annotation;
  index: number;
  selected: boolean;
  drag: Drag | null;
  onGrip: (e: ReactPointerEvent<HTMLElement>, a: Annotation, index: number) => void;
  onOpen: (a: Annotation) => void;
}) {
  const { t } = useTranslation();
  const store = () => useAnnotationStore.getState();
  const hidden = a.visible === false;
  const locked = a.locked === true;
  const Icon = KIND_ICONS[a.type];
  const name = typeLabel(a, t, true);
  const dragged = drag?.id === a.id;
  let shift = 0;
  if (drag && !dragged && drag.moved) {
    if (drag.gap > drag.from && index > drag.from && index < drag.gap) shift = -ROW_SHIFT_PX;
    if (drag.gap < drag.from && index >= drag.gap && index < drag.from) shift = ROW_SHIFT_PX;
  }
  const iconButton =
    "flex size-6 shrink-0 items-center justify-center rounded text-muted-foreground hover:bg-secondary hover:text-foreground";
  return (
    <div
      role="button"
      tabIndex={0}
      data-layer-row={index}
      data-layer-id={a.id}
      aria-current={selected ? "true" : undefined}
      aria-label={name}
      onClick={() => !drag && onOpen(a)}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
        e.preventDefault();
        onOpen(a);
      }}
      className={`relative flex h-10 items-center gap-1 border-l-2 pr-1 pl-0.5 text-[12px] outline-none focus-visible:ring-1 focus-visible:ring-ring ${
        selected ? "border-primary-emphasis bg-primary/15" : "border-transparent hover:bg-secondary/60"
      } ${hidden ? "opacity-40" : ""} ${dragged ? "z-10 bg-popover shadow-lg" : ""}`}
      style={{
        transform: dragged ? `translateY(${drag!.dy}px)` : shift ? `translateY(${shift}px)` : undefined,
        transition: dragged ? "none" : "transform 150ms ease",
      }}
    >
      <span
        aria-label={t("annotations_tab.drag_layer")}
        title={t("annotations_tab.drag_layer")}
        data-layer-grip
        className="flex h-full w-4 shrink-0 cursor-grab touch-none items-center justify-center text-muted-foreground"
        onPointerDown={(e) => onGrip(e, a, index)}
        onClick={(e) => e.stopPropagation()}
      >
        <GripVertical size={13} aria-hidden="true" />
      </span>
      <button
        type="button"
        className={iconButton}
        aria-label={t(hidden ? "annotations_tab.show_layer" : "annotations_tab.hide_layer")}
        title={t(hidden ? "annotations_tab.show_layer" : "annotations_tab.hide_layer")}
        onClick={(e) => {
          e.stopPropagation();
          store().updateAnnotation(a.id, { visible: hidden });
        }}
      >
        {hidden ? <EyeOff size={13} aria-hidden="true" /> : <Eye size={13} aria-hidden="true" />}
      </button>
      <button
        type="button"
        className={`${iconButton} ${locked ? "text-warning" : ""}`}
        aria-label={t(locked ? "annotations_tab.unlock_layer" : "annotations_tab.lock_layer")}
        title={t(locked ? "annotations_tab.unlock_layer" : "annotations_tab.lock_layer")}
        onClick={(e) => {
          e.stopPropagation();
          store().updateAnnotation(a.id, { locked: !locked });
        }}
      >
        {locked ? <Lock size={13} aria-hidden="true" /> : <LockOpen size={13} aria-hidden="true" />}
      </button>
      <label
        className="relative size-4 shrink-0 cursor-pointer overflow-hidden rounded-sm border border-border"
        style={{ backgroundColor: a.color }}
        title={t("annotations_tab.change_color")}
        onClick={(e) => e.stopPropagation()}
      >
        <input
          type="color"
          aria-label={t("annotations_tab.change_color")}
          value={/^#[0-9a-f]{6}$/i.test(a.color) ? a.color.toLowerCase() : "#000000"}
          onFocus={() => store().beginInteraction()}
          onBlur={() => store().endInteraction()}
          onChange={(e) => store().updateAnnotation(a.id, { color: e.target.value })}
          className="absolute inset-0 size-full cursor-pointer opacity-0"
        />
      </label>
      <Icon size={13} className="ml-1 shrink-0 text-muted-foreground" aria-hidden="true" />
      <span className="min-w-0 flex-1 truncate" title={name}>
        {name}
      </span>
      <button
        type="button"
        className={`${iconButton} hover:text-destructive`}
        aria-label={t("annotations_tab.delete_layer")}
        title={t("annotations_tab.delete_layer")}
        onClick={(e) => {
          e.stopPropagation();
          store().deleteAnnotation(a.id);
        }}
      >
        <Trash2 size={13} aria-hidden="true" />
      </button>
    </div>
  );
}

export function AnnotationsTab({ goTo }: { goTo: (pageIndex: number) => void }) {
  const { t } = useTranslation();
  const annotations = useAnnotationStore((s) => s.annotations);
  const selectedId = useAnnotationStore((s) => s.selectedId);
  const [filter, setFilter] = useState<AnnotationType | "all">("all");
  const [drag, setDrag] = useState<Drag | null>(null);
  const list = useRef<HTMLDivElement | null>(null);

  const all = useMemo(() => Object.values(annotations), [annotations]);
  const counts = useMemo(() => {
    const c = new Map<AnnotationType, number>();
    for (const a of all) c.set(a.type, (c.get(a.type) ?? 0) + 1);
    return c;
  }, [all]);
  const active = filter !== "all" && !counts.has(filter) ? "all" : filter;
  // The listed annotations in stacking order, and the same grouped by page as the rows show them.
  const listed = useMemo(() => all.filter((a) => active === "all" || a.type === active).sort(byZ), [all, active]);
  const shown = useMemo(() => [...listed].sort((a, b) => a.pageIndex - b.pageIndex), [listed]);
  const pages = useMemo(() => [...new Set(shown.map((a) => a.pageIndex))], [shown]);

  const open = (a: Annotation) => {
    goTo(a.pageIndex);
    useAnnotationStore.getState().selectAnnotation(a.id);
  };

  const centres = () =>
    [...(list.current?.querySelectorAll<HTMLElement>("[data-layer-row]") ?? [])]
      .sort((x, y) => Number(x.dataset.layerRow) - Number(y.dataset.layerRow))
      .map((row) => {
        const box = row.getBoundingClientRect();
        return box.top + box.height / 2;
      });

  const onGrip = (e: ReactPointerEvent<HTMLElement>, a: Annotation, index: number) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    useAnnotationStore.getState().selectAnnotation(a.id);
    // Centres of the rows where they rest, measured once before any of them moves.
    const rest = centres();
    const startY = e.clientY;
    let current: Drag = { id: a.id, from: index, startY, dy: 0, gap: index, moved: false };
    setDrag(current);
    const onMove = (m: PointerEvent) => {
      current = { ...current, dy: m.clientY - startY, gap: gapAt(m.clientY, rest, index), moved: true };
      setDrag(current);
    };
    const onUp = () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onUp);
      const order = current.moved ? restack(listed, shown, a.id, index, current.gap) : null;
      if (order) {
        const store = useAnnotationStore.getState();
        store.beginInteraction();
        order.forEach((id, z) => store.reorderAnnotation(id, z));
        store.endInteraction();
      }
      // The click that follows the release is part of the drag.
      setTimeout(() => setDrag(null), 0);
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onUp);
  };

  let rowIndex = 0;
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="border-b border-border p-2">
        <select
          aria-label={t("annotations_tab.filter_label")}
          value={active}
          onChange={(e) => setFilter(e.target.value as AnnotationType | "all")}
          className="h-7 w-full rounded-md border border-input bg-background px-2 text-[12px] outline-none focus:border-ring"
        >
          <option value="all">{`${t("annotations_tab.all_layers")} (${all.length})`}</option>
          {ANNOTATION_TYPES.filter((type) => counts.has(type)).map((type) => (
            <option key={type} value={type}>{`${t(TYPE_LABEL_KEYS[type])} (${counts.get(type)})`}</option>
          ))}
        </select>
      </div>
      {shown.length === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-2 p-6 text-center text-xs text-muted-foreground">
          <Layers size={24} aria-hidden="true" />
          {t("annotations_tab.no_layers")}
        </div>
      ) : (
        <div ref={list} className="sidebar-scroll" data-layer-list>
          {pages.map((page) => (
            <section key={page} aria-label={`${t("status_bar.page")} ${page + 1}`}>
              <h3 className="px-3 pt-2 pb-1 text-[10px] font-semibold tracking-wider text-muted-foreground uppercase">
                {t("status_bar.page")} {page + 1}
              </h3>
              {shown
                .filter((a) => a.pageIndex === page)
                .map((a) => {
                  const index = rowIndex++;
                  return (
                    <LayerRow
                      key={a.id}
                      a={a}
                      index={index}
                      selected={a.id === selectedId}
                      drag={drag}
                      onGrip={onGrip}
                      onOpen={open}
                    />
                  );
                })}
            </section>
          ))}
        </div>
      )}
    </div>
  );
}
