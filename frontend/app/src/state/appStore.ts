// AppStore: the one store of the page's document and layout state. A subset survives restarts
// in local storage as {"state": subset, "version": 0}; the open tabs are part of it only while
// session restore is on at the moment of the write.
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import { isDesktopShell } from "../bridge/bridge";
import * as native from "../bridge/commands";
import type { DocumentInfo } from "../bridge/commands";
import { appWindow, openDialog } from "../bridge/plugins";
import { t } from "../i18n";
import { describeError } from "./describeError";
import {
  KEYS,
  readDefaultZoomPercent,
  readRaw,
  readRecentLimit,
  readRestoreSession,
  removeRaw,
  writeRaw,
} from "./preferences";

export type { DocumentInfo };

export interface DocumentTab {
  path: string;
  name: string;
  pdfInfo: DocumentInfo;
  currentPage: number;
  zoom: number;
  fileVersion: number;
}

export interface RecentFile {
  path: string;
  name: string;
  openedAt: number;
}

export type UserInfo = Record<string, unknown>;
export type Theme = "dark" | "light";
export type View = "editor" | "ai" | "settings";
export type ViewMode = "single" | "scroll";

export interface AppData {
  openTabs: DocumentTab[];
  activeTabIndex: number;
  currentFile: string | null;
  fileVersion: number;
  pdfInfo: DocumentInfo | null;
  currentPage: number;
  zoom: number;
  theme: Theme;
  user: UserInfo | null;
  loginPending: boolean;
  recentFiles: RecentFile[];
  favoriteFiles: string[];
  loading: boolean;
  error: string | null;
  currentView: View;
  sidebarTab: string;
  sidebarPosition: "left" | "right";
  aiDockOpen: boolean;
  viewMode: ViewMode;
  viewportLocked: boolean;
  searchOpen: boolean;
  searchQuery: string;
  searchMode: string;
  searchResults: unknown[];
  searchResultIndex: number;
  textEditMode: boolean;
  printDialogOpen: boolean;
  printDialogMode: string;
}

export interface AppActions {
  openFile(): Promise<void>;
  openFileFromPath(path: string): Promise<void>;
  refreshRestoredTabs(): Promise<void>;
  setActiveTab(index: number): void;
  closeTab(index: number): void;
  closeFile(): void;
  setCurrentPage(page: number): void;
  setZoom(zoom: number): void;
  bumpFileVersion(): void;
  toggleTheme(): void;
  setUser(user: UserInfo | null): void;
  setLoginPending(pending: boolean): void;
  login(): Promise<void>;
  logout(): Promise<void>;
  toggleFavorite(path: string): void;
  clearRecentFiles(): void;
  setCurrentView(view: View): void;
  setError(error: string): void;
  clearError(): void;
  setSidebarTab(tab: string): void;
  setSidebarPosition(position: "left" | "right"): void;
  toggleSidebarPosition(): void;
  setAiDockOpen(open: boolean): void;
  toggleAiDock(): void;
  setViewMode(mode: ViewMode): void;
  toggleViewportLocked(): void;
  toggleSearch(): void;
  setSearchQuery(query: string): void;
  setSearchMode(mode: string): void;
  setSearchResults(results: unknown[]): void;
  setSearchResultIndex(index: number): void;
  toggleTextEditMode(): void;
  toggleFullscreen(): Promise<void>;
  openPrintDialog(mode?: string): void;
  closePrintDialog(): void;
}

export type AppState = AppData & AppActions;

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
} satisfies Partial<AppData>;

const searchCleared = { searchQuery: "", searchResults: [] as unknown[], searchResultIndex: 0 };

function initialData(): AppData {
  return {
    ...documentDefaults,
    theme: "dark",
    user: null,
    loginPending: false,
    recentFiles: [],
    favoriteFiles: readFavorites(),
    loading: false,
    error: null,
    currentView: "editor",
    sidebarTab: "thumbnails",
    sidebarPosition: "right",
    aiDockOpen: true,
    viewMode: "single",
    viewportLocked: false,
    searchOpen: false,
    searchQuery: "",
    searchMode: "contains",
    searchResults: [],
    searchResultIndex: 0,
    textEditMode: false,
    printDialogOpen: false,
    printDialogMode: "all",
  };
}

