// The menu of a right-click on the viewer: questions to the assistant about the clicked text,
// copy the page text, zoom, rotate the page, and set the
// viewport's position or zoom by hand. It acts on the clicked page (the current page when the
// click was beside every page), stays 8 px inside the window and closes on any press outside it,
// scroll, wheel, resize, blur or Escape.
import {
  ClipboardCopy,
  FileText,
  Highlighter,
  Languages,
  MessageSquareText,
  Move,
  PencilLine,
  Printer,
  RotateCw,
  Scaling,
  ZoomIn,
  ZoomOut,
} from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { extractPageText, rotatePage as rotatePageCommand } from "../../bridge/commands";
import { writeClipboardText } from "../../bridge/plugins";
import { t as translate } from "../../i18n";
import { useAppStore } from "../../state/appStore";
import { describeError } from "../../state/describeError";
import { askAssistant, askLabel, ASK_KINDS, type AskKind } from "../assistant/panel/askAssistant";
import { parseZoomForm, zoomInStep, zoomOutStep } from "../../state/zoom";
import { placeInside, scrollShare } from "./geometry";
import type { PageMenuRequest } from "./ViewportFrame";

const MENU_MARGIN = 8;

const ASK_ICONS: Record<AskKind, ReactNode> = {
  explain: <MessageSquareText size={14} aria-hidden="true" />,
  translate: <Languages size={14} aria-hidden="true" />,
  highlight_similar: <Highlighter size={14} aria-hidden="true" />,
  summarize_page: <FileText size={14} aria-hidden="true" />,
};

/** The viewer's scroll container: the continuous view's, else the single page view's. */
function viewportElement(): HTMLElement | null {
  return document.getElementById("pdf-viewport-scroll") ?? document.getElementById("pdf-viewport-single");
}

export async function copyPageText(path: string, pageIndex: number): Promise<void> {
  try {
    const text: unknown = await extractPageText({ path, pageIndex });
    await writeClipboardText(typeof text === "string" ? text : "");
  } catch (error) {
    console.error("Operation failed:", error);
    useAppStore.getState().setError(translate("viewer.copy_page_text_error", { message: describeError(error) }));
  }
}

/** Rotates the page by 90° in the file itself, then reads the file again (a new file version). */
export async function rotatePage(path: string, pageIndex: number): Promise<void> {
  try {
    await rotatePageCommand({ path, pageIndex, degrees: 90, outputPath: path });
  } catch (error) {
    console.error("Operation failed:", error);
    useAppStore.getState().setError(translate("viewer.rotate_page_error", { message: describeError(error) }));
    return;
  }
  await useAppStore.getState().openFileFromPath(path);
}

/** Both numbers finite, each clamped to 0..100, as shares of the scrollable range; else null. */
export function parsePositionForm(x: string, y: string): { x: number; y: number } | null {
  if (x.trim() === "" || y.trim() === "") return null;
  const nx = Number(x);
  const ny = Number(y);
  if (!Number.isFinite(nx) || !Number.isFinite(ny)) return null;
  const clamp = (v: number) => Math.min(100, Math.max(0, v));
  return { x: clamp(nx), y: clamp(ny) };
}

function Entry({ icon, label, onSelect }: { icon: ReactNode; label: string; onSelect: () => void }) {
  return (
    <button
      type="button"
      role="menuitem"
      onClick={onSelect}
      className="flex h-7 w-full items-center gap-2.5 rounded-md px-2 text-left text-[13px] outline-none hover:bg-secondary focus-visible:bg-secondary"
    >
      <span className="text-muted-foreground">{icon}</span>
      {label}
    </button>
  );
}

const Separator = () => <div role="separator" className="mx-1 my-1 h-px bg-border" />;

function NumberField({
  label,
  value,
  onChange,
  min,
  max,
  step,
  autoFocus,
}: {
  label: string;
  value: string;
  onChange: (v: string) => void;
  min: number;
  max: number;
  step: number;
  autoFocus?: boolean;
}) {
  return (
    <input
      type="number"
      aria-label={label}
      title={label}
      value={value}
      min={min}
      max={max}
      step={step}
      autoFocus={autoFocus}
      onChange={(e) => onChange(e.target.value)}
      className="selectable h-7 w-full min-w-0 rounded-md border border-input bg-background px-2 text-xs tabular-nums outline-none focus:border-ring"
    />
  );
}

