import { useTranslation } from "react-i18next";
import { isDesktopShell } from "../bridge/bridge";

/** Shown only when the page runs in a plain browser, where no native feature works. */
export function BrowserPreviewBanner() {
  const { t } = useTranslation();
  if (isDesktopShell()) return null;
  return (
    <div role="status" className="browser-preview-banner">
      <strong>{t("app.browser_preview_title")}</strong>
      <span>{t("app.browser_preview_description")}</span>
    </div>
  );
}
