// The full-page assistant view: a heading with the way back and the document's identity, then
// the page sidebar (on wide windows), the document with its page and zoom controls, and the
// assistant column.
import { ArrowLeft, ChevronLeft, ChevronRight, Minus, Plus, Save } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../../state/appStore";
import { saveFile } from "../../saving/saving";
import { PageSidebar } from "../../sidebar/PageSidebar";
import { DocumentViewer } from "../../viewer/DocumentViewer";
import { currentSession } from "../context/session";
import { AssistantHost } from "./AssistantHost";

function useWindowSize() {
  const [size, setSize] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));
  useEffect(() => {
    const onResize = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return size;
}

/** The assistant column's width and whether the page sidebar fits, for a window width. */
export function workbenchColumns(width: number): { assistant: number; sidebar: boolean } {
  if (width < 760) return { assistant: 320, sidebar: false };
  if (width < 1100) return { assistant: 380, sidebar: false };
  return { assistant: 420, sidebar: true };
}

const fileName = (path: string) => path.split(/[\\/]/).pop() ?? path;

function PageField({ page, count }: { page: number; count: number }) {
  const [text, setText] = useState(String(page + 1));
  return (
    <input
      type="number"
      min={1}
      max={Math.max(1, count)}
      value={count ? text : ""}
      disabled={!count}
      className="h-6 w-12 rounded border border-input bg-background px-1 text-center text-[12px] tabular-nums"
      onChange={(e) => {
        setText(e.target.value);
        const n = Number(e.target.value);
        if (Number.isInteger(n) && n >= 1 && n <= count) useAppStore.getState().setCurrentPage(n - 1);
      }}
    />
  );
}

export function AssistantWorkbench() {
  const { t } = useTranslation();
  const { width, height } = useWindowSize();
  const path = useAppStore((s) => s.currentFile);
  const loading = useAppStore((s) => s.loading);
  const page = useAppStore((s) => s.currentPage);
  const count = useAppStore((s) => s.pdfInfo?.page_count ?? 0);
  const zoom = useAppStore((s) => s.zoom);
  const columns = workbenchColumns(width);
  const sidebar = columns.sidebar && path !== null;
  const dirty = path !== null && (currentSession()?.dirty ?? false);
  const app = () => useAppStore.getState();
  const small = "rounded p-1 hover:bg-secondary disabled:opacity-40";

  return (
    <div className="ai-workbench flex min-h-0 flex-1 flex-col">
      <header
        className="flex shrink-0 items-center gap-2 border-b border-border px-3"
        style={{ height: height < 700 ? 44 : 52 }}
      >
        <button
          type="button"
          className={small}
          aria-label={t("ai.workbench.back")}
          title={t("ai.workbench.back")}
          onClick={() => app().setCurrentView("editor")}
        >
          <ArrowLeft size={16} aria-hidden="true" />
        </button>
        <span className="rounded bg-secondary px-1 text-[10px] font-semibold">PDF</span>
        <div className="min-w-0 flex-1">
          <p className="truncate text-[13px] font-medium">{path ? fileName(path) : t("ai.no_pdf")}</p>
          <p className="text-[11px] text-muted-foreground">{t("ai.workbench.document")}</p>
        </div>
        {path && (
          <button
            type="button"
            disabled={loading}
            className="flex items-center gap-1 rounded-md border border-border px-2 py-1 text-[12px] hover:bg-secondary disabled:opacity-50"
            onClick={() => void saveFile()}
          >
            <Save size={14} aria-hidden="true" />
            {t("ai.workbench.save")}
          </button>
        )}
      </header>
      <div
        className="grid min-h-0 flex-1"
        style={{ gridTemplateColumns: `${sidebar ? "auto " : ""}minmax(0, 1fr) ${columns.assistant}px` }}
      >
        {sidebar && <PageSidebar />}
        <div className="flex min-h-0 min-w-0 flex-col">
          <div className="flex h-11 shrink-0 items-center gap-2 border-b border-border px-2 text-[12px]">
            <span className="text-muted-foreground">{t("ai.workbench.view")}</span>
            <button
              type="button"
              className={small}
              disabled={page <= 0}
              onClick={() => app().setCurrentPage(page - 1)}
              aria-label={t("toolbar.prev_page")}
            >
              <ChevronLeft size={14} aria-hidden="true" />
            </button>
            <PageField key={page} page={page} count={count} />
            <span className="tabular-nums">/ {count ? count : "—"}</span>
            <button
              type="button"
              className={small}
              disabled={!count || page >= count - 1}
              onClick={() => app().setCurrentPage(page + 1)}
              aria-label={t("toolbar.next_page")}
            >
              <ChevronRight size={14} aria-hidden="true" />
            </button>
            <div className="flex-1" />
            <button
              type="button"
              className={small}
              disabled={zoom <= 0.5}
              onClick={() => app().setZoom(Math.max(0.5, Math.round((zoom - 0.1) * 10) / 10))}
              aria-label={t("toolbar.zoom_out")}
            >
              <Minus size={14} aria-hidden="true" />
            </button>
            <button
              type="button"
              className="rounded px-1 tabular-nums hover:bg-secondary"
              onClick={() => app().setZoom(1)}
            >
              {Math.round(zoom * 100)}%
            </button>
            <button
              type="button"
              className={small}
              disabled={zoom >= 2}
              onClick={() => app().setZoom(Math.min(2, Math.round((zoom + 0.1) * 10) / 10))}
              aria-label={t("toolbar.zoom_in")}
            >
              <Plus size={14} aria-hidden="true" />
            </button>
          </div>
          <div className="flex min-h-0 flex-1">
            {path ? (
              <DocumentViewer key={path} path={path} />
            ) : (
              <div className="flex flex-1 flex-col items-center justify-center gap-2 text-[13px] text-muted-foreground">
                <p>{t("ai.no_pdf")}</p>
                <button
                  type="button"
                  className="rounded-md border border-border px-2 py-1 hover:bg-secondary"
                  onClick={() => void app().openFile()}
                >
                  {t("toolbar.open_file")}
                </button>
              </div>
            )}
          </div>
          <div className="flex h-[27px] shrink-0 items-center gap-1 border-t border-border px-2 text-[11px] text-muted-foreground">
            {t("ai.workbench.page")} {count ? page + 1 : 0} {t("ai.workbench.of")} {count}
            {dirty && <span className="ml-2 text-amber-600">{t("ai.unsaved_changes")}</span>}
          </div>
        </div>
        <div data-quiva-ai-host="" className="flex min-h-0 flex-col border-l border-border">
          <AssistantHost place="full" signedOutHint="ai.login_hint_short" />
        </div>
      </div>
    </div>
  );
}