function FormShell({
  caption,
  onApply,
  onCancel,
  children,
}: {
  caption: string;
  onApply: () => void;
  onCancel: () => void;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  return (
    // The fields' limits are hints: out-of-range values are clamped on Apply, not refused.
    <form
      noValidate
      className="flex flex-col gap-2 p-1.5"
      onSubmit={(e) => {
        e.preventDefault();
        onApply();
      }}
    >
      <p className="text-[11px] font-medium text-muted-foreground">{caption}</p>
      {children}
      <div className="flex justify-end gap-1.5">
        <button
          type="button"
          onClick={onCancel}
          className="h-7 rounded-md border border-border px-2.5 text-xs hover:bg-secondary"
        >
          {t("common.cancel")}
        </button>
        <button
          type="submit"
          className="h-7 rounded-md bg-primary px-2.5 text-xs font-medium text-primary-foreground hover:bg-primary/90"
        >
          {t("viewer.apply")}
        </button>
      </div>
    </form>
  );
}

export function PageContextMenu({ request, onClose }: { request: PageMenuRequest; onClose: () => void }) {
  const { t } = useTranslation();
  const path = useAppStore((s) => s.currentFile);
  const currentPage = useAppStore((s) => s.currentPage);
  const pageCount = useAppStore((s) => s.pdfInfo?.page_count);
  const zoom = useAppStore((s) => s.zoom);
  const [form, setForm] = useState<null | "position" | "zoom">(null);
  const [pos, setPos] = useState({ x: "0", y: "0" });
  const [zoomText, setZoomText] = useState("");
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const pageIndex = request.page?.index ?? currentPage;

  // Drawn first at the pointer, then moved inside the window (again when a form changes its size).
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    setPlace(
      placeInside(
        request.x,
        request.y,
        { width: rect.width, height: rect.height },
        { width: window.innerWidth, height: window.innerHeight },
        MENU_MARGIN,
      ),
    );
  }, [request.x, request.y, form]);

  useEffect(() => {
    const outside = (e: Event) => {
      if (!(e.target instanceof Node) || !ref.current?.contains(e.target)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        onClose();
      }
    };
    const close = () => onClose();
    // Capture, so that a right-click elsewhere closes this menu before the viewer opens the next.
    document.addEventListener("pointerdown", outside, true);
    document.addEventListener("contextmenu", outside, true);
    document.addEventListener("keydown", onKey, true);
    window.addEventListener("scroll", close, true);
    window.addEventListener("wheel", close, true);
    window.addEventListener("resize", close);
    window.addEventListener("blur", close);
    return () => {
      document.removeEventListener("pointerdown", outside, true);
      document.removeEventListener("contextmenu", outside, true);
      document.removeEventListener("keydown", onKey, true);
      window.removeEventListener("scroll", close, true);
      window.removeEventListener("wheel", close, true);
      window.removeEventListener("resize", close);
      window.removeEventListener("blur", close);
    };
  }, [onClose]);

  useEffect(() => {
    ref.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus({ preventScroll: true });
  }, []);

  const act = (action: () => void) => () => {
    onClose();
    action();
  };

  const openPositionForm = () => {
    const el = viewportElement();
    setPos({
      x: el ? String(scrollShare(el.scrollLeft, el.scrollWidth, el.clientWidth)) : "0",
      y: el ? String(scrollShare(el.scrollTop, el.scrollHeight, el.clientHeight)) : "0",
    });
    setForm("position");
  };

  const applyPosition = () => {
    const share = parsePositionForm(pos.x, pos.y);
    if (!share) return;
    const el = viewportElement();
    if (!el) {
      setForm(null);
      return;
    }
    el.scrollLeft = (share.x / 100) * Math.max(0, el.scrollWidth - el.clientWidth);
    el.scrollTop = (share.y / 100) * Math.max(0, el.scrollHeight - el.clientHeight);
    onClose();
  };

  const applyZoom = () => {
    const value = parseZoomForm(zoomText);
    if (value === null) return;
    useAppStore.getState().setZoom(value);
    onClose();
  };

  let body: ReactNode;
  if (form === "position") {
    body = (
      <FormShell caption={t("viewer.viewport_position_pct")} onApply={applyPosition} onCancel={() => setForm(null)}>
        <div className="grid grid-cols-2 gap-1.5">
          <label className="flex items-center gap-1.5 text-[11px] text-muted-foreground">
            X
            <NumberField
              label={t("viewer.pos_x_aria")}
              value={pos.x}
              onChange={(x) => setPos((p) => ({ ...p, x }))}
              min={0}
              max={100}
              step={0.1}
              autoFocus
            />
          </label>
          <label className="flex items-center gap-1.5 text-[11px] text-muted-foreground">
            Y
            <NumberField
              label={t("viewer.pos_y_aria")}
              value={pos.y}
              onChange={(y) => setPos((p) => ({ ...p, y }))}
              min={0}
              max={100}
              step={0.1}
            />
          </label>
        </div>
      </FormShell>
    );
  } else if (form === "zoom") {
    body = (
      <FormShell caption={t("viewer.viewport_zoom_pct")} onApply={applyZoom} onCancel={() => setForm(null)}>
        <NumberField
          label={t("viewer.zoom_aria")}
          value={zoomText}
          onChange={setZoomText}
          min={25}
          max={300}
          step={1}
          autoFocus
        />
      </FormShell>
    );
  } else {
    body = (
      <>
        {path && (
          <>
            {ASK_KINDS.map((kind) => (
              <Entry
                key={kind}
                icon={ASK_ICONS[kind]}
                label={t(askLabel(kind))}
                onSelect={act(
                  () =>
                    void askAssistant(kind, {
                      path,
                      pageIndex,
                      point: request.page ? { pdfX: request.page.pdfX, pdfY: request.page.pdfY } : null,
                    }),
                )}
              />
            ))}
            <Separator />
          </>
        )}
        {path && (
          <Entry
            icon={<ClipboardCopy size={14} aria-hidden="true" />}
            label={t("viewer.copy_page_text")}
            onSelect={act(() => void copyPageText(path, pageIndex))}
          />
        )}
        {path && (
          <Entry
            icon={<PencilLine size={14} aria-hidden="true" />}
            label={t("text_edit.context_entry")}
            onSelect={act(() => useAppStore.getState().toggleTextEditMode())}
          />
        )}
        <Separator />
        <Entry
          icon={<ZoomIn size={14} aria-hidden="true" />}
          label={t("viewer.zoom_in")}
          onSelect={act(() => useAppStore.getState().setZoom(zoomInStep(zoom)))}
        />
        <Entry
          icon={<ZoomOut size={14} aria-hidden="true" />}
          label={t("viewer.zoom_out")}
          onSelect={act(() => useAppStore.getState().setZoom(zoomOutStep(zoom)))}
        />
        {path && (
          <>
            <Separator />
            <Entry
              icon={<RotateCw size={14} aria-hidden="true" />}
              label={t("viewer.rotate_page")}
              onSelect={act(() => void rotatePage(path, pageIndex))}
            />
          </>
        )}
        <Separator />
        <Entry
          icon={<Move size={14} aria-hidden="true" />}
          label={t("viewer.viewport_position")}
          onSelect={openPositionForm}
        />
        <Entry
          icon={<Scaling size={14} aria-hidden="true" />}
          label={t("viewer.viewport_size")}
          onSelect={() => {
            setZoomText(String(Math.round(zoom * 100)));
            setForm("zoom");
          }}
        />
        <Entry
          icon={<Printer size={14} aria-hidden="true" />}
          label={t("viewer.print")}
          onSelect={act(() => useAppStore.getState().openPrintDialog("current"))}
        />
      </>
    );
  }

  return (
    <div
      ref={ref}
      role="menu"
      aria-labelledby="page-menu-footer"
      className="quiva-dropdown fixed z-50 w-60 rounded-lg border border-border bg-popover p-1 text-popover-foreground shadow-xl"
      data-state="open"
      style={{ left: place?.left ?? request.x, top: place?.top ?? request.y }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {body}
      <Separator />
      <p id="page-menu-footer" className="px-2 py-1 text-[11px] text-muted-foreground tabular-nums">
        {t("status_bar.page")} {pageIndex + 1}
        {pageCount ? ` / ${pageCount}` : ""}
      </p>
    </div>
  );
}
