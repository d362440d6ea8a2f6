// The two page tabs of the sidebar: thumbnails (a column of page images, right-click for the
// page actions) and the compact page list (a row per page with its actions on hover). Both list
// 50 pages at a time and load their images through usePageImages.
import { RotateCcw, RotateCw, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { IconButton } from "../../components/IconButton";
import { usePageImages, type PageImages } from "./pageImages";

export const THUMBNAIL_SCALE = 1;
export const PAGE_LIST_SCALE = 0.8;

export interface PageActions {
  rotate(index: number, degrees: 90 | 270): void;
  remove(index: number): void;
  busy: boolean;
}

interface TabProps {
  path: string;
  pageCount: number;
  currentPage: number;
  goTo(index: number): void;
  actions: PageActions;
}

function LoadMore({ images, total }: { images: PageImages; total: number }) {
  const { t } = useTranslation();
  if (images.nextBatch <= 0) return null;
  return (
    <div className="flex flex-col items-center gap-1.5 px-2 py-3 text-[11px] text-muted-foreground">
      <span>{t("sidebar.showing_of", { shown: images.listed, total })}</span>
      <button
        type="button"
        onClick={images.loadMore}
        className="rounded-md border border-border px-2 py-1 text-xs text-foreground hover:bg-secondary"
      >
        {t("sidebar.load_more", { count: images.nextBatch })}
      </button>
    </div>
  );
}

function pageSrc(data: string): string {
  return `data:image/png;base64,${data}`;
}

/** The small menu of a right-clicked thumbnail, at the pointer. */
function PageMenu({
  at,
  index,
  actions,
  onClose,
}: {
  at: { x: number; y: number };
  index: number;
  actions: PageActions;
  onClose(): void;
}) {
  const { t } = useTranslation();
  const menu = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onPointerDown = (e: PointerEvent) => {
      if (!(e.target instanceof Node) || !menu.current?.contains(e.target)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("keydown", onKey);
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [onClose]);
  const item = (label: string, run: () => void, danger = false) => (
    <button
      type="button"
      role="menuitem"
      disabled={actions.busy}
      onClick={() => {
        onClose();
        run();
      }}
      className={`flex w-full px-3 py-1.5 text-left text-xs hover:bg-secondary disabled:opacity-40 ${danger ? "text-warning" : ""}`}
    >
      {label}
    </button>
  );
  return (
    <div
      ref={menu}
      role="menu"
      data-state="open"
      className="quiva-dropdown fixed z-50 min-w-40 rounded-md border border-border bg-popover py-1 text-popover-foreground shadow-xl"
      style={{ left: at.x, top: at.y }}
    >
      {item(t("sidebar.rotate_left"), () => actions.rotate(index, 270))}
      {item(t("sidebar.rotate_right"), () => actions.rotate(index, 90))}
      <div role="separator" className="my-1 h-px bg-border" />
      {item(t("sidebar.delete_page"), () => actions.remove(index), true)}
    </div>
  );
}

export function ThumbnailsTab({ path, pageCount, currentPage, goTo, actions }: TabProps) {
  const { t } = useTranslation();
  const scroller = useRef<HTMLDivElement>(null);
  const images = usePageImages(path, pageCount, THUMBNAIL_SCALE, scroller);
  const [menu, setMenu] = useState<{ index: number; x: number; y: number } | null>(null);
  return (
    <div ref={scroller} className="sidebar-scroll" data-sidebar-list="thumbnails">
      <div className="flex flex-col gap-3 p-3">
        {Array.from({ length: images.listed }, (_, index) => {
          const image = images.image(index);
          const label = t("common.page_alt", { page: index + 1 });
          return (
            <button
              key={index}
              ref={images.rowRef(index)}
              data-index={index}
              type="button"
              aria-label={label}
              aria-current={index === currentPage ? "page" : undefined}
              onClick={() => goTo(index)}
              onContextMenu={(e) => {
                e.preventDefault();
                setMenu({ index, x: e.clientX, y: e.clientY });
              }}
              className="sidebar-thumb group flex w-full flex-col items-center gap-1"
            >
              <span className="sidebar-thumb-page" style={{ aspectRatio: images.aspect(index) ?? 3 / 4 }}>
                {image ? (
                  <img src={pageSrc(image.data)} alt={label} draggable={false} />
                ) : images.loadingIndex === index ? (
                  <span className="spinner spinner-small" />
                ) : (
                  <span className="text-[10px] font-semibold text-neutral-400">PDF</span>
                )}
              </span>
              <span className="text-[11px] text-muted-foreground tabular-nums">{index + 1}</span>
            </button>
          );
        })}
      </div>
      <LoadMore images={images} total={pageCount} />
      {menu && <PageMenu at={menu} index={menu.index} actions={actions} onClose={() => setMenu(null)} />}
    </div>
  );
}

export function PageListTab({ path, pageCount, currentPage, goTo, actions }: TabProps) {
  const { t } = useTranslation();
  const scroller = useRef<HTMLDivElement>(null);
  const images = usePageImages(path, pageCount, PAGE_LIST_SCALE, scroller);
  return (
    <div ref={scroller} className="sidebar-scroll" data-sidebar-list="pages">
      <div className="flex flex-col py-1">
        {Array.from({ length: images.listed }, (_, index) => {
          const image = images.image(index);
          const label = t("common.page_alt", { page: index + 1 });
          const current = index === currentPage;
          return (
            <div
              key={index}
              ref={images.rowRef(index)}
              data-index={index}
              role="button"
              tabIndex={0}
              aria-label={label}
              aria-current={current ? "page" : undefined}
              onClick={() => goTo(index)}
              onKeyDown={(e) => {
                if (e.target !== e.currentTarget) return;
                if (e.key === "Enter" || e.key === " ") {
                  e.preventDefault();
                  goTo(index);
                }
              }}
              className="sidebar-page-row group"
            >
              <span className="sidebar-page-image">
                {image ? (
                  <img src={pageSrc(image.data)} alt="" draggable={false} />
                ) : (
                  <span className="text-[8px] font-semibold text-neutral-400">PDF</span>
                )}
              </span>
              <span className="flex-1 text-xs tabular-nums">{index + 1}</span>
              <span className="sidebar-page-actions">
                <IconButton
                  look="toolbar"
                  label={t("sidebar.rotate_left")}
                  disabled={actions.busy}
                  onClick={(e) => {
                    e.stopPropagation();
                    actions.rotate(index, 270);
                  }}
                >
                  <RotateCcw size={13} aria-hidden="true" />
                </IconButton>
                <IconButton
                  look="toolbar"
                  label={t("sidebar.rotate_right")}
                  disabled={actions.busy}
                  onClick={(e) => {
                    e.stopPropagation();
                    actions.rotate(index, 90);
                  }}
                >
                  <RotateCw size={13} aria-hidden="true" />
                </IconButton>
                <IconButton
                  look="toolbar"
                  label={t("sidebar.delete_page")}
                  disabled={actions.busy}
                  onClick={(e) => {
                    e.stopPropagation();
                    actions.remove(index);
                  }}
                >
                  <Trash2 size={13} aria-hidden="true" className="text-warning" />
                </IconButton>
              </span>
            </div>
          );
        })}
      </div>
      <LoadMore images={images} total={pageCount} />
    </div>
  );
}
