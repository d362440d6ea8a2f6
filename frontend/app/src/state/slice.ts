// What a slice of the AppStore is handed: the store's own set and get, typed over the fields the
// slice touches (its own, and those of other slices that an action of it may reset: closing the
// last tab clears the search, an open sets the notice's error). A slice names those other slices'
// types itself, so no slice depends on the whole store.
export type SetState<S> = (patch: Partial<S>) => void;
export type GetState<S> = () => S;

/** A slice of type T over the state S it reads and writes (T's own fields at least). */
export type Slice<T, S = T> = (set: SetState<S>, get: GetState<S>) => T;
