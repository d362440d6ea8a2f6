// The scroll container both views share: gestures, dot grid, lock badge and the right-click.
import { Lock } from "lucide-react";
import type { ReactNode, RefObject, UIEvent } from "react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../state/appStore";
import { KEYS, readShowGrid } from "../../state/preferences";
import { useStoredPreference } from "../../state/useStoredPreference";
import { contains, pagePoint } from "./geometry";
import { viewerCollector } from "./idleCollection";
import { useViewportGestures } from "./viewportGestures";

/** What a right-click on the viewer hands to the page context menu. */
export interface PageMenuRequest {
  x: number;
  y: number;
  /** The clicked page and the point on it in PDF points; absent outside every page. */
  page: { index: number; pdfX: number; pdfY: number } | null;
}

/**
 * The page under a client position: the first page box (an element with data-page-index holding
 * a .pdf-page-chrome box) that contains it, and the point on it, the page being box size / zoom.
 */
export function pageAt(container: HTMLElement, x: number, y: number, zoom: number): PageMenuRequest["page"] {
  for (const slot of Array.from(container.querySelectorAll<HTMLElement>("[data-page-index]"))) {
    const box = slot.querySelector<HTMLElement>(".pdf-page-chrome");
    if (!box) continue;
    const rect = box.getBoundingClientRect();
    if (!contains(rect, x, y)) continue;
    const index = Number(slot.dataset.pageIndex);
    return { index, ...pagePoint(rect, x, y, rect.width / zoom, rect.height / zoom) };
  }
  return null;
}

export function ViewportFrame({
  id,
  containerRef,
  padding,
  onScroll,
  onPageMenu,
  children,
}: {
  id: string;
  containerRef: RefObject<HTMLDivElement | null>;
  padding: string;
  onScroll?: (e: UIEvent<HTMLDivElement>) => void;
  onPageMenu: (request: PageMenuRequest) => void;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  const locked = useAppStore((s) => s.viewportLocked);
  useViewportGestures(containerRef);
  const showGrid = useStoredPreference(KEYS.showGrid, readShowGrid);
  return (
    <div className="relative flex min-h-0 min-w-0 flex-1">
      <div
        id={id}
        ref={containerRef}
        className="pdf-viewport"
        onScroll={(e) => {
          // No collection while the view moves.
          viewerCollector().activity();
          onScroll?.(e);
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          const el = containerRef.current;
          const zoom = useAppStore.getState().zoom;
          onPageMenu({ x: e.clientX, y: e.clientY, page: el ? pageAt(el, e.clientX, e.clientY, zoom) : null });
        }}
      >
        <div className="relative min-h-full w-max min-w-full" style={{ padding }}>
          {showGrid && <div className="viewer-grid" data-testid="viewer-grid" aria-hidden="true" />}
          <div className="relative flex flex-col items-start">{children}</div>
        </div>
      </div>
      {locked && (
        <div className="pointer-events-none absolute right-3 bottom-3 flex items-center gap-1.5 rounded-md border border-border bg-card/80 px-2 py-1 text-[10px] text-muted-foreground shadow-md backdrop-blur-sm">
          <Lock size={11} aria-hidden="true" />
          {t("properties_panel.viewport_locked")}
        </div>
      )}
    </div>
  );
}
