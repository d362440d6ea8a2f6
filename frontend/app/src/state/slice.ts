// What a slice of the AppStore is handed: the store's own set and get over the whole state, so
// that an action of one slice may also reset fields of another (closing the last tab clears the
// search, an open sets the notice's error).
import type { AppState } from "./appStore";

export type SetState = (patch: Partial<AppState>) => void;
export type GetState = () => AppState;

export type Slice<T> = (set: SetState, get: GetState) => T;
