// The client tools' view of the application: the document on screen in the app store, the
// viewer's open action, and the facts the argument checks and confirmations need.
import { useAppStore } from "../../../state/appStore";
import { useAnnotationStore } from "../../annotations/annotationStore";
import { skeletonSize } from "../context/reading";
import { currentSession } from "../context/session";
import type { DocumentWatch } from "../tools/guard";
import type { PanelToolHost } from "./toolRounds";

const shown = () => {
  const state = useAppStore.getState();
  return { path: state.currentFile, version: state.fileVersion };
};

export const appDocumentWatch: DocumentWatch = {
  current: shown,
  subscribe: (listener) => useAppStore.subscribe(() => listener()),
  async open(path) {
    await useAppStore.getState().openFileFromPath(path);
    // The viewer reports a failed open as a notice; the tool must not go on with another file.
    if (useAppStore.getState().currentFile !== path) throw new Error("The document could not be opened.");
  },
};

export const appToolHost: PanelToolHost = {
  watch: appDocumentWatch,
  callContext() {
    const count = useAppStore.getState().pdfInfo?.page_count;
    return typeof count === "number" && count > 0 ? { pageCount: count } : {};
  },
  confirmFacts() {
    const state = useAppStore.getState();
    const session = currentSession();
    const index = session?.index ?? null;
    const redactions = Object.values(useAnnotationStore.getState().annotations).filter((a) => a.type === "redact");
    const documentPath = session?.originalPath ?? state.currentFile;
    return {
      ...(index
        ? { indexPageCount: index.pageCount, skeletonSize: (perPage: number) => skeletonSize(index, perPage) }
        : {}),
      ...(state.pdfInfo ? { documentPageCount: state.pdfInfo.page_count } : {}),
      redactionCount: redactions.length,
      ...(documentPath ? { documentPath } : {}),
    };
  },
};
