// The shell plugins' commands that the front end uses, with their argument shapes.
import { invoke } from "./bridge";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  /** The texts of the chooser's two buttons (the system's language otherwise). */
  acceptLabel?: string;
  cancelLabel?: string;
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  acceptLabel?: string;
  cancelLabel?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** The picked path, a list of paths with `multiple`, or null when cancelled. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>("plugin:dialog|open", { options });
}

export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { options });
}

const WINDOW = "main";

export const appWindow = {
  minimize: () => invoke<void>("plugin:window|minimize", { label: WINDOW }),
  toggleMaximize: () => invoke<void>("plugin:window|toggle_maximize", { label: WINDOW }),
  close: () => invoke<void>("plugin:window|close", { label: WINDOW }),
  startDragging: () => invoke<void>("plugin:window|start_dragging", { label: WINDOW }),
  isMaximized: () => invoke<boolean>("plugin:window|is_maximized", { label: WINDOW }),
  isFullscreen: () => invoke<boolean>("plugin:window|is_fullscreen", { label: WINDOW }),
  setFullscreen: (value: boolean) => invoke<void>("plugin:window|set_fullscreen", { label: WINDOW, value }),
};

/** Opens a web address with the system (the opener plugin). */
export function openUrl(url: string): Promise<void> {
  return invoke<void>("plugin:opener|open_url", { url });
}

/** Puts text on the system clipboard through the window, which needs no permission of the web view. */
export function writeClipboardText(text: string): Promise<void> {
  return invoke<void>("plugin:clipboard-manager|write_text", { text });
}
