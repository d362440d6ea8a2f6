// Which fields of the AppStore survive restarts, and how a stored record is applied. The record
// is {"state": subset, "version": 0} under KEYS.appState; the open tabs are part of it only while
// session restore is on at the moment of the write.
import type { AppData, AppState } from "./appState";
import { KEYS, readRaw } from "./preferences";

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
export function mergeStored(stored: unknown, current: AppState): AppState {
  if (stored === null || typeof stored !== "object") return current;
  const next: Record<string, unknown> = { ...current };
  for (const [key, value] of Object.entries(stored)) {
    if (NEVER_RESTORED.has(key) || !(key in current)) continue;
    if (typeof next[key] === "function") continue;
    next[key] = value;
  }
  return next as unknown as AppState;
}

/** The stored subset as written, for a reader that runs before the store exists; null when absent or unreadable. */
export function readStoredSubset(): Record<string, unknown> | null {
  try {
    const raw = readRaw(KEYS.appState);
    if (raw === null) return null;
    const state: unknown = (JSON.parse(raw) as { state?: unknown } | null)?.state;
    return state !== null && typeof state === "object" ? (state as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}
