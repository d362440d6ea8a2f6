import { useEffect, useState } from "react";
import { KEYS, readPageAlignment, SETTINGS_CHANGED_EVENT } from "../../state/preferences";

/** The stored page alignment, read again when another page or a component of this one changes it. */
export function usePageAlignment(): "left" | "center" {
  const [alignment, setAlignment] = useState(readPageAlignment);
  useEffect(() => {
    const reread = () => setAlignment(readPageAlignment());
    const onStorage = (e: StorageEvent) => {
      if (e.key === null || e.key === KEYS.pageAlignment) reread();
    };
    const onSettings = (e: Event) => {
      const detail = (e as CustomEvent<{ key?: unknown } | null>).detail;
      if (detail?.key === KEYS.pageAlignment) reread();
    };
    window.addEventListener("storage", onStorage);
    window.addEventListener(SETTINGS_CHANGED_EVENT, onSettings);
    return () => {
      window.removeEventListener("storage", onStorage);
      window.removeEventListener(SETTINGS_CHANGED_EVENT, onSettings);
    };
  }, []);
  return alignment;
}
