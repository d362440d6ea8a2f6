// The editing keys that act on the annotation selection while a document is shown: delete,
// copy, cut, paste onto the current page, undo and redo. Keys aimed at editable fields, presses
// already handled, compositions and presses while a dialog or menu is open are left alone; in
// text-edit mode delete, undo and redo do nothing here (the root shows the text-edit hint for them).
import { isEditableTarget, overlayOpen, type KeyLike } from "../../components/keyTargets";
import { useAppStore } from "../../state/appStore";
import { useAnnotationStore, type AnnotationStoreHook } from "./annotationStore";

export type EditingKey = "delete" | "copy" | "cut" | "paste" | "undo" | "redo";

/** The editing action of a key press, tested in order: delete, copy, cut, paste, undo, redo. */
export function editingKey(e: KeyLike): EditingKey | null {
  if (e.isComposing) return null;
  const ctrl = e.ctrlKey || e.metaKey;
  const key = e.key.toLowerCase();
  const letter = /^Key[A-Z]$/.test(e.code) ? e.code.slice(3).toLowerCase() : key;
  const deleteKey =
    key === "delete" ||
    key === "del" ||
    key === "canc" ||
    key === "backspace" ||
    e.code === "Delete" ||
    e.code === "Backspace";
  const isDelete = key === "delete" || key === "del" || e.code === "Delete";
  if (deleteKey && !ctrl && !(e.shiftKey && isDelete)) return "delete";
  if ((ctrl && (key === "c" || letter === "c")) || (ctrl && key === "insert")) return "copy";
  if ((ctrl && (key === "x" || letter === "x")) || (e.shiftKey && isDelete)) return "cut";
  if ((ctrl && (key === "v" || letter === "v")) || (e.shiftKey && key === "insert")) return "paste";
  if (ctrl && !e.shiftKey && (key === "z" || letter === "z")) return "undo";
  if (ctrl && (key === "y" || letter === "y" || (e.shiftKey && (key === "z" || letter === "z")))) return "redo";
  return null;
}

/** Installs the editing keys on the window; returns the disposer. */
export function startAnnotationKeys(
  annotations: AnnotationStoreHook = useAnnotationStore,
  app: typeof useAppStore = useAppStore,
  win: Window = window,
): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.defaultPrevented || isEditableTarget(e.target) || overlayOpen(win.document)) return;
    const action = editingKey(e);
    if (!action) return;
    const s = annotations.getState();
    if (app.getState().textEditMode && (action === "delete" || action === "undo" || action === "redo")) return;
    // Without a selection a delete, copy or cut is no edit: the page keeps the key.
    if ((action === "delete" || action === "copy" || action === "cut") && s.selectedId === null) return;
    e.preventDefault();
    switch (action) {
      case "delete":
        return s.deleteSelected();
      case "copy":
        return s.copySelected();
      case "cut":
        return s.cutSelected();
      case "paste":
        return s.paste(app.getState().currentPage);
      case "undo":
        return s.undo();
      case "redo":
        return s.redo();
    }
  };
  win.addEventListener("keydown", onKey);
  return () => win.removeEventListener("keydown", onKey);
}
