// The open documents: the tabs, the current document's fields (mirrored into its tab), the opens
// in flight, recent files and favourites.
import { isDesktopShell } from "../bridge/bridge";
import * as native from "../bridge/commands";
import type { DocumentInfo } from "../bridge/commands";
import { openDialog } from "../bridge/plugins";
import { t } from "../i18n";
import { describeError } from "./describeError";
import { KEYS, readDefaultZoomPercent, readRaw, readRecentLimit, writeRaw } from "./preferences";
import type { LayoutData } from "./layoutSlice";
import type { NoticesData } from "./noticesSlice";
import { searchCleared, type SearchData } from "./searchSlice";
import type { Slice } from "./slice";

export type { DocumentInfo };

/**
 * Why a document that the summary gives no pages cannot be shown, as the code of its error text
 * ("errors." + code).
 */
export type UnreadableReason = "password_required" | "pdf" | "document_empty" | "pdfium_unavailable";

export interface DocumentTab {
  path: string;
  name: string;
  pdfInfo: DocumentInfo;
  currentPage: number;
  zoom: number;
  fileVersion: number;
  /** Set when the document cannot be shown; the main area then says why. */
  unreadable?: UnreadableReason;
}

export interface RecentFile {
  path: string;
  name: string;
  openedAt: number;
}

export interface DocumentsData {
  openTabs: DocumentTab[];
  activeTabIndex: number;
  currentFile: string | null;
  fileVersion: number;
  pdfInfo: DocumentInfo | null;
  currentPage: number;
  zoom: number;
  recentFiles: RecentFile[];
  favoriteFiles: string[];
  loading: boolean;
}

export interface DocumentsActions {
  openFile(): Promise<void>;
  openFileFromPath(path: string): Promise<void>;
  /** The open-request counter now; a later open or tab switch raises it. */
  currentOpenRequest(): number;
  /**
   * Opens `path` as the open that `request` names: it becomes current only while no open or tab
   * switch came after that value was taken; otherwise its tab is added without being activated.
   */
  openDocumentAt(path: string, request: number): Promise<void>;
  /** Reads an open tab's file again after it was rewritten (a new file version); no tab switch. */
  reloadTab(path: string): Promise<void>;
  refreshRestoredTabs(): Promise<void>;
  setActiveTab(index: number): void;
  closeTab(index: number): void;
  closeFile(): void;
  setCurrentPage(page: number): void;
  setZoom(zoom: number): void;
  bumpFileVersion(): void;
  toggleFavorite(path: string): void;
  clearRecentFiles(): void;
}

/** The last segment of a path split at "/" and "\". */
export function fileName(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] ?? path;
}

/** Limits a page index to the document when its page count is known and at least 1. */
export function clampPage(page: number, info: DocumentInfo | null | undefined): number {
  const count = info?.page_count;
  if (typeof count !== "number" || !Number.isFinite(count) || count < 1) return page;
  return Math.min(Math.max(page, 0), Math.floor(count) - 1);
}

/**
 * The summary never fails on a file's content: a locked, damaged or non-PDF file comes back with
 * no pages. The engine's own refusal, when it opens the file for its outline, tells which.
 */
async function unreadableReason(path: string, info: DocumentInfo): Promise<UnreadableReason | undefined> {
  if (info.page_count > 0) return undefined;
  try {
    await native.getBookmarks({ path });
    return "document_empty";
  } catch (error) {
    const record = (error ?? {}) as { code?: unknown; message?: unknown };
    if (record.code === "pdfium_unavailable") return "pdfium_unavailable";
    if (typeof record.message === "string" && /password/i.test(record.message)) return "password_required";
    return "pdf";
  }
}

/** The summary of `path` and, when it has no pages, why. */
async function readDocument(path: string): Promise<{ info: DocumentInfo; unreadable?: UnreadableReason }> {
  const info = await native.openPdf({ path });
  return { info, unreadable: await unreadableReason(path, info) };
}

/** A tab's fields after a new summary: `unreadable` is there only while it applies. */
function withSummary(tab: DocumentTab, info: DocumentInfo, unreadable: UnreadableReason | undefined): DocumentTab {
  const next: DocumentTab = { ...tab, pdfInfo: info, currentPage: clampPage(tab.currentPage, info) };
  if (unreadable) next.unreadable = unreadable;
  else delete next.unreadable;
  return next;
}

