// The annotation tool rail at the left edge of the editor row: one button per tool with its
// letter, the shapes button and its menu, the delete button of the selected annotation and,
// while the document has redaction boxes, the button that applies them to a new file. The
// tool letters work from anywhere in the window while no field, dialog or menu takes the keys.
import * as Dialog from "@radix-ui/react-dialog";
import { LoaderCircle, Shapes, ShieldCheck, Trash2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../state/appStore";
import { useAnnotationStore } from "../annotations/annotationStore";
import { UNSUPPORTED_HINT_KEY } from "../annotations/model";
import { applyDocumentRedactions } from "./applyRedactions";
import { RAIL_TOOLS, SHAPE_TOOLS, isSupportedTool, toolForKey } from "./railTools";
import { RightTip } from "./RightTip";
import { ShapesMenu } from "./ShapesMenu";

export const RAIL_WIDTH = { initial: 44, min: 36, max: 80 };

export const clampRailWidth = (width: number) => Math.min(RAIL_WIDTH.max, Math.max(RAIL_WIDTH.min, Math.round(width)));

const railButton =
  "flex size-6 shrink-0 items-center justify-center rounded-md text-muted-foreground hover:bg-secondary hover:text-foreground aria-pressed:bg-primary/20 aria-pressed:text-primary-emphasis aria-disabled:pointer-events-auto aria-disabled:cursor-not-allowed aria-disabled:opacity-35 aria-disabled:hover:bg-transparent aria-disabled:hover:text-muted-foreground";

/** How long the rail's banners stay: a failure, and the one-time notice after applying. */
export const BANNER_MS = { error: 3500, info: 7000 } as const;

function Separator() {
  return <div role="separator" className="my-1 h-px w-6 shrink-0 bg-border" />;
}

function ApplyRedactionsDialog({ open, onCancel, onConfirm }: { open: boolean; onCancel(): void; onConfirm(): void }) {
  const { t } = useTranslation();
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onCancel()}>
      <Dialog.Portal>
        <Dialog.Overlay className="quiva-overlay fixed inset-0 z-50" />
        <Dialog.Content
          role="alertdialog"
          className="quiva-dialog fixed top-1/2 left-1/2 z-50 w-[calc(100vw-2rem)] max-w-md -translate-x-1/2 -translate-y-1/2 rounded-lg border border-border bg-popover p-5 text-popover-foreground shadow-2xl"
        >
          <Dialog.Title className="text-sm font-semibold">{t("annotation_toolbar.apply_confirm_title")}</Dialog.Title>
          <Dialog.Description className="mt-2 text-xs text-muted-foreground">
            {t("annotation_toolbar.apply_confirm_desc")}
          </Dialog.Description>
          <div className="mt-5 flex justify-end gap-2">
            <Dialog.Close asChild>
              <button type="button" className="rounded-md border border-border px-3 py-1.5 text-xs hover:bg-secondary">
                {t("common.cancel")}
              </button>
            </Dialog.Close>
            <button
              type="button"
              onClick={onConfirm}
              className="rounded-md bg-destructive px-3 py-1.5 text-xs text-destructive-foreground hover:opacity-90"
            >
              {t("annotation_toolbar.apply_redactions")}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export function ToolRail() {
  const { t } = useTranslation();
  const activeTool = useAnnotationStore((s) => s.activeTool);
  const selectedId = useAnnotationStore((s) => s.selectedId);
  const hasSelection = useAnnotationStore((s) => s.selectedId !== null && s.annotations[s.selectedId] !== undefined);
  const hasRedactions = useAnnotationStore((s) => Object.values(s.annotations).some((a) => a.type === "redact"));
  const [width, setWidth] = useState(RAIL_WIDTH.initial);
  const [shapesOpen, setShapesOpen] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [applying, setApplying] = useState(false);
  const [banner, setBanner] = useState<{ kind: "error" | "info"; text: string; seq: number } | null>(null);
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

  useEffect(() => {
    if (!banner) return;
    const timer = setTimeout(() => setBanner(null), BANNER_MS[banner.kind]);
    return () => clearTimeout(timer);
  }, [banner]);

  const apply = useCallback(async () => {
    setConfirming(false);
    setApplying(true);
    try {
      const outcome = await applyDocumentRedactions();
      const seq = Date.now();
      if (outcome.kind === "failed") setBanner({ kind: "error", text: outcome.message, seq });
      else if (outcome.kind === "applied" && outcome.notice)
        setBanner({ kind: "info", text: t("annotation_toolbar.redact_info"), seq });
    } finally {
      setApplying(false);
    }
  }, [t]);

  const hint = t(UNSUPPORTED_HINT_KEY);
  const applyLabel = t(applying ? "annotation_toolbar.applying" : "annotation_toolbar.apply_redactions");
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
      {(hasRedactions || applying) && (
        <>
          <Separator />
          <RightTip text={applyLabel}>
            <button
              type="button"
              aria-label={applyLabel}
              aria-disabled={applying ? true : undefined}
              aria-busy={applying}
              className={`${railButton} hover:text-destructive`}
              onClick={() => !applying && setConfirming(true)}
              data-testid="apply-redactions"
            >
              {applying ? (
                <LoaderCircle size={15} aria-hidden="true" className="animate-spin" />
              ) : (
                <ShieldCheck size={15} aria-hidden="true" />
              )}
            </button>
          </RightTip>
        </>
      )}
      {banner && (
        <div
          key={banner.seq}
          role={banner.kind === "error" ? "alert" : "status"}
          data-rail-banner={banner.kind}
          className={`absolute top-2 left-full z-40 ml-1.5 w-[220px] rounded-md px-2 py-1.5 text-[11px] leading-snug text-white shadow-lg ${
            banner.kind === "error" ? "bg-[color-mix(in_srgb,var(--color-warning)_85%,#000)]" : "bg-primary"
          }`}
        >
          {banner.text}
        </div>
      )}
      <ApplyRedactionsDialog open={confirming} onCancel={() => setConfirming(false)} onConfirm={() => void apply()} />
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