const ALWAYS_PERSISTED = ["recentFiles", "theme", "sidebarPosition", "aiDockOpen", "viewMode"] as const;
const SESSION_PERSISTED = [
  "openTabs",
  "activeTabIndex",
  "currentFile",
  "pdfInfo",
  "currentPage",
  "zoom",
  "fileVersion",
] as const;
/** Never taken from a stored record: nobody is signed in by local storage. */
const NEVER_RESTORED = new Set<string>(["user", "loginPending"]);

/** The subset written to local storage, given whether session restore is on. */
export function persistedSubset(state: AppData, restoreSession: boolean): Partial<AppData> {
  const keys: readonly (keyof AppData)[] = restoreSession
    ? [...ALWAYS_PERSISTED, ...SESSION_PERSISTED]
    : ALWAYS_PERSISTED;
  return Object.fromEntries(keys.map((k) => [k, state[k]])) as Partial<AppData>;
}

/** Applies a stored subset to the initial state: only data fields, never the user. */
function mergeStored(stored: unknown, current: AppState): AppState {
  if (stored === null || typeof stored !== "object") return current;
  const next: Record<string, unknown> = { ...current };
  for (const [key, value] of Object.entries(stored)) {
    if (NEVER_RESTORED.has(key) || !(key in current)) continue;
    if (typeof next[key] === "function") continue;
    next[key] = value;
  }
  return next as unknown as AppState;
}

function applyThemeClass(theme: Theme): void {
  if (typeof document === "undefined") return;
  const root = document.documentElement;
  root.classList.remove(theme === "dark" ? "light" : "dark");
  root.classList.add(theme);
}

