// The one-line strip above the conversation: the context state of the document on screen (being
// read, or how many pages went into the last context), with the scan and unsaved-changes notes.
import "./context.css";
import { AlertTriangle } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAppStore } from "../../../state/appStore";
import { useAnnotationStore } from "../../annotations/annotationStore";
import { CONTEXT_EVENT, INDEXING_EVENT, latestContext, latestIndexing } from "./events";
import { currentSession } from "./session";

/** Re-renders whenever either context event arrives. */
function useContextEvents(): number {
  const [tick, setTick] = useState(0);
  useEffect(() => {
    const bump = () => setTick((n) => n + 1);
    window.addEventListener(INDEXING_EVENT, bump);
    window.addEventListener(CONTEXT_EVENT, bump);
    return () => {
      window.removeEventListener(INDEXING_EVENT, bump);
      window.removeEventListener(CONTEXT_EVENT, bump);
    };
  }, []);
  return tick;
}

export function ContextHeader() {
  const { t } = useTranslation();
  useContextEvents();
  const path = useAppStore((s) => s.currentFile);
  const fileVersion = useAppStore((s) => s.fileVersion);
  const hasAnnotations = useAnnotationStore((s) => Object.keys(s.annotations).length > 0);

  const session = path ? currentSession() : null;
  const status = session ? latestIndexing(session.originalPath) : null;
  const indexing = status !== null && status.fileVersion === fileVersion ? status : null;
  const summary = latestContext(path, fileVersion);
  const building = indexing?.indexing === true;
  if (!path || (!building && summary.pageCount === 0)) return null;
  const unsaved = session?.dirty === true || hasAnnotations;

  return (
    <div className="ai-context-header" role="status" data-testid="ai-context-header">
      {building ? (
        <>
          <span className="spinner spinner-small" aria-hidden="true" />
          <span>{t("ai.context_indexing")}</span>
          {indexing.total > 0 && (
            <span className="ai-context-progress">
              {indexing.done}/{indexing.total}
            </span>
          )}
        </>
      ) : (
        <>
          <span>{t("ai.context_pages", { count: summary.pages.length })}</span>
          <span className="ai-context-total">{t("ai.context_of_total", { total: summary.pageCount })}</span>
        </>
      )}
      {summary.scanned && (
        <span className="ai-context-warning">
          <AlertTriangle size={12} aria-hidden="true" />
          {t("ai.context_scanned")}
        </span>
      )}
      {unsaved && <span className="ai-context-warning">{t("ai.unsaved_changes")}</span>}
    </div>
  );
}
