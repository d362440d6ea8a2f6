// The search hits of the shown page, drawn as boxes over its image (single-page view only). The
// rectangles come from get_search_rects in PDF points (origin bottom-left) and are kept only for
// the search and page they were fetched for.
import "./search.css";
import { useEffect, useState } from "react";
import { getSearchRects, type SearchHit, type TextRect } from "../../bridge/commands";
import { useAppStore } from "../../state/appStore";
import { tooShort } from "./searchScheduler";

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** A rectangle in points of a W × H page, as a box in a Dw × Dh layer (origin top-left). */
export function toBox(
  r: TextRect,
  page: { width: number; height: number },
  layer: { width: number; height: number },
): Box {
  const sx = layer.width / page.width;
  const sy = layer.height / page.height;
  return {
    left: r.left * sx,
    top: (page.height - r.top) * sy,
    width: (r.right - r.left) * sx,
    height: (r.top - r.bottom) * sy,
  };
}

/** Which of the page's rectangles belongs to the selected hit: its rank among that page's hits. */
export function selectedRect(hits: readonly SearchHit[], selected: number, pageIndex: number): number | null {
  const hit = hits[selected];
  if (!hit || hit.page_index !== pageIndex) return null;
  let rank = 0;
  for (let i = 0; i < selected; i++) if (hits[i]!.page_index === pageIndex) rank++;
  return rank;
}

interface Props {
  path: string;
  pageIndex: number;
  fileVersion: number;
  /** The page's size in points. */
  page: { width: number; height: number };
  /** The image layer's size in CSS pixels. */
  layer: { width: number; height: number };
}

export function SearchHighlights({ path, pageIndex, fileVersion, page, layer }: Props) {
  const open = useAppStore((s) => s.searchOpen);
  const query = useAppStore((s) => s.searchQuery);
  const mode = useAppStore((s) => s.searchMode);
  const hits = useAppStore((s) => s.searchResults as SearchHit[]);
  const selected = useAppStore((s) => s.searchResultIndex);
  const wanted = open && !tooShort(query);
  const identity = JSON.stringify([path, pageIndex, fileVersion, query, mode]);
  const [fetched, setFetched] = useState<{ identity: string; rects: TextRect[] } | null>(null);

  useEffect(() => {
    if (!wanted) return;
    let live = true;
    getSearchRects({ path, pageIndex, query, mode }).then(
      (rects) => live && setFetched({ identity, rects }),
      () => live && setFetched({ identity, rects: [] }),
    );
    return () => {
      live = false;
    };
  }, [wanted, identity, path, pageIndex, query, mode]);

  if (!wanted || fetched?.identity !== identity || page.width <= 0 || page.height <= 0) return null;
  const marked = selectedRect(hits, selected, pageIndex);
  return (
    <div className="search-hits" aria-hidden="true">
      {fetched.rects.map((rect, i) => {
        const box = toBox(rect, page, layer);
        return (
          <div
            key={i}
            className={i === marked ? "search-hit search-hit-selected" : "search-hit"}
            style={{
              left: box.left - 1,
              top: box.top - 1,
              width: Math.max(box.width, 4) + 2,
              height: Math.max(box.height, 4) + 2,
            }}
          />
        );
      })}
    </div>
  );
}
