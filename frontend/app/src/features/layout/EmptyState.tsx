import { FileText, FolderOpen } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../state/appStore";

/** The main area while no document is open: one way in through the file dialog, and the hint that
 *  a PDF dropped on the window opens too. */
export function EmptyState() {
  const { t } = useTranslation();
  const loading = useAppStore((s) => s.loading);
  const openFile = useAppStore((s) => s.openFile);
  return (
    <div className="flex h-full min-w-0 flex-1 items-center justify-center p-8">
      <section className="animate-quiva-slide-up flex w-72 flex-col items-center gap-4 rounded-xl border border-border bg-card px-6 py-8 text-center shadow-lg">
        <span className="flex size-12 items-center justify-center rounded-lg bg-primary/15 text-primary-emphasis">
          <FileText size={24} aria-hidden="true" />
        </span>
        <h2 className="text-sm font-medium text-foreground">{t("welcome.work_with_pdf")}</h2>
        <button
          type="button"
          disabled={loading}
          onClick={() => void openFile()}
          className="flex h-8 items-center gap-2 rounded-md bg-primary px-4 text-[13px] font-medium text-primary-foreground hover:bg-primary/90 disabled:opacity-50"
        >
          <FolderOpen size={15} aria-hidden="true" />
          {loading ? t("welcome.opening") : t("welcome.open_file")}
        </button>
        <p className="text-xs text-muted-foreground">{t("welcome.drag_pdf")}</p>
      </section>
    </div>
  );
}
