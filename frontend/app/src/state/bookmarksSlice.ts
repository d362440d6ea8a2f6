// The outline of the current document, as the sidebar last read it (not persisted).
import type { Bookmark } from "../bridge/commands";
import type { Slice } from "./slice";

export interface BookmarksData {
  bookmarks: Bookmark[];
}

export interface BookmarksActions {
  setBookmarks(bookmarks: Bookmark[]): void;
}

export const createBookmarksSlice: Slice<BookmarksData & BookmarksActions> = (set) => ({
  bookmarks: [],
  setBookmarks: (bookmarks) => set({ bookmarks }),
});
