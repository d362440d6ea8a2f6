// Page sizes in points, asked of the engine once per page and file version. The viewer shapes a
// page's box from them before the page's first image arrives, and the fit buttons measure with
// them.
import { useEffect, useState } from "react";
import { getPageDimensions, type PageSize } from "../../bridge/commands";

export type { PageSize };

/** Enough sizes for several long documents; the oldest answers go first. */
const MAX_ENTRIES = 4096;
const sizes = new Map<string, Promise<PageSize>>();

const keyOf = (path: string, pageIndex: number, fileVersion: number) => JSON.stringify([path, fileVersion, pageIndex]);

const usable = (size: PageSize) =>
  Number.isFinite(size.width) && Number.isFinite(size.height) && size.width > 0 && size.height > 0;

/** The size of one page; a failed or unusable answer is forgotten, so that the next ask tries again. */
export function pageSize(path: string, pageIndex: number, fileVersion: number): Promise<PageSize> {
  const key = keyOf(path, pageIndex, fileVersion);
  const known = sizes.get(key);
  if (known) return known;
  const asked = getPageDimensions({ path, pageIndex }).then((size) => {
    if (!usable(size)) throw new Error(`unusable page size ${size.width}x${size.height}`);
    return { width: size.width, height: size.height };
  });
  asked.catch(() => {
    if (sizes.get(key) === asked) sizes.delete(key);
  });
  if (sizes.size >= MAX_ENTRIES) sizes.delete(sizes.keys().next().value!);
  sizes.set(key, asked);
  return asked;
}

/** Forgets every size, for tests. */
export function forgetPageSizes(): void {
  sizes.clear();
}

/** The size of one page once the engine has told it; null until then, or when it cannot. */
export function usePageSize(path: string, pageIndex: number, fileVersion: number): PageSize | null {
  const key = keyOf(path, pageIndex, fileVersion);
  const [known, setKnown] = useState<{ key: string; size: PageSize } | null>(null);
  useEffect(() => {
    let live = true;
    pageSize(path, pageIndex, fileVersion).then(
      (size) => {
        if (live) setKnown({ key, size });
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [path, pageIndex, fileVersion, key]);
  return known && known.key === key ? known.size : null;
}
