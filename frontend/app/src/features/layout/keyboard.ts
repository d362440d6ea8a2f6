// The page's keyboard rules: which key presses the web view never sees (browser keys), and which
// key presses the root turns into actions. The rules are plain functions of the key event so
// that each can be checked on its own; the root wires them to the window.
import { MAX_ZOOM, MIN_ZOOM, zoomInStep, zoomOutStep } from "../../state/zoom";

export type KeyLike = Pick<
  KeyboardEvent,
  "key" | "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey" | "isComposing" | "getModifierState"
> & { target: EventTarget | null };

/** Input, text area, selection list, or content made editable (also through an ancestor). */
export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    target instanceof HTMLSelectElement
  ) {
    return true;
  }
  if (target.isContentEditable) return true;
  // jsdom does not compute isContentEditable; walk the attribute like a browser would.
  for (let el: HTMLElement | null = target; el; el = el.parentElement) {
    const value = el.getAttribute("contenteditable");
    if (value === null) continue;
    return value !== "false";
  }
  return false;
}

/** A dialog, alert dialog, menu or list box is open somewhere in the page. */
export function overlayOpen(doc: Document = document): boolean {
  return doc.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"], [role="listbox"]') !== null;
}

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

export type KeyAction =
  | { kind: "toggleShortcuts" }
  | { kind: "openFile" }
  | { kind: "closeFile" }
  | { kind: "settings" }
  | { kind: "page"; page: number; end?: true }
  | { kind: "zoom"; zoom: number }
  | { kind: "fullscreen" }
  | { kind: "toggleSearch" }
  | { kind: "save" }
  | { kind: "saveAs" };

export interface KeyContext {
  /** The editor view shows a document. */
  hasDocument: boolean;
  currentPage: number;
  pageCount: number;
  zoom: number;
}

/**
 * The action of a key press that reached the page, or null. Keys aimed at editable fields,
 * compositions and presses while an overlay is open are left alone by the caller's checks here.
 */
export function keyAction(e: KeyLike, ctx: KeyContext, overlay: boolean): KeyAction | null {
  if (e.isComposing || overlay) return null;
  const ctrl = e.ctrlKey || e.metaKey;
  // A text field keeps every key for itself.
  if (isEditableTarget(e.target)) return null;
  if ((ctrl && e.key === "/") || e.key === "F1") return { kind: "toggleShortcuts" };
  if (ctrl && !e.shiftKey && e.key.toLowerCase() === "o") return { kind: "openFile" };
  if (ctrl && e.key === ",") return { kind: "settings" };
  if (!ctx.hasDocument) return null;
  const last = Math.max(0, ctx.pageCount - 1);
  if (!ctrl && !e.altKey) {
    switch (e.key) {
      case "Escape":
        return { kind: "closeFile" };
      case "ArrowLeft":
      case "ArrowUp":
      case "PageUp":
        return ctx.currentPage > 0 ? { kind: "page", page: ctx.currentPage - 1 } : null;
      case "ArrowRight":
      case "ArrowDown":
      case "PageDown":
        return ctx.currentPage < last ? { kind: "page", page: ctx.currentPage + 1 } : null;
      case "Home":
        return { kind: "page", page: 0 };
      case "End":
        return { kind: "page", page: last, end: true };
      case "F11":
        return { kind: "fullscreen" };
    }
    return null;
  }
  if (!ctrl) return null;
  if (!e.shiftKey && !e.altKey && e.key.toLowerCase() === "f") return { kind: "toggleSearch" };
  if (!e.altKey && e.key.toLowerCase() === "s") return { kind: e.shiftKey ? "saveAs" : "save" };
  const step = (zoom: number) => (zoom === ctx.zoom ? null : { kind: "zoom" as const, zoom });
  if (e.key === "=" || e.key === "+") return step(zoomInStep(ctx.zoom));
  if (e.key === "-") return step(zoomOutStep(ctx.zoom));
  if (e.key === "0") return step(1);
  return null;
}

/** The View menu's zoom steps: a quarter at a time within the limits. */
export const menuZoomIn = (zoom: number) => Math.min(MAX_ZOOM, Math.round((zoom + 0.25) * 100) / 100);
export const menuZoomOut = (zoom: number) => Math.max(MIN_ZOOM, Math.round((zoom - 0.25) * 100) / 100);
