// The window events through which actions reach the parts that carry them out. Their names are
// fixed: other parts of the window (and the assistant's tools) send them too.

/** The event whose detail names an action to the tool dialog host. */
export const TOOL_MENU_EVENT = "quiva-menu";
/** The event that opens the keyboard shortcuts dialog. */
export const OPEN_SHORTCUTS_EVENT = "quiva-open-shortcuts";

/** Raises the "quiva-menu" event for a command name. */
export function dispatchMenuCommand(command: string): void {
  window.dispatchEvent(new CustomEvent(TOOL_MENU_EVENT, { detail: command }));
}

/** The event the continuous view answers by showing the bottom of the last page. */
export const SHOW_DOCUMENT_END_EVENT = "quiva-show-document-end";
