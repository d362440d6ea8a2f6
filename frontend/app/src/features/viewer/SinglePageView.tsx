import { TriangleAlert } from "lucide-react";
import { useRef } from "react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../state/appStore";
import { SearchHighlights } from "../search/SearchHighlights";
import { TextEditLayer } from "../textedit/TextEditLayer";
import { PageLayer } from "./PageLayer";
import { usePageRender } from "./pageRender";
import { usePageSize } from "./pageSize";
import { usePageAlignment } from "./usePageAlignment";
import { ViewportFrame, type PageMenuRequest } from "./ViewportFrame";

/** One page of the active document, scaled from its last image until the fresh one arrives. */
export function SinglePageView({ path, onPageMenu }: { path: string; onPageMenu: (request: PageMenuRequest) => void }) {
  const { t } = useTranslation();
  const pageIndex = useAppStore((s) => s.currentPage);
  const zoom = useAppStore((s) => s.zoom);
  const fileVersion = useAppStore((s) => s.fileVersion);
  const pdfInfo = useAppStore((s) => s.pdfInfo);
  const textEditMode = useAppStore((s) => s.textEditMode);
  const sizeHint = usePageSize(path, pageIndex, fileVersion);
  const render = usePageRender({ path, pageIndex, fileVersion, zoom, enabled: true, sizeHint });
  const centred = usePageAlignment() === "center";
  const containerRef = useRef<HTMLDivElement>(null);
  const total = pdfInfo?.page_count;
  const box = { width: render.logicalWidth * zoom, height: render.logicalHeight * zoom };

  let body;
  if (render.page) {
    const logical = { width: render.logicalWidth, height: render.logicalHeight };
    body = (
      <PageLayer render={render} zoom={zoom} pageIndex={pageIndex}>
        <SearchHighlights
          path={path}
          pageIndex={pageIndex}
          fileVersion={fileVersion}
          page={logical}
          layer={{ width: logical.width * render.committedZoom, height: logical.height * render.committedZoom }}
        />
        {textEditMode && (
          <TextEditLayer
            path={path}
            pageIndex={pageIndex}
            fileVersion={fileVersion}
            page={logical}
            layer={{ width: logical.width * render.committedZoom, height: logical.height * render.committedZoom }}
          />
        )}
      </PageLayer>
    );
  } else if (render.error !== null) {
    body = (
      <div className="page-notice" role="alert">
        <TriangleAlert size={22} className="text-amber-600" aria-hidden="true" />
        <strong className="font-medium text-neutral-800">{t("viewer.render_unavailable")}</strong>
        <span className="selectable max-w-[80%] text-center break-words">{render.error}</span>
        {pdfInfo && (
          <span className="text-neutral-400">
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
    <ViewportFrame id="pdf-viewport-single" containerRef={containerRef} padding="32px" onPageMenu={onPageMenu}>
      <div className="pdf-page-slot" data-page-index={pageIndex} style={centred ? { marginInline: "auto" } : undefined}>
        <div className="pdf-page-chrome" style={box}>
          {body}
        </div>
        <div className="pdf-page-label" style={{ marginTop: 28 }}>
          {pageIndex + 1} / {total ?? "?"}
        </div>
      </div>
    </ViewportFrame>
  );
}