export function createAppStore() {
  // Each open, tab switch and tab close takes a new value; an open whose value is no longer
  // the counter's has been superseded and must not change the current document.
  let openRequests = 0;

  return create<AppState>()(
    persist(
      (set, get) => {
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
          const next =
            index < active ? active - 1 : index === active ? Math.min(active, rest.length - 1) : active;
          const safe = Math.min(Math.max(next, 0), rest.length - 1);
          set({ openTabs: rest, activeTabIndex: safe, ...tabFields(rest[safe]!), ...searchCleared });
        }

        async function openDocumentAt(path: string, request: number): Promise<void> {
          const isCurrent = () => request === openRequests;
          if (isCurrent()) set({ loading: true, error: null });
          let info: DocumentInfo;
          try {
            info = await native.openPdf({ path });
          } catch (error) {
            if (isCurrent()) set({ loading: false, error: describeError(error) });
            return;
          }
          const state = get();
          const name = fileName(path);
          const recentFiles = [
            { path, name, openedAt: Date.now() },
            ...state.recentFiles.filter((r) => r.path !== path),
          ].slice(0, readRecentLimit());
          let index = state.openTabs.findIndex((tab) => tab.path === path);
          let openTabs: DocumentTab[];
          if (index >= 0) {
            openTabs = state.openTabs.map((tab, i) =>
              i === index
                ? {
                    ...tab,
                    pdfInfo: info,
                    currentPage: clampPage(tab.currentPage, info),
                    fileVersion: tab.fileVersion + 1,
                  }
                : tab,
            );
          } else {
            const tab: DocumentTab = {
              path,
              name,
              pdfInfo: info,
              currentPage: 0,
              zoom: readDefaultZoomPercent() / 100,
              fileVersion: 1,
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
          ...initialData(),

          async openFile() {
            if (!isDesktopShell()) {
              set({ error: t("app.browser_preview_description") });
              return;
            }
            ++openRequests;
            let picked: string | string[] | null;
            try {
              picked = await openDialog({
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

          // Restored tabs carry the summary of the last run; each is read again so that a file
          // changed or removed meanwhile never shows stale pages. A gone file's tab is closed with
          // the "no longer there" notice. Opens of the user that are in flight are not superseded.
          async refreshRestoredTabs() {
            const paths = get().openTabs.map((tab) => tab.path);
            await Promise.all(
              paths.map(async (path) => {
                let info: DocumentInfo;
                try {
                  info = await native.openPdf({ path });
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
                const openTabs = state.openTabs.map((tab, i) =>
                  i === index ? { ...tab, pdfInfo: info, currentPage: clampPage(tab.currentPage, info) } : tab,
                );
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

          toggleTheme() {
            const theme: Theme = get().theme === "dark" ? "light" : "dark";
            set({ theme });
            applyThemeClass(theme);
          },

          setUser: (user) => set({ user }),
          setLoginPending: (loginPending) => set({ loginPending }),

          async login() {
            if (!isDesktopShell()) throw new Error(t("app.browser_preview_description"));
            set({ loginPending: true });
            try {
              await native.startLogin();
            } catch (error) {
              set({ loginPending: false });
              throw error;
            }
          },

          async logout() {
            try {
              await native.logout();
            } finally {
              set({ user: null, loginPending: false });
            }
          },

          toggleFavorite(path) {
            const { favoriteFiles } = get();
            const next = favoriteFiles.includes(path)
              ? favoriteFiles.filter((p) => p !== path)
              : [...favoriteFiles, path];
            set({ favoriteFiles: next });
            writeRaw(KEYS.favorites, JSON.stringify(next));
          },

          clearRecentFiles: () => set({ recentFiles: [] }),
          setCurrentView: (currentView) => set({ currentView }),
          setError: (error) => set({ error }),
          clearError: () => set({ error: null }),
          setSidebarTab: (sidebarTab) => set({ sidebarTab }),
          setSidebarPosition: (sidebarPosition) => set({ sidebarPosition }),
          toggleSidebarPosition: () =>
            set({ sidebarPosition: get().sidebarPosition === "left" ? "right" : "left" }),
          setAiDockOpen: (aiDockOpen) => set({ aiDockOpen }),
          toggleAiDock: () => set({ aiDockOpen: !get().aiDockOpen }),
          setViewMode: (viewMode) => set({ viewMode }),
          toggleViewportLocked: () => set({ viewportLocked: !get().viewportLocked }),
          toggleSearch: () => set({ searchOpen: !get().searchOpen }),
          setSearchQuery: (searchQuery) => set({ searchQuery }),
          setSearchMode: (searchMode) => set({ searchMode, searchResults: [], searchResultIndex: 0 }),
          setSearchResults: (searchResults) => set({ searchResults, searchResultIndex: 0 }),
          setSearchResultIndex: (searchResultIndex) => set({ searchResultIndex }),
          toggleTextEditMode: () => set({ textEditMode: !get().textEditMode }),

          async toggleFullscreen() {
            try {
              const fullscreen = await appWindow.isFullscreen();
              await appWindow.setFullscreen(!fullscreen);
            } catch (error) {
              console.error("toggle fullscreen failed:", error);
            }
          },

          openPrintDialog: (mode = "all") => set({ printDialogOpen: true, printDialogMode: mode }),
          closePrintDialog: () => set({ printDialogOpen: false }),
        };
      },
      {
        name: KEYS.appState,
        version: 0,
        // Through the register's guarded readers: full or unavailable storage never breaks an action.
        storage: createJSONStorage(() => ({
          getItem: (name: string) => readRaw(name),
          setItem: (name: string, value: string) => void writeRaw(name, value),
          removeItem: (name: string) => removeRaw(name),
        })),
        partialize: (state) => persistedSubset(state, readRestoreSession()),
        // A record of another version leaves the initial state.
        migrate: () => undefined as unknown as AppState,
        merge: (stored, current) => mergeStored(stored, current),
      },
    ),
  );
}

export type AppStoreHook = ReturnType<typeof createAppStore>;

export const useAppStore: AppStoreHook = createAppStore();
