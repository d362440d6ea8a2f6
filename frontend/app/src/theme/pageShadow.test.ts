import { describe, expect, it } from "vitest";
import { SHADOW_IMAGE, SHADOW_OUTSET, shadowAlpha, shadowPixels } from "./pageShadow";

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
});
