// Where a key press goes: an editable field keeps its keys, and an open overlay keeps the page's
// shortcuts from acting. Shared by every handler of page keys.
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
