// Colour arithmetic of the custom accent picker: hue, saturation and value (the picker's square
// and hue bar) to and from "#rrggbb", with every input clamped to its range.

/** Hue in degrees [0, 360), saturation and value in [0, 1]. */
export interface Hsv {
  h: number;
  s: number;
  v: number;
}

const HEX = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;

export function clamp(value: number, min: number, max: number): number {
  if (Number.isNaN(value)) return min;
  return Math.min(max, Math.max(min, value));
}

/** Hue into [0, 360): 360 and beyond wrap around, negative hues count back from 360. */
export function wrapHue(h: number): number {
  if (!Number.isFinite(h)) return 0;
  const wrapped = h % 360;
  return wrapped < 0 ? wrapped + 360 : wrapped === 0 ? 0 : wrapped;
}

/** Every component in its range: hue wrapped, saturation and value clamped to [0, 1]. */
export function clampHsv({ h, s, v }: Hsv): Hsv {
  return { h: wrapHue(h), s: clamp(s, 0, 1), v: clamp(v, 0, 1) };
}

/** "#rrggbb" (the "#" optional, any letter case) as HSV, or null when it is not six hex digits. */
export function hexToHsv(hex: string): Hsv | null {
  const match = HEX.exec(hex.trim());
  if (!match) return null;
  const [r, g, b] = [match[1]!, match[2]!, match[3]!].map((p) => parseInt(p, 16) / 255) as [number, number, number];
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  let h = 0;
  if (d > 0) {
    if (max === r) h = ((g - b) / d + 6) % 6;
    else if (max === g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
  }
  return { h: wrapHue(h * 60), s: max === 0 ? 0 : d / max, v: max };
}

const byte = (x: number) =>
  Math.round(x * 255)
    .toString(16)
    .padStart(2, "0");

/** HSV (clamped first) as lower-case "#rrggbb". */
export function hsvToHex(color: Hsv): string {
  const { h, s, v } = clampHsv(color);
  const c = v * s;
  const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
  const m = v - c;
  const sector = Math.floor(h / 60);
  const [r, g, b] =
    sector === 0
      ? [c, x, 0]
      : sector === 1
        ? [x, c, 0]
        : sector === 2
          ? [0, c, x]
          : sector === 3
            ? [0, x, c]
            : sector === 4
              ? [x, 0, c]
              : [c, 0, x];
  return `#${byte(r + m)}${byte(g + m)}${byte(b + m)}`;
}

/**
 * The picker's hexadecimal field (no "#"): upper-case, only hexadecimal digits kept, at most six.
 */
export function sanitizeHexDigits(text: string): string {
  return text
    .replace(/[^0-9a-f]/gi, "")
    .slice(0, 6)
    .toUpperCase();
}
