// The viewer's entry: the single page or the continuous view by the store's view mode, and the
// page context menu that a right-click on either opens.
import { useCallback, useEffect, useRef, useState } from "react";
import { startAnnotationKeys } from "../annotations/annotationKeys";
import { PageContextMenu } from "./PageContextMenu";
import { useAppStore } from "../../state/appStore";
import { ContinuousView } from "./ContinuousView";
import { SinglePageView } from "./SinglePageView";
import type { PageMenuRequest } from "./ViewportFrame";

export function DocumentViewer({ path }: { path: string }) {
  const viewMode = useAppStore((s) => s.viewMode);
  const zoom = useAppStore((s) => s.zoom);
  const currentPage = useAppStore((s) => s.currentPage);
  const fileVersion = useAppStore((s) => s.fileVersion);
  const textEditMode = useAppStore((s) => s.textEditMode);
  const [menu, setMenu] = useState<{ request: PageMenuRequest; seq: number } | null>(null);
  const opened = useRef(0);
  const openMenu = useCallback((request: PageMenuRequest) => setMenu({ request, seq: ++opened.current }), []);
  const closeMenu = useCallback(() => setMenu(null), []);
  // The annotation editing keys act while a document is shown.
  useEffect(() => startAnnotationKeys(), []);

  // What the menu was opened on has changed: it no longer applies.
  // eslint-disable-next-line react-hooks/set-state-in-effect -- closing after the change is the rule; a reset during render would need every input held twice
  useEffect(() => setMenu(null), [path, zoom, currentPage, fileVersion, textEditMode]);

  return (
    <>
      {viewMode === "scroll" ? (
        <ContinuousView path={path} onPageMenu={openMenu} />
      ) : (
        <SinglePageView path={path} onPageMenu={openMenu} />
      )}
      {menu && <PageContextMenu key={menu.seq} request={menu.request} onClose={closeMenu} />}
    </>
  );
}
