import { useEffect } from "react";
import { isEditableTarget } from "./keyboard";

const NAV_KEYS = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown"]);

/** Keeps the root's data-input-mode at "pointer" or "keyboard"; focus rings show only for the keyboard. */
export function InputModeTracker() {
  useEffect(() => {
    const root = document.documentElement;
    root.dataset.inputMode = "pointer";
    const onPointer = () => {
      root.dataset.inputMode = "pointer";
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      if (e.key === "Tab" || (NAV_KEYS.has(e.key) && !isEditableTarget(e.target))) root.dataset.inputMode = "keyboard";
    };
    window.addEventListener("pointerdown", onPointer, { capture: true });
    window.addEventListener("keydown", onKey, { capture: true });
    return () => {
      window.removeEventListener("pointerdown", onPointer, { capture: true });
      window.removeEventListener("keydown", onKey, { capture: true });
    };
  }, []);
  return null;
}
