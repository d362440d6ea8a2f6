// The start-up document's first page before the application's script has loaded. The shell
// renders it at launch (STARTUP_PREVIEW_URL, at the viewer's scale for zoom 1 on a screen of
// ratio 1) and the page's boot draws it where the viewer will draw that page, under the
// application's root, which covers it from its first drawing on. It is drawn only where that
// place is known: in the default layout, or at the place the viewer drew page 1 in the last run
// with the same layout. It goes once the first screen is up, or once it is known that the first
// screen does not show that page.
import { isDesktopShell } from "../../bridge/bridge";
import { isPdfPath, takeStartupFile } from "../../bridge/startupFile";
import { readStoredSubset } from "../../state/persistence";
import {
  KEYS,
  readDefaultZoomPercent,
  readFontSize,
  readIconSize,
  readPageAlignment,
  readRaw,
  writeRaw,
} from "../../state/preferences";
import { RENDER_FACTOR } from "../../state/zoom";

export const STARTUP_PREVIEW_URL = "/startup/first-page.png";
export const STARTUP_PREVIEW_ID = "startup-preview";
/** The performance mark set once the preview is on the page (its detail: the drawn box). */
export const STARTUP_PREVIEW_MARK = "quiva-startup-preview";
/** How long the boot waits for the preview before it loads the application all the same. */
export const PREVIEW_WAIT_MS = 200;

export interface PreviewPlace {
  left: number;
  top: number;
}

/**
 * Where the viewer draws page 1 in the default layout: right of the tool rail (44 px), below the
 * title, menu, tab and tool bars (36 + 32 + 32 + 36 px), inside the viewport's 32 px padding.
 */
export const DEFAULT_PREVIEW_PLACE: PreviewPlace = { left: 76, top: 168 };

/** What moves the viewer's first page on the screen, as stored for the next start. */
interface Layout {
  viewMode: string;
  sidebarPosition: string;
  aiDockOpen: boolean;
  pageAlignment: string;
  fontSize: string;
  iconSize: string;
}

function readLayout(): Layout {
  const stored = readStoredSubset() ?? {};
  return {
    // As the viewer and the sidebar read the stored values: anything else is the default.
    viewMode: stored.viewMode === "scroll" ? "scroll" : "single",
    sidebarPosition: stored.sidebarPosition === "left" ? "left" : "right",
    aiDockOpen: stored.aiDockOpen !== false,
    pageAlignment: readPageAlignment(),
    fontSize: readFontSize(),
    iconSize: readIconSize(),
  };
}

const isDefaultLayout = (l: Layout) =>
  l.viewMode === "single" &&
  l.sidebarPosition === "right" &&
  l.pageAlignment === "left" &&
  l.fontSize === "normal" &&
  l.iconSize === "normal";

/** The layout, the zoom and the window's size in one text: a recorded place holds for it alone. */
function layoutKey(layout: Layout, zoom: number): string {
  const size = typeof window === "undefined" ? [0, 0] : [window.innerWidth, window.innerHeight];
  return JSON.stringify({ ...layout, zoom, size });
}

function readRecordedPlace(): (PreviewPlace & { key: string }) | null {
  try {
    const value: unknown = JSON.parse(readRaw(KEYS.startupPreviewPlace) ?? "null");
    const record = value as { key?: unknown; left?: unknown; top?: unknown } | null;
    if (typeof record?.key !== "string") return null;
    const { left, top } = record;
    if (typeof left !== "number" || typeof top !== "number" || !Number.isFinite(left) || !Number.isFinite(top))
      return null;
    return { key: record.key, left, top };
  } catch {
    return null;
  }
}

