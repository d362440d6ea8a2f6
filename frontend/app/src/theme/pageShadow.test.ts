import { describe, expect, it } from "vitest";
import { SHADOW_IMAGE, SHADOW_OUTSET, shadowAlpha, shadowPixels } from "./pageShadow";

interface Fs {
  readFileSync(path: string): Uint8Array;
  writeFileSync(path: string, data: Uint8Array): void;
}
interface Zlib {
  deflateSync(data: Uint8Array, options: { level: number }): Uint8Array;
  inflateSync(data: Uint8Array): Uint8Array;
}
const nodeModule = (name: string) => import(/* @vite-ignore */ ["node", name].join(":"));
const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};
// Beside this file (not `new URL(..., import.meta.url)`, which the build turns into an asset URL).
const IMAGE_FILE = new URL(import.meta.url).pathname.replace(/[^/]+$/, "pageShadow.png");
const SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** An 8-bit RGBA PNG of `pixels`, every row unfiltered. */
function encodePng(pixels: Uint8Array | Uint8ClampedArray, width: number, height: number, zlib: Zlib): Uint8Array {
  const rows = new Uint8Array(height * (width * 4 + 1));
  for (let y = 0; y < height; y++)
    rows.set(pixels.subarray(y * width * 4, (y + 1) * width * 4), y * (width * 4 + 1) + 1);
  const header = new Uint8Array(13);
  new DataView(header.buffer).setUint32(0, width);
  new DataView(header.buffer).setUint32(4, height);
  header.set([8, 6, 0, 0, 0], 8);
  const chunk = (type: string, data: Uint8Array) => {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    out.set(
      [...type].map((c) => c.charCodeAt(0)),
      4,
    );
    out.set(data, 8);
    view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
  };
  const parts = [
    new Uint8Array(SIGNATURE),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(rows, { level: 9 })),
    chunk("IEND", new Uint8Array(0)),
  ];
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  parts.reduce((at, p) => (out.set(p, at), at + p.length), 0);
  return out;
}

/** The RGBA pixels of a PNG written by `encodePng` (8-bit RGBA, unfiltered rows). */
function decodePng(file: Uint8Array, zlib: Zlib): { width: number; height: number; pixels: Uint8Array } {
  expect(Array.from(file.subarray(0, 8))).toEqual(SIGNATURE);
  const view = new DataView(file.buffer, file.byteOffset, file.byteLength);
  let width = 0;
  let height = 0;
  const data: Uint8Array[] = [];
  for (let at = 8; at < file.length;) {
    const length = view.getUint32(at);
    const type = String.fromCharCode(...file.subarray(at + 4, at + 8));
    const body = file.subarray(at + 8, at + 8 + length);
    expect(view.getUint32(at + 8 + length)).toBe(crc32(file.subarray(at + 4, at + 8 + length)));
    if (type === "IHDR") {
      width = view.getUint32(at + 8);
      height = view.getUint32(at + 12);
      expect(Array.from(body.subarray(8))).toEqual([8, 6, 0, 0, 0]);
    }
    if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const rows = zlib.inflateSync(new Uint8Array(data.flatMap((d) => Array.from(d))));
  const pixels = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 4 + 1);
    expect(rows[row]).toBe(0);
    pixels.set(rows.subarray(row + 1, row + 1 + width * 4), y * width * 4);
  }
  return { width, height, pixels };
}

describe("page shadow image", () => {
  const { width, height, slice } = SHADOW_IMAGE;
  const left = SHADOW_OUTSET.left;
  const top = SHADOW_OUTSET.top;
  const right = width - SHADOW_OUTSET.right; // first column right of the page
  const bottom = height - SHADOW_OUTSET.bottom; // first row below the page
  const midX = Math.floor(width / 2);
  const midY = Math.floor(height / 2);

  it("slices a 1 px middle, so that stretching it repeats the shadow along each edge", () => {
    expect(slice[1] + slice[3]).toBe(width - 1);
    expect(slice[0] + slice[2]).toBe(height - 1);
  });

  it("is clear inside the page and fades to nothing at the image's border", () => {
    expect(shadowAlpha(midX, midY)).toBe(0);
    expect(shadowAlpha(left, top)).toBe(0);
    for (const [x, y] of [
      [0, midY],
      [width - 1, midY],
      [midX, 0],
      [midX, height - 1],
      [0, 0],
      [width - 1, height - 1],
    ] as const) {
      expect(shadowAlpha(x, y)).toBeLessThan(1 / 255);
    }
  });

  it("has the box-shadow's strength at the edges: the ring, the offset layers below, mirrored sides", () => {
    // Just below the page's middle all three layers overlap: the ring (0.059), the 12 px layer
    // about half (its edge lies 4 px lower) and the 48 px layer a little over half.
    const below = shadowAlpha(midX, bottom);
    expect(below).toBeGreaterThan(0.3);
    expect(below).toBeLessThan(0.45);
    // Above the page the offsets pull the layers away: only the ring and a trace of blur.
    const above = shadowAlpha(midX, top - 1);
    expect(above).toBeGreaterThan(0.059);
    expect(above).toBeLessThan(below);
    expect(shadowAlpha(left - 1, midY)).toBeCloseTo(shadowAlpha(right, midY), 6);
    // Away from the page the shadow only fades.
    for (let d = 1; d < SHADOW_OUTSET.bottom; d++) {
      expect(shadowAlpha(midX, bottom + d)).toBeLessThanOrEqual(shadowAlpha(midX, bottom + d - 1));
    }
  });

  it("fills one black RGBA pixel per image pixel with that opacity", () => {
    const pixels = shadowPixels();
    expect(pixels).toHaveLength(width * height * 4);
    const at = (x: number, y: number) => Array.from(pixels.slice((y * width + x) * 4, (y * width + x) * 4 + 4));
    expect(at(midX, midY)).toEqual([0, 0, 0, 0]);
    expect(at(midX, bottom)).toEqual([0, 0, 0, Math.round(shadowAlpha(midX, bottom) * 255)]);
  });

  it("draws from its column and row factors exactly the opacity of the per-pixel formula", () => {
    const pixels = shadowPixels();
    let hash = 2166136261;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const alpha = pixels[(y * width + x) * 4 + 3]!;
        if (alpha !== Math.round(shadowAlpha(x, y) * 255)) throw new Error(`pixel ${x},${y}: ${alpha}`);
        hash = Math.imul(hash ^ alpha, 16777619) >>> 0;
      }
    }
    // The image as first drawn pixel by pixel (FNV-1a of the opacities in row order).
    expect(hash.toString(16)).toBe("7bce6b9d");
  });

  it("is the image the style sheet draws: pageShadow.png holds exactly these pixels", async () => {
    const fs = (await nodeModule("fs")) as Fs;
    const zlib = (await nodeModule("zlib")) as Zlib;
    if (env.QUIVA_UPDATE_PAGE_SHADOW === "1") {
      fs.writeFileSync(IMAGE_FILE, encodePng(shadowPixels(), width, height, zlib));
    }
    const file = decodePng(fs.readFileSync(IMAGE_FILE), zlib);
    expect([file.width, file.height]).toEqual([width, height]);
    // Not toEqual on 334,084 bytes: the first differing pixel says where.
    const pixels = shadowPixels();
    const first = pixels.findIndex((value, i) => value !== file.pixels[i]);
    expect(first < 0 ? null : { x: Math.floor(first / 4) % width, y: Math.floor(first / 4 / width) }).toBeNull();
  });
});
