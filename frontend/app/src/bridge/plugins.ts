// The shell plugins' commands that the front end uses, with their argument shapes.
import { invoke, listen } from "./bridge";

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

/** The bytes of a file the user picked in an open dialog (the file-system plugin's scope). */
export async function readFile(path: string): Promise<Uint8Array> {
  const bytes = await invoke<number[]>("plugin:fs|read_file", { path });
  return Uint8Array.from(bytes);
}

/** Whether something is at `path` (inside a picked folder or the application's folders). */
export function pathExists(path: string): Promise<boolean> {
  return invoke<boolean>("plugin:fs|exists", { path });
}

/** Moves `oldPath` to `newPath`, replacing a file there. */
export function renamePath(oldPath: string, newPath: string): Promise<void> {
  return invoke<void>("plugin:fs|rename", { oldPath, newPath });
}

export function removePath(path: string): Promise<void> {
  return invoke<void>("plugin:fs|remove", { path });
}

/** The path of one of the application's folders ("AppLocalData": its data folder). */
export function resolveDirectory(directory: "AppLocalData" | "AppData" | "AppCache" | "Temp"): Promise<string> {
  return invoke<string>("plugin:path|resolve_directory", { directory });
}

export function joinPath(...paths: string[]): Promise<string> {
  return invoke<string>("plugin:path|join", { paths });
}

/** Creates a folder inside the application's folders; `mode` sets its permission bits. */
export function makeDirectory(path: string, options: { recursive?: boolean; mode?: number } = {}): Promise<void> {
  return invoke<void>("plugin:fs|mkdir", { path, options });
}

/** Writes bytes to a file inside the application's folders, replacing it; `mode` sets its permission bits. */
export function writeFileBytes(path: string, bytes: Uint8Array, options: { mode?: number } = {}): Promise<void> {
  return invoke<void>("plugin:fs|write_file", { path, data: Array.from(bytes), options });
}

/** What the updater's check hands over for a newer release. */
export interface UpdateHandle {
  rid: number;
  available: boolean;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string;
  rawJson: unknown;
}

/** One progress report of an update download. */
export type UpdateDownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** The event that carries the download's progress reports. */
export const UPDATE_PROGRESS_EVENT = "update-download-progress";

/** Asks the release server: null when no newer version exists. */
export function updaterCheck(): Promise<UpdateHandle | null> {
  return invoke<UpdateHandle | null>("plugin:updater|check");
}

/**
 * Downloads the release of `rid`, verifies its signature and readies it for the next start;
 * `onEvent` receives the progress reports until the promise settles.
 */
export async function updaterDownloadAndInstall(
  rid: number,
  onEvent: (event: UpdateDownloadEvent) => void,
): Promise<void> {
  const unlisten = await listen<UpdateDownloadEvent>(UPDATE_PROGRESS_EVENT, (e) => onEvent(e.payload));
  try {
    await invoke<void>("plugin:updater|download_and_install", { rid });
  } finally {
    await unlisten();
  }
}
