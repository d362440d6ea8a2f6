// A notice that a save leaves for the user (not an error): one text at a time, dismissed by
// the user or replaced by the next.
import { useSyncExternalStore } from "react";

let current: string | null = null;
const listeners = new Set<() => void>();

function emit(): void {
  for (const listener of listeners) listener();
}

export function showSavingNotice(text: string): void {
  current = text;
  emit();
}

export function dismissSavingNotice(): void {
  current = null;
  emit();
}

export const savingNotice = () => current;

export function useSavingNotice(): string | null {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => current,
  );
}
