// Page arguments of the tools. The model speaks in 1-based page numbers, the native commands in
// 0-based indexes; these helpers check the former and produce the latter.
import { ToolError } from "./types";

export const badPages = (total: number) =>
  new ToolError("ai.tools_bad_pages", `Invalid page number. The document has ${total} pages.`, { total });

const isPage = (v: unknown, total: number): v is number =>
  typeof v === "number" && Number.isInteger(v) && v >= 1 && v <= total;

/**
 * A page list (or a single number) as the sorted set of 0-based indexes. It must be non-empty and
 * hold only integers from 1 to `total`.
 */
export function pageIndexes(value: unknown, total: number): number[] {
  const list = Array.isArray(value) ? value : [value];
  if (list.length === 0 || !list.every((v) => isPage(v, total))) throw badPages(total);
  return [...new Set(list as number[])].sort((a, b) => a - b).map((p) => p - 1);
}

/** One `page` argument as its 0-based index. */
export const pageIndex = (value: unknown, total: number): number => {
  if (!isPage(value, total)) throw badPages(total);
  return value - 1;
};

/** 0-based indexes as the text the results carry: the 1-based numbers joined by ", ". */
export const pageListText = (indexes: readonly number[]): string => indexes.map((i) => i + 1).join(", ");

/**
 * The pages `delete_pages` removes, highest first so earlier indexes stay valid. Listing every
 * page is refused before anything is deleted: a PDF cannot be left without pages.
 */
export function pagesToDelete(value: unknown, total: number): number[] {
  const indexes = pageIndexes(value, total);
  if (indexes.length >= total) {
    throw new ToolError(
      "ai.tools_delete_all_pages",
      `A document cannot lose all its pages: keep at least one of the ${total}.`,
      { total },
    );
  }
  return indexes.reverse();
}

/** The new order for `reorder_pages` as 0-based indexes: every page exactly once. */
export function reorderIndexes(value: unknown, total: number): number[] {
  const list = Array.isArray(value) ? value : [];
  const complete =
    list.length === total && list.every((v) => isPage(v, total)) && new Set(list).size === total && total > 0;
  if (!complete) {
    throw new ToolError(
      "ai.tools_reorder_incomplete",
      `The new order must list all ${total} pages, each exactly once.`,
      { total },
    );
  }
  return (list as number[]).map((p) => p - 1);
}

/**
 * Where an annotation of 0-based page `page` goes after a page edit, or null when its page was
 * deleted. `deleted` holds 0-based indexes; `insertedAfter` is the 0-based page a blank page
 * follows; `order` is the new sequence of old 0-based pages.
 */
export type PageEdit =
  | { kind: "delete"; deleted: readonly number[] }
  | { kind: "insert"; insertedAfter: number }
  | { kind: "reorder"; order: readonly number[] };

export function remapPage(page: number, edit: PageEdit): number | null {
  switch (edit.kind) {
    case "delete":
      return edit.deleted.includes(page) ? null : page - edit.deleted.filter((d) => d < page).length;
    case "insert":
      return page > edit.insertedAfter ? page + 1 : page;
    case "reorder": {
      const at = edit.order.indexOf(page);
      return at < 0 ? page : at;
    }
  }
}
