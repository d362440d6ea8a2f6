// The page sidebar beside the viewer: tabs for the thumbnails, the outline, the page list and the
// annotation layers, the button that moves it to the other side, and a resize handle on its
// inner edge. Page rotations and deletions rewrite the document and open it again; their
// failures show for 3.2 s at the top of the tab.
import "./sidebar.css";
import * as Dialog from "@radix-ui/react-dialog";
import { ArrowLeftToLine, ArrowRightToLine, BookMarked, Layers, LayoutGrid, List } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { IconButton } from "../../components/IconButton";
import { useAppStore, type AppStoreHook } from "../../state/appStore";
import { useFirstScreenShown } from "../../state/firstScreen";
import { AnnotationsTab } from "./AnnotationsTab";
import { BookmarksTab } from "./BookmarksTab";
import { deleteInPlace, rotateInPlace } from "./pageOperations";
import { PageListTab, ThumbnailsTab, type PageActions } from "./PageTabs";

export const SIDEBAR_WIDTH = { initial: 280, min: 240, max: 450 };
export const BANNER_MS = 3200;

const TABS = [
  { id: "thumbnails", label: "sidebar.thumbnails", Icon: LayoutGrid },
  { id: "bookmarks", label: "sidebar.bookmarks", Icon: BookMarked },
  { id: "pages", label: "sidebar.pages", Icon: List },
  { id: "annotations", label: "sidebar.annotations", Icon: Layers },
] as const;

export const clampSidebarWidth = (width: number) =>
  Math.min(SIDEBAR_WIDTH.max, Math.max(SIDEBAR_WIDTH.min, Math.round(width)));

function DeletePageDialog({ page, onCancel, onConfirm }: { page: number | null; onCancel(): void; onConfirm(): void }) {
  const { t } = useTranslation();
  return (
    <Dialog.Root open={page !== null} onOpenChange={(open) => !open && onCancel()}>
      <Dialog.Portal>
        <Dialog.Overlay className="quiva-overlay fixed inset-0 z-50" />
        <Dialog.Content
          role="alertdialog"
          className="quiva-dialog fixed top-1/2 left-1/2 z-50 w-[calc(100vw-2rem)] max-w-md -translate-x-1/2 -translate-y-1/2 rounded-lg border border-border bg-popover p-5 text-popover-foreground shadow-2xl"
        >
          <Dialog.Title className="text-sm font-semibold">
            {t("sidebar.delete_page_confirm_title", { page: (page ?? 0) + 1 })}
          </Dialog.Title>
          <Dialog.Description className="mt-2 text-xs text-muted-foreground">
            {t("sidebar.delete_page_confirm_desc")}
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
              {t("common.delete")}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export function PageSidebar({ store = useAppStore }: { store?: AppStoreHook }) {
  const { t } = useTranslation();
  const path = store((s) => s.currentFile);
  const fileVersion = store((s) => s.fileVersion);
  const pageCount = store((s) => s.pdfInfo?.page_count ?? 0);
  const currentPage = store((s) => s.currentPage);
  const tab = store((s) => s.sidebarTab);
  const position = store((s) => s.sidebarPosition);
  // The list waits until the first page is on screen: its rows and their images come after it.
  const firstScreen = useFirstScreenShown();
  const [width, setWidth] = useState(SIDEBAR_WIDTH.initial);
  const [banner, setBanner] = useState<{ text: string; seq: number } | null>(null);
  const [busy, setBusy] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState<number | null>(null);
  const drag = useRef<{ x: number; width: number } | null>(null);
  const onRight = position === "right";

  useEffect(() => {
    if (!banner) return;
    const timer = setTimeout(() => setBanner(null), BANNER_MS);
    return () => clearTimeout(timer);
  }, [banner]);

  const run = useCallback(async (operation: () => Promise<string | null>) => {
    setBusy(true);
    try {
      const failure = await operation();
      if (failure) setBanner((b) => ({ text: failure, seq: (b?.seq ?? 0) + 1 }));
    } finally {
      setBusy(false);
    }
  }, []);

  if (!path) return null;
  const goTo = (index: number) => store.getState().setCurrentPage(index);
  const actions: PageActions = {
    busy,
    rotate: (index, degrees) => void run(() => rotateInPlace(store, path, index, degrees)),
    remove: (index) => setConfirmDelete(index),
  };
  const rebuild = `${path}|${fileVersion}|${pageCount}`;

  return (
    <aside
      className={`page-sidebar ${onRight ? "border-l" : "border-r"}`}
      style={{ width, order: onRight ? 10 : -10 }}
      data-sidebar-position={position}
    >
      <div
        role="separator"
        aria-orientation="vertical"
        aria-valuemin={SIDEBAR_WIDTH.min}
        aria-valuemax={SIDEBAR_WIDTH.max}
        aria-valuenow={width}
        className={`sidebar-resize ${onRight ? "left-0" : "right-0"}`}
        onPointerDown={(e) => {
          e.preventDefault();
          e.currentTarget.setPointerCapture?.(e.pointerId);
          drag.current = { x: e.clientX, width };
        }}
        onPointerMove={(e) => {
          const start = drag.current;
          if (!start) return;
          const moved = e.clientX - start.x;
          setWidth(clampSidebarWidth(start.width + (onRight ? -moved : moved)));
        }}
        onPointerUp={() => (drag.current = null)}
        onPointerCancel={() => (drag.current = null)}
      />
      <div className="flex h-9 shrink-0 items-center gap-0.5 border-b border-border px-2">
        {TABS.map(({ id, label, Icon }) => (
          <IconButton
            key={id}
            look="panelTab"
            label={t(label)}
            pressed={tab === id}
            disabled={!path}
            onClick={() => store.getState().setSidebarTab(id)}
          >
            <Icon size={15} aria-hidden="true" />
          </IconButton>
        ))}
        <span className="flex-1" />
        <IconButton
          look="toolbar"
          label={t(onRight ? "sidebar.move_left" : "sidebar.move_right")}
          onClick={() => store.getState().toggleSidebarPosition()}
        >
          {onRight ? (
            <ArrowLeftToLine size={15} aria-hidden="true" />
          ) : (
            <ArrowRightToLine size={15} aria-hidden="true" />
          )}
        </IconButton>
      </div>
      <div className="relative flex min-h-0 flex-1 flex-col">
        {banner && (
          <div key={banner.seq} role="alert" className="sidebar-banner">
            {banner.text}
          </div>
        )}
        {firstScreen && tab === "thumbnails" && (
          <ThumbnailsTab
            key={rebuild}
            path={path}
            pageCount={pageCount}
            currentPage={currentPage}
            goTo={goTo}
            actions={actions}
          />
        )}
        {firstScreen && tab === "pages" && (
          <PageListTab
            key={rebuild}
            path={path}
            pageCount={pageCount}
            currentPage={currentPage}
            goTo={goTo}
            actions={actions}
          />
        )}
        {tab === "bookmarks" && <BookmarksTab key={`${path}|${fileVersion}`} path={path} goTo={goTo} />}
        {tab === "annotations" && <AnnotationsTab goTo={goTo} />}
      </div>
      <DeletePageDialog
        page={confirmDelete}
        onCancel={() => setConfirmDelete(null)}
        onConfirm={() => {
          const index = confirmDelete;
          setConfirmDelete(null);
          if (index !== null) void run(() => deleteInPlace(store, path, index));
        }}
      />
    </aside>
  );
}
