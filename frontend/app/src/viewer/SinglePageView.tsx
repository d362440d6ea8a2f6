import { useTranslation } from "react-i18next";
import { useAppStore } from "../state/appStore";
import { readPageAlignment } from "../state/preferences";
import { usePageRender } from "./pageRender";

/** One page of the active document, scaled from its last image until the fresh one arrives. */
export function SinglePageView({ path }: { path: string }) {
  const { t } = useTranslation();
  const pageIndex = useAppStore((s) => s.currentPage);
  const zoom = useAppStore((s) => s.zoom);
  const fileVersion = useAppStore((s) => s.fileVersion);
  const pdfInfo = useAppStore((s) => s.pdfInfo);
  const render = usePageRender({ path, pageIndex, fileVersion, zoom, enabled: true });
  const centred = readPageAlignment() === "center";
  const total = pdfInfo?.page_count;
  const box = { width: render.logicalWidth * zoom, height: render.logicalHeight * zoom };

  let body;
  if (render.page) {
    body = (
      <div
        style={{
          width: render.logicalWidth * render.committedZoom,
          height: render.logicalHeight * render.committedZoom,
          transform: `scale(${zoom / render.committedZoom})`,
          transformOrigin: "top left",
        }}
      >
        <img
          src={`data:image/png;base64,${render.page.data}`}
          alt={t("common.page_alt", { page: pageIndex + 1 })}
          draggable={false}
          style={{ width: "100%", height: "100%", display: "block" }}
        />
      </div>
    );
  } else if (render.error !== null) {
    body = (
      <div className="page-notice" role="alert">
        <strong>{t("viewer.render_unavailable")}</strong>
        <span>{render.error}</span>
        {pdfInfo && (
          <span>
            {t("viewer.pages_size", { pages: pdfInfo.page_count, size: Math.round(pdfInfo.file_size / 1024) })}
          </span>
        )}
      </div>
    );
  } else {
    body = (
      <div className="page-notice" aria-busy="true">
        <span className="spinner" />
        <span>
          {total
            ? t("viewer.rendering_page_of", { page: pageIndex + 1, total })
            : t("viewer.rendering_page", { page: pageIndex + 1 })}
        </span>
      </div>
    );
  }

  return (
    <div id="pdf-viewport-single" className="pdf-viewport">
      <div className="pdf-page-column" style={{ alignItems: centred ? "center" : "flex-start" }}>
        <div className="pdf-page-slot">
          <div className="pdf-page-chrome" style={box}>
            {body}
          </div>
          <div className="pdf-page-label">
            {pageIndex + 1} / {total ?? "?"}
          </div>
        </div>
      </div>
    </div>
  );
}