/** Where and at which zoom page 1 of `path` will show, as the start-up document's open decides; null when not page 1 or not known where. */
export function planStartupPreview(path: string): (PreviewPlace & { zoom: number }) | null {
  const stored = readStoredSubset();
  const tabs: unknown[] = Array.isArray(stored?.openTabs) ? stored.openTabs : [];
  // A tab restored from the last session opens at its own page and zoom.
  const tab = tabs.find(
    (t): t is { currentPage?: unknown; zoom?: unknown } => (t as { path?: unknown })?.path === path,
  );
  const page = tab ? tab.currentPage : 0;
  const zoom = tab ? tab.zoom : readDefaultZoomPercent() / 100;
  if (page !== 0 || typeof zoom !== "number" || !Number.isFinite(zoom) || zoom <= 0) return null;
  const layout = readLayout();
  const recorded = readRecordedPlace();
  if (recorded && recorded.key === layoutKey(layout, zoom)) return { left: recorded.left, top: recorded.top, zoom };
  return isDefaultLayout(layout) ? { ...DEFAULT_PREVIEW_PLACE, zoom } : null;
}

let noted = false;

/**
 * Records, once a run, where the viewer's first page image of the start was drawn (when it is
 * page 1), for the next start with the same layout, zoom and window size.
 */
export function notePagePlace(img: HTMLImageElement, pageIndex: number, zoom: number): void {
  if (noted) return;
  noted = true;
  if (pageIndex !== 0) return;
  const { left, top } = img.getBoundingClientRect();
  if (!Number.isFinite(left) || !Number.isFinite(top)) return;
  writeRaw(
    KEYS.startupPreviewPlace,
    JSON.stringify({ key: layoutKey(readLayout(), zoom), left: Math.round(left), top: Math.round(top) }),
  );
}

let frame: HTMLElement | null = null;
let released = false;

/** Draws the preview and waits for the frame that shows it; resolves at once without one, and after PREVIEW_WAIT_MS at most. */
export async function showStartupPreview(): Promise<void> {
  if (!isDesktopShell()) return;
  // Asked for at once, while the start-up file's path is on its way: the shell answers without
  // an image when it has none (no start-up document, or a render that failed).
  const img = new Image();
  img.alt = "";
  img.src = STARTUP_PREVIEW_URL;
  const decoded = img.decode().then(
    () => true,
    () => false,
  );
  let path: string | null;
  try {
    path = await takeStartupFile();
  } catch {
    return;
  }
  const plan = isPdfPath(path) ? planStartupPreview(path) : null;
  if (!plan) {
    img.removeAttribute("src");
    return;
  }
  const shown = decoded.then((ok) => (ok ? draw(img, plan) : undefined));
  await Promise.race([shown, new Promise((resolve) => setTimeout(resolve, PREVIEW_WAIT_MS))]);
}

function draw(img: HTMLImageElement, plan: PreviewPlace & { zoom: number }): Promise<void> {
  if (released) return Promise.resolve();
  frame = document.createElement("div");
  frame.id = STARTUP_PREVIEW_ID;
  frame.className = "startup-preview";
  frame.setAttribute("aria-hidden", "true");
  frame.style.left = `${plan.left}px`;
  frame.style.top = `${plan.top}px`;
  img.style.width = `${(img.naturalWidth / RENDER_FACTOR) * plan.zoom}px`;
  img.style.height = `${(img.naturalHeight / RENDER_FACTOR) * plan.zoom}px`;
  frame.append(img);
  document.body.prepend(frame);
  // The next frame's start follows the paint of this one.
  return new Promise((resolve) =>
    requestAnimationFrame(() =>
      setTimeout(() => {
        markDrawn(img);
        resolve();
      }, 0),
    ),
  );
}

function markDrawn(img: HTMLImageElement): void {
  const { left, top, width, height } = img.getBoundingClientRect();
  try {
    performance.mark(STARTUP_PREVIEW_MARK, { detail: { left, top, width, height } });
  } catch {
    // No user timing here: nothing else depends on the mark.
  }
}

/** Takes the preview away (for good: one that is still on its way is not drawn). */
export function releaseStartupPreview(): void {
  released = true;
  if (!frame) return;
  // Its decoded pixels go with its source.
  frame.querySelector("img")?.removeAttribute("src");
  frame.remove();
  frame = null;
}

/** Back to the start, for tests. */
export function resetStartupPreviewForTests(): void {
  releaseStartupPreview();
  released = false;
  noted = false;
}
