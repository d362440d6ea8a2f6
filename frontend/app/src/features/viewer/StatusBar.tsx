import { Check } from "lucide-react";
import { useTranslation } from "react-i18next";
import { fileName, useAppStore } from "../../state/appStore";
import { useAnnotationAutosave } from "../saving/autosave";
import { formatFileSize } from "./formatFileSize";

export function StatusBar() {
  const { t } = useTranslation();
  const currentFile = useAppStore((s) => s.currentFile);
  const pdfInfo = useAppStore((s) => s.pdfInfo);
  const currentPage = useAppStore((s) => s.currentPage);
  const zoom = useAppStore((s) => s.zoom);
  const autosave = useAnnotationAutosave();
  if (!currentFile || !pdfInfo) return null;
  return (
    <footer className="status-bar">
      <span className="status-name">{fileName(currentFile)}</span>
      <span>
        {t("status_bar.page")} {pdfInfo.page_count === 0 ? 0 : currentPage + 1} / {pdfInfo.page_count}
      </span>
      <span>{Math.round(zoom * 100)}%</span>
      <span>{formatFileSize(pdfInfo.file_size)}</span>
      <span aria-live="polite" className="inline-flex items-center gap-1" data-autosave-status>
        {autosave === "saved" && (
          <>
            <Check size={11} aria-hidden="true" />
            {t("status_bar.saved")}
          </>
        )}
      </span>
    </footer>
  );
}
