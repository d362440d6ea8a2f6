// The search's open state, query, mode and results, and the result shown.
import type { Slice } from "./slice";

export interface SearchData {
  searchOpen: boolean;
  searchQuery: string;
  searchMode: string;
  searchResults: unknown[];
  searchResultIndex: number;
}

export interface SearchActions {
  toggleSearch(): void;
  setSearchQuery(query: string): void;
  setSearchMode(mode: string): void;
  setSearchResults(results: unknown[]): void;
  setSearchResultIndex(index: number): void;
}

/** The fields reset when another document becomes the current one. */
export const searchCleared = { searchQuery: "", searchResults: [] as unknown[], searchResultIndex: 0 };

export const createSearchSlice: Slice<SearchData & SearchActions> = (set, get) => ({
  searchOpen: false,
  searchQuery: "",
  searchMode: "contains",
  searchResults: [],
  searchResultIndex: 0,
  toggleSearch: () => set({ searchOpen: !get().searchOpen }),
  setSearchQuery: (searchQuery) => set({ searchQuery }),
  setSearchMode: (searchMode) => set({ searchMode, searchResults: [], searchResultIndex: 0 }),
  setSearchResults: (searchResults) => set({ searchResults, searchResultIndex: 0 }),
  setSearchResultIndex: (searchResultIndex) => set({ searchResultIndex }),
});
