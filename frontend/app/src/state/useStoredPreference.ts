// A preference read from local storage that follows its changes while the component lives:
// the page's own writes (`writePreference`, the settings-changed event) and writes by another
// window of the page (the storage event). `read` must give a primitive value.
import { useCallback, useSyncExternalStore } from "react";
import { PREFERENCE_WRITTEN_EVENT, SETTINGS_CHANGED_EVENT } from "./preferences";

const EVENTS = [SETTINGS_CHANGED_EVENT, PREFERENCE_WRITTEN_EVENT, "storage"] as const;

export function useStoredPreference<T extends string | number | boolean>(key: string, read: () => T): T {
  const subscribe = useCallback(
    (changed: () => void) => {
      const onEvent = (e: Event) => {
        const hit =
          e instanceof StorageEvent
            ? e.key === null || e.key === key
            : (e as CustomEvent<{ key?: unknown } | null>).detail?.key === key;
        if (hit) changed();
      };
      for (const name of EVENTS) window.addEventListener(name, onEvent);
      return () => {
        for (const name of EVENTS) window.removeEventListener(name, onEvent);
      };
    },
    [key],
  );
  return useSyncExternalStore(subscribe, read);
}
