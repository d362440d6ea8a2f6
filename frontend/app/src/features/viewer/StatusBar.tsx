import { useTranslation } from "react-i18next";
import { fileName, useAppStore } from "../../state/appStore";
import { formatFileSize } from "./formatFileSize";

export function StatusBar() {
  const { t } = useTranslation();
  const currentFile = useAppStore((s) => s.currentFile);
  const pdfInfo = useAppStore((s) => s.pdfInfo);
  const currentPage = useAppStore((s) => s.currentPage);
  const zoom = useAppStore((s) => s.zoom);
  if (!currentFile || !pdfInfo) return null;
  return (
    <footer className="status-bar">
      <span className="status-name">{fileName(currentFile)}</span>
      <span>
        {t("status_bar.page")} {pdfInfo.page_count === 0 ? 0 : currentPage + 1} / {pdfInfo.page_count}
      </span>
      <span>{Math.round(zoom * 100)}%</span>
      <span>{formatFileSize(pdfInfo.file_size)}</span>
    </footer>
  );
}
