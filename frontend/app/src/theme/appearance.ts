// Appearance on the page's root element: theme class, reduced motion, accent colour, interface
// font size and icon scale. Components read only the stylesheet's custom properties, so setting
// these on the root restyles the whole page.
import { KEYS, readAccentCustom, readFontSize, readIconSize, readRaw, readReducedMotion } from "../state/preferences";

export const ACCENT_TRIPLETS: Record<string, string> = {
  orange: "24 85% 36%",
  amber: "38 92% 40%",
  green: "142 60% 32%",
  teal: "186 65% 30%",
  purple: "270 55% 48%",
  pink: "340 65% 45%",
  red: "0 70% 45%",
  slate: "0 0% 40%",
};

export const SIZE_SCALES = { small: 0.85, normal: 1, large: 1.15 } as const;
export const ICON_SCALES = { small: 0.8, normal: 1, large: 1.3 } as const;

export const REDUCED_MOTION_CLASS = "quiva-reduced-motion";
let framesSeen = false;

/**
 * Notes the page's first animation frame. Until the web view draws frames (for a moment, or
 * longer, after the window opens) an animation stays at its first keyframe, so content that
 * fades in would stay invisible; entry motions are kept for content that appears afterwards.
 */
export function watchFirstFrame(): void {
  requestAnimationFrame(() => {
    framesSeen = true;
  });
}

/** Whether the page has drawn a frame since `watchFirstFrame`. */
export function framesRunning(): boolean {
  return framesSeen;
}

/** "#rrggbb" -> "H S% L%" (hue in degrees, saturation and lightness in percent, halves up). */
export function hexToHslTriplet(hex: string): string {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  const [r, g, b] = match
    ? ([match[1]!, match[2]!, match[3]!].map((p) => parseInt(p, 16) / 255) as [number, number, number])
    : [0, 0, 0];
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  let h = 0;
  let s = 0;
  if (max !== min) {
    const d = max - min;
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    if (max === r) h = ((g - b) / d + (g < b ? 6 : 0)) / 6;
    else if (max === g) h = ((b - r) / d + 2) / 6;
    else h = ((r - g) / d + 4) / 6;
  }
  return `${Math.round(h * 360)} ${Math.round(s * 100)}% ${Math.round(l * 100)}%`;
}

export function applyAccent(triplet: string, root: HTMLElement = document.documentElement): void {
  root.style.setProperty("--primary", triplet);
  root.style.setProperty("--color-primary", `hsl(${triplet})`);
}

export function applyFontSize(scale: number, root: HTMLElement = document.documentElement): void {
  root.style.fontSize = `${Math.round(scale * 16 * 100) / 100}px`;
}

export function applyIconScale(scale: number, root: HTMLElement = document.documentElement): void {
  root.style.setProperty("--icon-scale", String(scale));
}

export function applyThemeClass(theme: "dark" | "light", root: HTMLElement = document.documentElement): void {
  root.classList.remove(theme === "dark" ? "light" : "dark");
  root.classList.add(theme);
}

/** The theme stored in the persisted app state; "dark" when absent or unreadable. */
export function readStoredTheme(): "dark" | "light" {
  try {
    const raw = readRaw(KEYS.appState);
    if (raw === null) return "dark";
    const parsed: unknown = JSON.parse(raw);
    const theme = (parsed as { state?: { theme?: unknown } } | null)?.state?.theme;
    return theme === "light" ? "light" : "dark";
  } catch {
    return "dark";
  }
}

/** Page start, before the first drawing: theme class and reduced motion. */
export function applyStartupAppearance(root: HTMLElement = document.documentElement): void {
  applyThemeClass(readStoredTheme(), root);
  root.classList.toggle(REDUCED_MOTION_CLASS, readReducedMotion());
}

/** Root start: icon scale, interface size and accent from local storage. */
export function applyStoredAppearance(root: HTMLElement = document.documentElement): void {
  applyIconScale(ICON_SCALES[readIconSize()], root);
  applyFontSize(SIZE_SCALES[readFontSize()], root);
  // An unknown stored name applies nothing and leaves the stylesheet's orange.
  const accent = readRaw(KEYS.accent) ?? "orange";
  if (accent === "custom") applyAccent(hexToHslTriplet(readAccentCustom()), root);
  else if (ACCENT_TRIPLETS[accent]) applyAccent(ACCENT_TRIPLETS[accent], root);
}
