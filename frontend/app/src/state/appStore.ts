// AppStore: the one store of the page's document and layout state, made of slices (documents,
// layout, search, account, notices), each in its own file. A subset survives restarts in local
// storage (see persistence.ts).
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import { createAccountSlice } from "./accountSlice";
import type { AppState } from "./appState";
import { createBookmarksSlice } from "./bookmarksSlice";
import { createDocumentsSlice } from "./documentsSlice";
import { createLayoutSlice } from "./layoutSlice";
import { createNoticesSlice } from "./noticesSlice";
import { mergeStored, persistedSubset } from "./persistence";
import { KEYS, readRaw, readRestoreSession, removeRaw, writeRaw } from "./preferences";
import { createSearchSlice } from "./searchSlice";

export type { UserInfo } from "./accountSlice";
export {
  clampPage,
  fileName,
  type DocumentInfo,
  type DocumentTab,
  type RecentFile,
  type UnreadableReason,
} from "./documentsSlice";
export type { Theme, View, ViewMode } from "./layoutSlice";
export { persistedSubset } from "./persistence";

export type { AppActions, AppData, AppState } from "./appState";

export function createAppStore() {
  return create<AppState>()(
    persist(
      (set, get) => ({
        ...createDocumentsSlice(set, get),
        ...createLayoutSlice(set, get),
        ...createSearchSlice(set, get),
        ...createAccountSlice(set, get),
        ...createNoticesSlice(set, get),
        ...createBookmarksSlice(set, get),
      }),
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
