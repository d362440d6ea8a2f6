// The page box's shadow ("0 0 0 1px #0000000f, 0 4px 12px #00000040, 0 16px 48px #00000059") as
// a nine-patch image. Drawn as a box-shadow, the two blurred layers are blurred afresh on every
// paint; the continuous view repaints its whole viewport on every scroll step, so the blur
// costs a large part of each frame. The same shadow as an image (a blurred rectangle is a product
// of two Gaussian edge profiles) is drawn as a border image: pageShadow.png, made from these
// pixels ahead of time so that the page computes nothing at start. Its test keeps the two equal;
// after a change here, `QUIVA_UPDATE_PAGE_SHADOW=1 npx vitest run src/theme/pageShadow` rewrites
// the file (and the same test fails while it is stale).
/** The blurred layers, lowest first: vertical offset, CSS blur radius (σ = blur / 2), opacity. */
const LAYERS = [
  { dy: 16, blur: 48, alpha: 0x59 / 255 },
  { dy: 4, blur: 12, alpha: 0x40 / 255 },
] as const;
/** The 1 px ring of the topmost layer. */
const RING = { spread: 1, alpha: 0x0f / 255 };

/** How far the shadow reaches outside the page box on each side (the border image's outset). */
export const SHADOW_OUTSET = { top: 48, right: 64, bottom: 80, left: 64 } as const;
/** How far each corner slice reaches into the page box, past where a corner still shows. */
const INSET = 80;
/** The page rectangle inside the image: just over twice the inset, so the middle is 1 px. */
const RECT = 2 * INSET + 1;

export const SHADOW_IMAGE = {
  width: SHADOW_OUTSET.left + RECT + SHADOW_OUTSET.right,
  height: SHADOW_OUTSET.top + RECT + SHADOW_OUTSET.bottom,
  /** border-image-slice and border-image-width, top right bottom left, in px. */
  slice: [
    SHADOW_OUTSET.top + INSET,
    SHADOW_OUTSET.right + INSET,
    SHADOW_OUTSET.bottom + INSET,
    SHADOW_OUTSET.left + INSET,
  ],
} as const;

/** The standard normal distribution function (Abramowitz and Stegun 7.1.26, error < 1.5e-7). */
function normal(x: number): number {
  const z = Math.abs(x) / Math.SQRT2;
  const t = 1 / (1 + 0.3275911 * z);
  const poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
  const erf = 1 - poly * Math.exp(-z * z);
  return x >= 0 ? (1 + erf) / 2 : (1 - erf) / 2;
}

/** How much of a layer covers a pixel centre `c` along one axis of a page edge from `from` to `to`. */
function coverage(c: number, from: number, to: number, sigma: number): number {
  return normal((c - from) / sigma) - normal((c - to) / sigma);
}

const PAGE = {
  left: SHADOW_OUTSET.left,
  top: SHADOW_OUTSET.top,
  right: SHADOW_OUTSET.left + RECT,
  bottom: SHADOW_OUTSET.top + RECT,
} as const;

/** A layer's coverage across (by image column) and down (by image row). */
function layerCoverage(layer: (typeof LAYERS)[number], x: number, y: number): [number, number] {
  const sigma = layer.blur / 2;
  const cx = x + 0.5;
  const cy = y + 0.5;
  return [coverage(cx, PAGE.left, PAGE.right, sigma), coverage(cy - layer.dy, PAGE.top, PAGE.bottom, sigma)];
}

/**
 * The opacity at (x, y) from each layer's coverage across and down: nothing inside the page
 * rectangle, else the layers composited over each other as the box-shadow list draws them.
 */
function composite(x: number, y: number, across: readonly number[], down: readonly number[]): number {
  const cx = x + 0.5;
  const cy = y + 0.5;
  if (cx > PAGE.left && cx < PAGE.right && cy > PAGE.top && cy < PAGE.bottom) return 0;
  let clear = 1;
  for (let i = 0; i < LAYERS.length; i++) clear *= 1 - LAYERS[i]!.alpha * across[i]! * down[i]!;
  const s = RING.spread;
  if (cx > PAGE.left - s && cx < PAGE.right + s && cy > PAGE.top - s && cy < PAGE.bottom + s) clear *= 1 - RING.alpha;
  return 1 - clear;
}

/** The shadow's opacity at image pixel (x, y) (pixel centres at +0.5). */
export function shadowAlpha(x: number, y: number): number {
  const both = LAYERS.map((layer) => layerCoverage(layer, x, y));
  return composite(
    x,
    y,
    both.map(([across]) => across),
    both.map(([, down]) => down),
  );
}

/**
 * The image's pixels, black with the shadow's opacity, RGBA row by row. A blurred rectangle's
 * coverage is a product of one factor by column and one by row, so each factor is computed once
 * per column or row.
 */
export function shadowPixels(): Uint8ClampedArray<ArrayBuffer> {
  const { width, height } = SHADOW_IMAGE;
  const columns = Array.from({ length: width }, (_, x) => LAYERS.map((layer) => layerCoverage(layer, x, 0)[0]));
  const rows = Array.from({ length: height }, (_, y) => LAYERS.map((layer) => layerCoverage(layer, 0, y)[1]));
  const pixels = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) {
    const down = rows[y]!;
    for (let x = 0; x < width; x++) {
      pixels[(y * width + x) * 4 + 3] = Math.round(composite(x, y, columns[x]!, down) * 255);
    }
  }
  return pixels;
}
