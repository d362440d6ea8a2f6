import {
  AlignCenter,
  AlignLeft,
  ChevronLeft,
  ChevronRight,
  FolderOpen,
  GalleryVertical,
  Info,
  Lock,
  LockOpen,
  Maximize,
  MoveHorizontal,
  PencilLine,
  Printer,
  Save,
  Search,
  Sparkles,
  X,
  ZoomIn,
  ZoomOut,
} from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { IconButton, type IconButtonProps } from "../../components/IconButton";
import { useAppStore } from "../../state/appStore";
import { parsePageField } from "../../state/pageField";
import { KEYS, writePreference } from "../../state/preferences";
import { MAX_ZOOM, MIN_ZOOM, parseTypedZoom, zoomInStep, zoomOutStep } from "../../state/zoom";
import { saveFile } from "../saving/saving";
import { fitCurrentPage } from "../viewer/fit";
import { dispatchMenuCommand } from "../tools/catalogue";
import { ToolsDropdown } from "../tools/ToolsDropdown";
import { usePageAlignment } from "../viewer/usePageAlignment";

function ToolButton(props: Omit<IconButtonProps, "look">) {
  return <IconButton look="toolbar" {...props} />;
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
  disabled,
  apply,
}: {
  disabled?: boolean;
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
        disabled={disabled}
        onClick={() => setText(initial)}
        className="h-6 min-w-9 rounded-md px-1.5 text-xs tabular-nums hover:bg-secondary disabled:pointer-events-none disabled:opacity-35"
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
/** Left or centred pages: stored, and announced so that the viewer follows at once. */
function AlignmentChoice() {
  const { t } = useTranslation();
  const alignment = usePageAlignment();
  const choose = (value: "left" | "center") => writePreference(KEYS.pageAlignment, value);
  return (
    <div
      role="group"
      aria-label={t("settings.pdf_page_alignment")}
      className="flex items-center rounded-md bg-secondary/60 p-0.5"
    >
      {(
        [
          ["left", "settings.left", AlignLeft],
          ["center", "settings.center", AlignCenter],
        ] as const
      ).map(([value, key, Icon]) => (
        <IconButton
          key={value}
          look="segment"
          label={t(key)}
          tooltip={`${t("settings.pdf_page_alignment")}: ${t(key)}`}
          pressed={alignment === value}
          onClick={() => choose(value)}
        >
          <Icon size={14} aria-hidden="true" />
        </IconButton>
      ))}
    </div>
  );
}

export function DocumentToolbar() {
  const { t } = useTranslation();
  const s = useAppStore();
  const count = s.pdfInfo?.page_count ?? 0;
  const page = s.currentPage;
  const continuous = s.viewMode === "scroll";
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
        shown={count === 0 ? "0" : String(page + 1)}
        initial={String(page + 1)}
        disabled={count === 0}
        label={t("toolbar.page_input_aria")}
        min={1}
        max={count}
        apply={(text) => {
          const index = parsePageField(text, count);
          if (index !== null) s.setCurrentPage(index);
        }}
      />
      <span className="pr-1 text-xs text-muted-foreground tabular-nums"> / {count}</span>
      <ToolButton
        label={t("toolbar.next_page")}
        disabled={page >= count - 1}
        onClick={() => s.setCurrentPage(page + 1)}
      >
        <ChevronRight size={16} aria-hidden="true" />
      </ToolButton>
      <Separator />
      <ToolButton
        label={t("toolbar.zoom_out")}
        disabled={s.zoom <= MIN_ZOOM}
        onClick={() => s.setZoom(zoomOutStep(s.zoom))}
      >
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
      <ToolButton
        label={t("toolbar.zoom_in")}
        disabled={s.zoom >= MAX_ZOOM}
        onClick={() => s.setZoom(zoomInStep(s.zoom))}
      >
        <ZoomIn size={15} aria-hidden="true" />
      </ToolButton>
      <Separator />
      <ToolButton
        label={t(continuous ? "toolbar.single_page" : "toolbar.continuous_scroll")}
        pressed={continuous}
        onClick={() => s.setViewMode(continuous ? "single" : "scroll")}
      >
        <GalleryVertical size={15} aria-hidden="true" />
      </ToolButton>
      <Separator />
      <ToolButton label={t("toolbar.fit_width")} onClick={() => void fitCurrentPage("width")}>
        <MoveHorizontal size={15} aria-hidden="true" />
      </ToolButton>
      <ToolButton label={t("toolbar.fit_page")} onClick={() => void fitCurrentPage("page")}>
        <Maximize size={15} aria-hidden="true" />
      </ToolButton>
      <span className="w-1" />
      <AlignmentChoice />
      <Separator />
      <ToolButton label={t("toolbar.search")} pressed={s.searchOpen} onClick={s.toggleSearch}>
        <Search size={15} aria-hidden="true" />
      </ToolButton>
      <Separator />
      <ToolsDropdown />
      <Separator />
      <ToolButton label={t("toolbar.save")} onClick={() => void saveFile()}>
        <Save size={15} aria-hidden="true" />
      </ToolButton>
      <ToolButton label={t("toolbar.print")} onClick={() => s.openPrintDialog("all")}>
        <Printer size={15} aria-hidden="true" />
      </ToolButton>
      <Separator />
      <ToolButton label={t("toolbar.doc_properties")} onClick={() => dispatchMenuCommand("properties")}>
        <Info size={15} aria-hidden="true" />
      </ToolButton>
      <ToolButton
        label={t(s.viewportLocked ? "toolbar.unlock_viewport" : "toolbar.lock_viewport")}
        pressed={s.viewportLocked}
        onClick={s.toggleViewportLocked}
      >
        {s.viewportLocked ? <Lock size={15} aria-hidden="true" /> : <LockOpen size={15} aria-hidden="true" />}
      </ToolButton>
      <Separator />
      <ToolButton
        label={t(s.textEditMode ? "toolbar.edit_text_on" : "toolbar.edit_text_off")}
        pressed={s.textEditMode}
        onClick={s.toggleTextEditMode}
      >
        <PencilLine size={15} aria-hidden="true" />
      </ToolButton>
      <ToolButton
        label={t("toolbar.ai_chat")}
        pressed={s.aiDockOpen}
        onClick={() => {
          s.toggleAiDock();
          s.setCurrentView("editor");
        }}
      >
        <Sparkles size={15} aria-hidden="true" />
      </ToolButton>
    </div>
  );
}
