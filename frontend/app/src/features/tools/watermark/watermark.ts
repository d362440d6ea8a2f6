// The watermark dialog's fonts, positions, request and preview rules, apart from its component so
// that they can be checked on their own.
import type { AddWatermarkArgs } from "../../../bridge/commands";

export type WatermarkMode = "text" | "image";
export type WatermarkPosition = "center" | "top-left" | "top-right" | "bottom-left" | "bottom-right";

export interface WatermarkFont {
  /** What the native side is sent. */
  value: string;
  label: string;
  /** The look-alike screen font of the list and the preview. */
  family: string;
  bold: boolean;
  italic: boolean;
}

const SANS = "Arial, sans-serif";
const SERIF = '"Times New Roman", Georgia, serif';
const MONO = '"Courier New", Courier, monospace';

/** The four styles of a family: plain, bold, italic, bold italic. */
function family(base: string, label: string, screen: string, italicSuffix: string): WatermarkFont[] {
  const styles: [string, string, boolean, boolean][] = [
    ["", "", false, false],
    ["-Bold", " Bold", true, false],
    [`-${italicSuffix}`, " Italic", false, true],
    [`-Bold${italicSuffix}`, " Bold Italic", true, true],
  ];
  return styles.map(([suffix, name, bold, italic]) => ({
    value: `${base}${suffix}`,
    label: `${label}${name}`,
    family: screen,
    bold,
    italic,
  }));
}

/** In menu order; the first twelve are the standard PDF fonts. */
export const WATERMARK_FONTS: WatermarkFont[] = [
  ...family("Helvetica", "Helvetica", SANS, "Oblique"),
  // The standard Times faces name their plain style "Roman".
  ...family("Times", "Times", SERIF, "Italic").map((f) =>
    f.value === "Times" ? { ...f, value: "Times-Roman", label: "Times Roman" } : f,
  ),
  ...family("Courier", "Courier", MONO, "Oblique"),
  ...family("Arial", "Arial", SANS, "Italic"),
  ...family("Georgia", "Georgia", "Georgia, serif", "Italic"),
  ...family("Verdana", "Verdana", "Verdana, sans-serif", "Italic"),
  ...family("Trebuchet", "Trebuchet MS", '"Trebuchet MS", sans-serif', "Italic"),
  { value: "Impact", label: "Impact", family: "Impact, fantasy", bold: false, italic: false },
];

/** The font of a value; an unknown one previews as the first. */
export function watermarkFont(value: string): WatermarkFont {
  return WATERMARK_FONTS.find((f) => f.value === value) ?? WATERMARK_FONTS[0]!;
}

export const WATERMARK_POSITIONS: { value: WatermarkPosition; label: string }[] = [
  { value: "center", label: "tools_dialog.watermark.pos_center" },
  { value: "top-left", label: "tools_dialog.watermark.pos_top_left" },
  { value: "top-right", label: "tools_dialog.watermark.pos_top_right" },
  { value: "bottom-left", label: "tools_dialog.watermark.pos_bottom_left" },
  { value: "bottom-right", label: "tools_dialog.watermark.pos_bottom_right" },
];

/** The dialog's inputs. */
export interface WatermarkInputs {
  mode: WatermarkMode;
  text: string;
  font: string;
  /** 12 to 120. */
  size: number;
  /** -90 to 90 degrees. */
  textRotation: number;
  color: string;
  /** Base64 of the picked file, no data-URL prefix. */
  image: string | null;
  imageName: string | null;
  /** 0.1 to 2. */
  imageScale: number;
  /** -180 to 180 degrees. */
  imageRotation: number;
  /** 0.1 to 1. */
  opacity: number;
  position: WatermarkPosition;
}

export const SIZE_RANGE = { min: 12, max: 120 } as const;
export const TEXT_ROTATION_RANGE = { min: -90, max: 90 } as const;
export const IMAGE_ROTATION_RANGE = { min: -180, max: 180 } as const;
/** Percentages of the scale and opacity sliders. */
export const SCALE_PERCENT_RANGE = { min: 10, max: 200 } as const;
export const OPACITY_PERCENT_RANGE = { min: 10, max: 100 } as const;

export function initialWatermarkInputs(defaultText: string): WatermarkInputs {
  return {
    mode: "text",
    text: defaultText,
    font: "Helvetica",
    size: 48,
    textRotation: -45,
    color: "#888888",
    image: null,
    imageName: null,
    imageScale: 0.5,
    imageRotation: 0,
    opacity: 0.3,
    position: "center",
  };
}

/** True when the inputs name a watermark: a text that is not only blanks, or a picked image. */
export function hasWatermark(inputs: WatermarkInputs): boolean {
  return inputs.mode === "text" ? inputs.text.trim() !== "" : inputs.image !== null;
}

/** A slider's percentage as the fraction sent, free of binary noise (10 % is 0.1). */
export const percentToFraction = (percent: number) => Math.round(percent) / 100;
export const fractionToPercent = (fraction: number) => Math.round(fraction * 100);

/** The arguments of add_watermark: text or image, never both. */
export function watermarkArgs(inputs: WatermarkInputs, path: string, outputPath: string): AddWatermarkArgs {
  const text = inputs.mode === "text";
  return {
    path,
    outputPath,
    watermarkText: text ? inputs.text : null,
    watermarkImage: text ? null : inputs.image,
    fontSize: inputs.size,
    opacity: inputs.opacity,
    rotation: text ? inputs.textRotation : inputs.imageRotation,
    color: inputs.color,
    position: inputs.position,
    fontFamily: text ? inputs.font : "Helvetica",
    scale: text ? null : inputs.imageScale,
  };
}

/** The preview's font size in pixels for a watermark size. */
export const previewFontSize = (size: number) => Math.max(10, Math.min(size * 0.35, 36));

/** Where the preview places the watermark inside its box, as CSS. */
export function previewPlacement(position: WatermarkPosition): {
  left?: string;
  right?: string;
  top?: string;
  bottom?: string;
  translate: string;
} {
  switch (position) {
    case "top-left":
      return { left: "12%", top: "12%", translate: "0, 0" };
    case "top-right":
      return { right: "12%", top: "12%", translate: "0, 0" };
    case "bottom-left":
      return { left: "12%", bottom: "12%", translate: "0, 0" };
    case "bottom-right":
      return { right: "12%", bottom: "12%", translate: "0, 0" };
    default:
      return { left: "50%", top: "50%", translate: "-50%, -50%" };
  }
}

/** The colour with the opacity as its alpha, as CSS: "#888888" at 0.3 is rgba(136, 136, 136, 0.3). */
export function previewColor(hex: string, opacity: number): string {
  const match = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  const [r, g, b] = match ? match.slice(1).map((pair) => Number.parseInt(pair, 16)) : [136, 136, 136];
  return `rgba(${r}, ${g}, ${b}, ${opacity})`;
}

/** Width of the k-th faint line of the preview page, in per cent. */
export const previewBarWidth = (k: number) => 60 + ((7 * k) % 30);

/** Standard Base64 of bytes, in chunks so that a large image does not overflow the call stack. */
export function bytesToBase64(bytes: ArrayLike<number>): string {
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(
      ...Array.from({ length: Math.min(chunk, bytes.length - i) }, (_, k) => bytes[i + k]!),
    );
  }
  return btoa(binary);
}

/** The MIME type of a picked image, for the preview's data URL. */
export function imageMime(name: string | null): string {
  return /\.jpe?g$/i.test(name ?? "") ? "image/jpeg" : "image/png";
}
