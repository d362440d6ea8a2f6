import * as Tooltip from "@radix-ui/react-tooltip";
import { ChevronLeft, ChevronRight, FolderOpen, Maximize, MoveHorizontal, X, ZoomIn, ZoomOut } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../state/appStore";
import { fitWidthZoom, MAX_ZOOM, MIN_ZOOM, parseTypedZoom, zoomInStep, zoomOutStep } from "../state/zoom";

function ToolButton({ label, onClick, disabled, children }: { label: string; onClick: () => void; disabled?: boolean; children: ReactNode }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <button
          type="button"
          aria-label={label}
          disabled={disabled}
          onClick={onClick}
          className="flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-secondary hover:text-foreground disabled:pointer-events-none disabled:opacity-35"
        >
          {children}
        </button>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content sideOffset={4} className="z-50 rounded-md border border-border bg-popover px-2 py-1 text-[11px] text-popover-foreground shadow-md">
          {label}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

const Separator = () => <span className="mx-1 h-4 w-px bg-border" aria-hidden="true" />;

/** A value that turns into a number field on a click; Enter or leaving applies, Escape cancels. */
function EditableValue({
  shown,
  initial,
  label,
  title,
  min,
  max,
  apply,
}: {
  shown: string;
  initial: string;
  label: string;
  title?: string;
  min: number;
  max: number;
  apply: (text: string) => void;
}) {
  const [text, setText] = useState<string | null>(null);
  if (text === null) {
    return (
      <button
        type="button"
        title={title}
        aria-label={label}
        onClick={() => setText(initial)}
        className="h-6 min-w-9 rounded-md px-1.5 text-xs tabular-nums hover:bg-secondary"
      >
        {shown}
      </button>
    );
  }
  const commit = () => {
    apply(text);
    setText(null);
  };
  return (
    <input
      type="number"
      aria-label={label}
      autoFocus
      min={min}
      max={max}
      value={text}
      onFocus={(e) => e.currentTarget.select()}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") commit();
        else if (e.key === "Escape") setText(null);
      }}
      className="selectable h-6 w-12 rounded-md border border-input bg-background px-1 text-center text-xs tabular-nums outline-none focus:border-ring"
    />
  );
}

/** Navigation and zoom controls above the viewer, while a document is open. */
export function DocumentToolbar() {
  const { t } = useTranslation();
  const s = useAppStore();
  const count = s.pdfInfo?.page_count ?? 0;
  const page = s.currentPage;
  return (
    <div className="flex h-9 shrink-0 items-center gap-0.5 border-b border-border bg-card px-2">
      <ToolButton label={t("toolbar.close_file")} onClick={s.closeFile}>
        <X size={15} aria-hidden="true" />
      </ToolButton>
      <ToolButton label={t("toolbar.open_file")} onClick={() => void s.openFile()}>
        <FolderOpen size={15} aria-hidden="true" />
      </ToolButton>
      <Separator />
      <ToolButton label={t("toolbar.prev_page")} disabled={page <= 0} onClick={() => s.setCurrentPage(page - 1)}>
        <ChevronLeft size={16} aria-hidden="true" />
      </ToolButton>
      <EditableValue
        shown={String(page + 1)}
        initial={String(page + 1)}
        label={t("toolbar.page_input_aria")}
        min={1}
        max={count}
        apply={(text) => {
          const n = Number(text.trim());
          if (text.trim() !== "" && Number.isInteger(n) && n >= 1 && n <= count) s.setCurrentPage(n - 1);
        }}
      />
      <span className="pr-1 text-xs text-muted-foreground tabular-nums"> / {count}</span>
      <ToolButton label={t("toolbar.next_page")} disabled={page >= count - 1} onClick={() => s.setCurrentPage(page + 1)}>
        <ChevronRight size={16} aria-hidden="true" />
      </ToolButton>
      <Separator />
      <ToolButton label={t("toolbar.zoom_out")} disabled={s.zoom <= MIN_ZOOM} onClick={() => s.setZoom(zoomOutStep(s.zoom))}>
        <ZoomOut size={15} aria-hidden="true" />
      </ToolButton>
      <EditableValue
        shown={`${Math.round(s.zoom * 100)}%`}
        initial={String(Math.round(s.zoom * 100))}
        label={t("toolbar.zoom_input_aria")}
        title={t("toolbar.zoom_click")}
        min={10}
        max={400}
        apply={(text) => {
          const zoom = parseTypedZoom(text);
          if (zoom !== null) s.setZoom(zoom);
        }}
      />
      <ToolButton label={t("toolbar.zoom_in")} disabled={s.zoom >= MAX_ZOOM} onClick={() => s.setZoom(zoomInStep(s.zoom))}>
        <ZoomIn size={15} aria-hidden="true" />
      </ToolButton>
      <Separator />
      <ToolButton label={t("toolbar.fit_width")} onClick={() => s.setZoom(fitWidthZoom(window.innerWidth))}>
        <MoveHorizontal size={15} aria-hidden="true" />
      </ToolButton>
      <ToolButton label={t("toolbar.fit_page")} onClick={() => s.setZoom(1)}>
        <Maximize size={15} aria-hidden="true" />
      </ToolButton>
    </div>
  );
}
