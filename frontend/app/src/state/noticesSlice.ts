// The store's error notice: the text of the last failure that the user has not dismissed yet.
import type { Slice } from "./slice";

export interface NoticesData {
  error: string | null;
}

export interface NoticesActions {
  setError(error: string): void;
  clearError(): void;
}

export const createNoticesSlice: Slice<NoticesData & NoticesActions> = (set) => ({
  error: null,
  setError: (error) => set({ error }),
  clearError: () => set({ error: null }),
});
