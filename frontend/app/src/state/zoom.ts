// Zoom steps and limits shared by the viewer, the toolbar and the keyboard.

export const ZOOM_STEPS = [0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1, 1.25, 1.5, 1.75, 2, 2.5, 3] as const;
export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 3;
/** The least oversampling of a page image: on a screen of ratio 1 it is rendered at zoom × 1.5. */
export const RENDER_FACTOR = 1.5;

/**
 * The scale a page image is rendered at for `zoom` on a screen of `devicePixelRatio`: zoom × 1.5,
 * or zoom × the ratio where the screen has more device pixels than that (a scale-2 screen gets
 * zoom × 2, one image pixel per device pixel, instead of an image stretched by 4/3). A ratio that
 * is not a positive finite number counts as 1.
 */
export function renderScale(zoom: number, devicePixelRatio: number): number {
  const ratio = Number.isFinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
  return zoom * Math.max(RENDER_FACTOR, ratio);
}

const clamp = (value: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, value));

/** The smallest step above the zoom; the zoom itself when none is above. */
export function zoomInStep(zoom: number): number {
  return ZOOM_STEPS.find((step) => step > zoom) ?? zoom;
}

/** The largest step below the zoom; the zoom itself when none is below. */
export function zoomOutStep(zoom: number): number {
  for (let i = ZOOM_STEPS.length - 1; i >= 0; i--) {
    const step = ZOOM_STEPS[i]!;
    if (step < zoom) return step;
  }
  return zoom;
}

/** Ctrl+wheel: the zoom after an accumulated vertical delta, or null when it does not move. */
export function wheelZoom(zoom: number, delta: number): number | null {
  if (Math.abs(delta) < 0.01) return null;
  const target = clamp(zoom * Math.exp(-0.0018 * delta), MIN_ZOOM, MAX_ZOOM);
  if (Math.abs(target - zoom) <= 0.0005) return null;
  return Math.round(target * 1000) / 1000;
}

/** Fit to width for a window of the given inner width, for an A4-wide page. */
export function fitWidthZoom(innerWidth: number): number {
  const raw = Math.max(400, innerWidth - 192 - 64) / 595;
  return clamp(Math.round(raw * 100) / 100, MIN_ZOOM, MAX_ZOOM);
}

/** The toolbar's typed zoom: a whole percentage from 10 to 400, else null (nothing happens). */
export function parseTypedZoom(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const percent = Number(trimmed);
  return percent >= 10 && percent <= 400 ? percent / 100 : null;
}

/** The context menu's zoom form: any finite percentage, clamped to 25..300. */
export function parseZoomForm(text: string): number | null {
  if (text.trim() === "") return null;
  const percent = Number(text);
  return Number.isFinite(percent) ? clamp(percent, 25, 300) / 100 : null;
}
