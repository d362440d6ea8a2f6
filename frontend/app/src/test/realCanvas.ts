// Test helper: jsdom's canvas has no pixels, so canvases get a real 2D context (Skia, through
// @napi-rs/canvas) for the test, and data URLs can be decoded back into RGBA pixels.
import { createCanvas, GlobalFonts, loadImage, type Canvas } from "@napi-rs/canvas";
import { vi } from "vitest";

const FACES: [string, string][] = [
  ["Dancing Script", "@fontsource/dancing-script/files/dancing-script-latin-400-normal.woff2"],
  ["Caveat", "@fontsource/caveat/files/caveat-latin-400-normal.woff2"],
  ["Great Vibes", "@fontsource/great-vibes/files/great-vibes-latin-400-normal.woff2"],
];
let facesRegistered = false;

/** Gives every canvas of the page a real 2D context and `toDataURL` until the test ends. */
export function installRealCanvas(): void {
  if (!facesRegistered) {
    for (const [family, file] of FACES) {
      // Vitest runs in the front end's folder.
      if (!GlobalFonts.registerFromPath(`node_modules/${file}`, family)) throw new Error(`cannot load ${file}`);
    }
    facesRegistered = true;
  }
  const backing = new WeakMap<HTMLCanvasElement, Canvas>();
  const backingOf = (element: HTMLCanvasElement) => {
    let canvas = backing.get(element);
    if (!canvas || canvas.width !== element.width || canvas.height !== element.height) {
      canvas = createCanvas(element.width, element.height);
      backing.set(element, canvas);
    }
    return canvas;
  };
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (
    this: HTMLCanvasElement,
    kind: string,
  ) {
    return kind === "2d" ? (backingOf(this).getContext("2d") as unknown as CanvasRenderingContext2D) : null;
  } as HTMLCanvasElement["getContext"]);
  vi.spyOn(HTMLCanvasElement.prototype, "toDataURL").mockImplementation(function (this: HTMLCanvasElement) {
    return backingOf(this).toDataURL("image/png");
  });
}

export interface Pixels {
  width: number;
  height: number;
  /** RGBA, row by row. */
  data: Uint8ClampedArray;
  at(x: number, y: number): [number, number, number, number];
}

/** The RGBA pixels of an image data URL. */
export async function decodeDataUrl(url: string): Promise<Pixels> {
  const image = await loadImage(url);
  const canvas = createCanvas(image.width, image.height);
  const ctx = canvas.getContext("2d");
  ctx.drawImage(image, 0, 0);
  const { data, width, height } = ctx.getImageData(0, 0, image.width, image.height);
  return {
    width,
    height,
    data,
    at: (x, y) => {
      const i = (y * width + x) * 4;
      return [data[i]!, data[i + 1]!, data[i + 2]!, data[i + 3]!];
    },
  };
}

/** The opaque pixels (alpha over 128) of an image, with their mean luminance 0..255. */
export function ink(pixels: Pixels): {
  count: number;
  luminance: number;
  minX: number;
  maxX: number;
  minY: number;
  maxY: number;
} {
  let count = 0;
  let sum = 0;
  let minX = Infinity;
  let maxX = -Infinity;
  let minY = Infinity;
  let maxY = -Infinity;
  for (let y = 0; y < pixels.height; y++) {
    for (let x = 0; x < pixels.width; x++) {
      const [r, g, b, a] = pixels.at(x, y);
      if (a <= 128) continue;
      count += 1;
      sum += 0.2126 * r + 0.7152 * g + 0.0722 * b;
      minX = Math.min(minX, x);
      maxX = Math.max(maxX, x);
      minY = Math.min(minY, y);
      maxY = Math.max(maxY, y);
    }
  }
  return { count, luminance: count ? sum / count : 0, minX, maxX, minY, maxY };
}
