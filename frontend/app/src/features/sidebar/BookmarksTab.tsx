// The document outline as a tree: asked for when the tab opens (the owner remounts it for
// another document or file version), written to the store's bookmarks, an empty list on failure.
// Depths 0 and 1 start expanded, deeper nodes collapsed.
import { BookMarked, ChevronDown, ChevronRight } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { getBookmarks, type Bookmark } from "../../bridge/commands";
import { useAppStore } from "../../state/appStore";

function Node({ node, depth, goTo }: { node: Bookmark; depth: number; goTo(index: number): void }) {
  const { t } = useTranslation();
  const [expanded, setExpanded] = useState(depth <= 1);
  const children = node.children ?? [];
  const page = node.page_index;
  return (
    <li role="treeitem" aria-expanded={children.length > 0 ? expanded : undefined} aria-label={node.title}>
      <div className="sidebar-outline-row" style={{ paddingLeft: depth * 12 + 8 }}>
        {children.length > 0 ? (
          <button
            type="button"
            aria-label={t(expanded ? "sidebar.collapse" : "sidebar.expand")}
            title={t(expanded ? "sidebar.collapse" : "sidebar.expand")}
            onClick={() => setExpanded(!expanded)}
            className="flex size-4 shrink-0 items-center justify-center rounded text-muted-foreground hover:bg-secondary"
          >
            {expanded ? <ChevronDown size={12} aria-hidden="true" /> : <ChevronRight size={12} aria-hidden="true" />}
          </button>
        ) : (
          <span className="size-4 shrink-0" />
        )}
        <button
          type="button"
          title={node.title}
          onClick={() => page !== null && goTo(page)}
          className="flex min-w-0 flex-1 items-center gap-2 text-left"
        >
          <span className="min-w-0 flex-1 truncate">{node.title}</span>
          {page !== null && <span className="shrink-0 text-[10px] text-muted-foreground tabular-nums">{page + 1}</span>}
        </button>
      </div>
      {children.length > 0 && expanded && (
        <ul role="group">
          {children.map((child, i) => (
            <Node key={i} node={child} depth={depth + 1} goTo={goTo} />
          ))}
        </ul>
      )}
    </li>
  );
}

export function BookmarksTab({ path, goTo }: { path: string; goTo(index: number): void }) {
  const { t } = useTranslation();
  const bookmarks = useAppStore((s) => s.bookmarks);
  const setBookmarks = useAppStore((s) => s.setBookmarks);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let live = true;
    getBookmarks({ path })
      .then(
        (list) => live && setBookmarks(Array.isArray(list) ? list : []),
        () => live && setBookmarks([]),
      )
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [path, setBookmarks]);

  if (loading) {
    return (
      <div className="flex justify-center p-6" aria-busy="true">
        <span className="spinner" />
      </div>
    );
  }
  if (bookmarks.length === 0) {
    return (
      <div className="flex flex-col items-center gap-2 p-6 text-xs text-muted-foreground">
        <BookMarked size={22} aria-hidden="true" />
        <span>{t("sidebar.no_bookmarks")}</span>
      </div>
    );
  }
  return (
    <div className="sidebar-scroll">
      <ul role="tree" aria-label={t("sidebar.bookmarks")} className="py-1 text-xs">
        {bookmarks.map((node, i) => (
          <Node key={i} node={node} depth={0} goTo={goTo} />
        ))}
      </ul>
    </div>
  );
}
