import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { AnnotationLayer } from "../annotations/AnnotationLayer";
import { firstScreenShown, markFirstScreenAfterPaint } from "../../state/firstScreen";
import type { PageRenderState } from "./pageRender";
import { notePagePlace } from "./startupPreview";

/**
 * A page image that leaves the document lets go of its source at once: a detached <img> is
 * collected late, and until then it holds the page's decoded pixels.
 */
const dropSourceOnUnmount = (img: HTMLImageElement | null) => (img ? () => img.removeAttribute("src") : undefined);

/**
 * The page image at the size it was rendered, stretched by a CSS transform to the current zoom
 * until the fresh image replaces it. `children` are the overlays drawn over the image, in the
 * layer's own size; the annotation layer lies over them, in the image's pixels.
 */
export function PageLayer({
  render,
  zoom,
  pageIndex,
  children,
}: {
  render: PageRenderState;
  zoom: number;
  pageIndex: number;
  children?: ReactNode;
}) {
  const { t } = useTranslation();
  if (!render.page) return null;
  return (
    <div
      className="pdf-page-layer"
      style={{
        width: render.logicalWidth * render.committedZoom,
        height: render.logicalHeight * render.committedZoom,
        transform: `scale(${zoom / render.committedZoom})`,
      }}
    >
      <img
        ref={dropSourceOnUnmount}
        src={render.page.url}
        decoding="async"
        onLoad={(e) => {
          // The start's first screen: the view has not moved yet.
          if (!firstScreenShown()) notePagePlace(e.currentTarget, pageIndex, zoom);
          markFirstScreenAfterPaint();
        }}
        alt={t("common.page_alt", { page: pageIndex + 1 })}
        draggable={false}
      />
      {children}
      <AnnotationLayer pageIndex={pageIndex} width={render.page.width} height={render.page.height} />
    </div>
  );
}
