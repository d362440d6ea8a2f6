// The number of recent files the home screen lists, following the setting while the screen lives.
import { useEffect, useState } from "react";
import { KEYS, readRaw, SETTINGS_CHANGED_EVENT } from "../../state/preferences";

/** A stored or announced limit: 0 or a value that is not a number counts as 10. */
export function parseRecentLimit(value: unknown): number {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 10;
}

export function useRecentLimit(): number {
  const [limit, setLimit] = useState(() => parseRecentLimit(readRaw(KEYS.recentLimit)));
  useEffect(() => {
    const onChanged = (e: Event) => {
      const detail = (e as CustomEvent<{ key?: unknown; value?: unknown } | null>).detail;
      if (detail?.key === KEYS.recentLimit) setLimit(parseRecentLimit(detail.value));
    };
    const onStorage = (e: StorageEvent) => {
      if (e.key === KEYS.recentLimit) setLimit(parseRecentLimit(e.newValue));
    };
    window.addEventListener(SETTINGS_CHANGED_EVENT, onChanged);
    window.addEventListener("storage", onStorage);
    return () => {
      window.removeEventListener(SETTINGS_CHANGED_EVENT, onChanged);
      window.removeEventListener("storage", onStorage);
    };
  }, []);
  return limit;
}
