// The page's keyboard rules: which key presses the web view never sees (browser keys), and which
// key presses the root turns into actions of the registry. The rules are plain functions of the key event so
// that each can be checked on its own; the root wires them to the window.
import { isEditableTarget, type KeyLike } from "../../components/keyTargets";
import { ACTIONS, isEnabled } from "../actions/registry";
import type { ActionState, KeyBinding } from "../actions/types";

export { isEditableTarget, overlayOpen, type KeyLike } from "../../components/keyTargets";

const WITHHELD_ALWAYS = new Set([
  "f5",
  "f6",
  "f7",
  "f12",
  "browserback",
  "browserforward",
  "browserhome",
  "browserrefresh",
  "browsersearch",
  "browserfavorites",
]);
const WITHHELD_SHIFT = new Set(["i", "j", "c", "k", "p", "n", "o", "b", "d", "t", "delete"]);
const WITHHELD_PLAIN = new Set(["r", "l", "k", "h", "j", "d", "t"]);

/** True when the web view must not act on the key press (reload, developer tools, history...). */
export function isWithheldBrowserKey(e: KeyLike): boolean {
  const key = e.key.toLowerCase();
  if (WITHHELD_ALWAYS.has(key)) return true;
  if (e.isComposing || e.key === "Process" || e.getModifierState?.("AltGraph")) return false;
  const ctrl = e.ctrlKey;
  const meta = e.metaKey;
  if (e.altKey && !ctrl && !meta) return ["ArrowLeft", "ArrowRight", "Home", "d", "D"].includes(e.key);
  if (!ctrl && !meta) return false;
  if (ctrl && e.altKey && !meta) return false;
  const letter = /^Key[A-Z]$/.test(e.code) ? e.code.slice(3).toLowerCase() : key;
  if (meta && e.altKey && ["i", "j", "c"].includes(letter)) return true;
  if (e.shiftKey && WITHHELD_SHIFT.has(letter)) return true;
  if (letter === "u") return !isEditableTarget(e.target);
  return WITHHELD_PLAIN.has(letter);
}

/**
 * Installs the browser-key guard on the window, ahead of every other key handler, and the
 * suppression of the context menu and of the mouse's back and forward buttons. Returns the
 * disposer.
 */
export function guardBrowserKeys(win: Window = window): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (!isWithheldBrowserKey(e)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
  };
  const cancel = (e: Event) => e.preventDefault();
  const onMouse = (e: MouseEvent) => {
    if (e.button === 3 || e.button === 4) e.preventDefault();
  };
  win.addEventListener("keydown", onKey, { capture: true });
  win.addEventListener("contextmenu", cancel, { capture: true });
  win.addEventListener("mouseup", onMouse, { capture: true });
  win.addEventListener("auxclick", onMouse, { capture: true });
  return () => {
    win.removeEventListener("keydown", onKey, { capture: true });
    win.removeEventListener("contextmenu", cancel, { capture: true });
    win.removeEventListener("mouseup", onMouse, { capture: true });
    win.removeEventListener("auxclick", onMouse, { capture: true });
  };
}

export type KeyContext = ActionState;

function matches(e: KeyLike, binding: KeyBinding): boolean {
  if (e.key.toLowerCase() !== binding.key.toLowerCase()) return false;
  if ((e.ctrlKey || e.metaKey) !== binding.ctrl) return false;
  if (binding.shift !== undefined && e.shiftKey !== binding.shift) return false;
  if (binding.alt !== undefined && e.altKey !== binding.alt) return false;
  return true;
}

/**
 * The action a key press that reached the page runs, or null: the first registry entry with a
 * matching key, when it is enabled in this state. Keys aimed at editable fields, compositions
 * and presses while an overlay is open are left alone.
 */
export function keyAction(e: KeyLike, ctx: KeyContext, overlay: boolean): string | null {
  if (e.isComposing || overlay) return null;
  // A text field keeps every key for itself.
  if (isEditableTarget(e.target)) return null;
  for (const entry of ACTIONS.values()) {
    if (!entry.keys?.some((binding) => matches(e, binding))) continue;
    return isEnabled(entry, ctx) ? entry.id : null;
  }
  return null;
}

export { menuZoomIn, menuZoomOut } from "../actions/registry";