function readFavorites(): string[] {
  try {
    const parsed: unknown = JSON.parse(readRaw(KEYS.favorites) ?? "[]");
    return Array.isArray(parsed) ? parsed.filter((p): p is string => typeof p === "string") : [];
  } catch {
    return [];
  }
}

const documentDefaults = {
  openTabs: [] as DocumentTab[],
  activeTabIndex: -1,
  currentFile: null,
  fileVersion: 0,
  pdfInfo: null,
  currentPage: 0,
  zoom: 1,
} satisfies Partial<DocumentsData>;

/** The fields an action of this slice sets besides its own: the notice's error and the search. */
type DocumentsTouch = DocumentsData & DocumentsActions & NoticesData & SearchData & Pick<LayoutData, "textEditMode">;

export const createDocumentsSlice: Slice<DocumentsData & DocumentsActions, DocumentsTouch> = (set, get) => {
  // Each open, tab switch and tab close takes a new value; an open whose value is no longer
  // the counter's has been superseded and must not change the current document.
  let openRequests = 0;

  const tabFields = (tab: DocumentTab) => ({
    currentFile: tab.path,
    pdfInfo: tab.pdfInfo,
    currentPage: clampPage(tab.currentPage, tab.pdfInfo),
    zoom: tab.zoom,
    fileVersion: tab.fileVersion,
  });

  const updateActiveTab = (patch: Partial<DocumentTab>) => {
    const { openTabs, activeTabIndex } = get();
    if (activeTabIndex < 0 || activeTabIndex >= openTabs.length) return openTabs;
    return openTabs.map((tab, i) => (i === activeTabIndex ? { ...tab, ...patch } : tab));
  };

  /** Removes tab i and activates its successor; the caller decides about opens in flight. */
  function removeTab(index: number, userClose: boolean): void {
    const { openTabs, activeTabIndex: active } = get();
    const rest = openTabs.filter((_, i) => i !== index);
    if (rest.length === 0) {
      set({ ...documentDefaults, openTabs: [], ...searchCleared });
      return;
    }
    if (index > active && !userClose) {
      set({ openTabs: rest });
      return;
    }
    const next = index < active ? active - 1 : index === active ? Math.min(active, rest.length - 1) : active;
    const safe = Math.min(Math.max(next, 0), rest.length - 1);
    set({ openTabs: rest, activeTabIndex: safe, ...tabFields(rest[safe]!), ...searchCleared });
  }

  async function openDocumentAt(path: string, request: number): Promise<void> {
    const isCurrent = () => request === openRequests;
    if (isCurrent()) set({ loading: true, error: null });
    let info: DocumentInfo;
    let unreadable: UnreadableReason | undefined;
    try {
      ({ info, unreadable } = await readDocument(path));
    } catch (error) {
      if (isCurrent()) set({ loading: false, error: describeError(error) });
      return;
    }
    const state = get();
    const name = fileName(path);
    // A file that cannot be shown gets its tab with the reason, but no place among the recent files.
    const recentFiles = unreadable
      ? state.recentFiles
      : [{ path, name, openedAt: Date.now() }, ...state.recentFiles.filter((r) => r.path !== path)].slice(
          0,
          readRecentLimit(),
        );
    let index = state.openTabs.findIndex((tab) => tab.path === path);
    let openTabs: DocumentTab[];
    if (index >= 0) {
      openTabs = state.openTabs.map((tab, i) =>
        i === index ? { ...withSummary(tab, info, unreadable), fileVersion: tab.fileVersion + 1 } : tab,
      );
    } else {
      const tab: DocumentTab = {
        path,
        name,
        pdfInfo: info,
        currentPage: 0,
        zoom: readDefaultZoomPercent() / 100,
        fileVersion: 1,
        ...(unreadable ? { unreadable } : {}),
      };
      openTabs = [...state.openTabs, tab];
      index = openTabs.length - 1;
    }
    if (!isCurrent()) {
      set({ openTabs, recentFiles });
      return;
    }
    set({
      openTabs,
      recentFiles,
      activeTabIndex: index,
      ...tabFields(openTabs[index]!),
      loading: false,
      ...(state.currentFile !== path ? searchCleared : {}),
    });
  }

  return {
    ...documentDefaults,
    recentFiles: [],
    favoriteFiles: readFavorites(),
    loading: false,

    async openFile() {
      if (!isDesktopShell()) {
        set({ error: t("app.browser_preview_description") });
        return;
      }
      ++openRequests;
      let picked: string | string[] | null;
      try {
        picked = await openDialog({
          title: t("welcome.open_file"),
          acceptLabel: t("menu.open"),
          cancelLabel: t("common.cancel"),
          multiple: false,
          filters: [{ name: "PDF", extensions: ["pdf"] }],
        });
      } catch (error) {
        set({ error: describeError(error) });
        return;
      }
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (path) await get().openFileFromPath(path);
    },

    openFileFromPath(path) {
      return openDocumentAt(path, ++openRequests);
    },

    currentOpenRequest: () => openRequests,
    openDocumentAt,

    async reloadTab(path) {
      if (!get().openTabs.some((tab) => tab.path === path)) return;
      let info: DocumentInfo;
      try {
        info = await native.openPdf({ path });
      } catch (error) {
        set({ error: describeError(error) });
        return;
      }
      const state = get();
      const index = state.openTabs.findIndex((tab) => tab.path === path);
      if (index < 0) return;
      const old = state.openTabs[index]!;
      const tab = {
        ...old,
        pdfInfo: info,
        currentPage: clampPage(old.currentPage, info),
        fileVersion: old.fileVersion + 1,
      };
      const openTabs = state.openTabs.map((t, i) => (i === index ? tab : t));
      set(index === state.activeTabIndex ? { openTabs, ...tabFields(tab) } : { openTabs });
    },

    // Restored tabs carry the summary of the last run; each is read again so that a file
    // changed or removed meanwhile never shows stale pages. A gone file's tab is closed with
    // the "no longer there" notice. Opens of the user that are in flight are not superseded.
    async refreshRestoredTabs() {
      const paths = get().openTabs.map((tab) => tab.path);
      await Promise.all(
        paths.map(async (path) => {
          let info: DocumentInfo;
          let unreadable: UnreadableReason | undefined;
          try {
            ({ info, unreadable } = await readDocument(path));
          } catch (error) {
            const index = get().openTabs.findIndex((tab) => tab.path === path);
            if (index < 0) return;
            const record = (error ?? {}) as { kind?: unknown; code?: unknown };
            if (record.code === "file_not_found" || record.kind === "file_not_found") removeTab(index, false);
            set({ error: describeError(error) });
            return;
          }
          const state = get();
          const index = state.openTabs.findIndex((tab) => tab.path === path);
          if (index < 0) return;
          const openTabs = state.openTabs.map((tab, i) => (i === index ? withSummary(tab, info, unreadable) : tab));
          set(
            index === state.activeTabIndex
              ? { openTabs, pdfInfo: info, currentPage: openTabs[index]!.currentPage }
              : { openTabs },
          );
        }),
      );
    },

    setActiveTab(index) {
      const tab = get().openTabs[index];
      if (!tab) return;
      ++openRequests;
      set({ loading: false, activeTabIndex: index, ...tabFields(tab), ...searchCleared });
    },

    closeTab(index) {
      if (index < 0 || index >= get().openTabs.length) return;
      ++openRequests;
      removeTab(index, true);
      set({ loading: false });
    },

    closeFile() {
      const { activeTabIndex } = get();
      if (activeTabIndex >= 0) get().closeTab(activeTabIndex);
      else set({ currentFile: null, pdfInfo: null, currentPage: 0 });
      set({ error: null, searchOpen: false, searchQuery: "", searchResults: [] });
    },

    setCurrentPage(page) {
      const currentPage = clampPage(page, get().pdfInfo);
      set({ currentPage, openTabs: updateActiveTab({ currentPage }) });
    },

    setZoom(zoom) {
      set({ zoom, openTabs: updateActiveTab({ zoom }) });
    },

    bumpFileVersion() {
      const fileVersion = get().fileVersion + 1;
      set({ fileVersion, openTabs: updateActiveTab({ fileVersion }) });
    },

    toggleFavorite(path) {
      const { favoriteFiles } = get();
      const next = favoriteFiles.includes(path) ? favoriteFiles.filter((p) => p !== path) : [...favoriteFiles, path];
      set({ favoriteFiles: next });
      writeRaw(KEYS.favorites, JSON.stringify(next));
    },

    clearRecentFiles: () => set({ recentFiles: [] }),
  };
};
