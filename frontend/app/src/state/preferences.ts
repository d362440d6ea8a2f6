// The register of the page's local-storage keys: value forms, defaults and readers. Storage
// that cannot be read or written never stops the interface: readers fall back to the default.

export const KEYS = {
  appState: "quiva-app-state",
  annotationPreferences: "quiva-annotation-preferences",
  favorites: "quiva-favorites",
  language: "quiva-language",
  accent: "quiva-accent",
  accentCustom: "quiva-accent-custom",
  fontSize: "quiva-font-size",
  iconSize: "quiva-icon-size",
  defaultZoom: "quiva-default-zoom",
  recentLimit: "quiva-recent-limit",
  autoSave: "quiva-auto-save",
  autoSaveInterval: "quiva-auto-save-interval",
  autoSaveAnnotations: "quiva-auto-save-annotations",
  autoBackup: "quiva-auto-backup",
  confirmOverwrite: "quiva-confirm-overwrite",
  showGrid: "quiva-show-grid",
  snapGrid: "quiva-snap-grid",
  pageAlignment: "quiva-pdf-page-alignment",
  restoreSession: "quiva-restore-session",
  reducedMotion: "quiva-reduced-motion",
  checkUpdates: "quiva-check-updates",
  lastExitClean: "quiva-last-exit-clean",
  startupPreviewPlace: "quiva-startup-preview-place",
  redactImageNoticeShown: "quiva-redact-image-notice-shown",
  customShapes: "quiva_custom_shapes",
} as const;

export const SETTINGS_CHANGED_EVENT = "quiva-settings-changed";

export function readRaw(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Writes a value; a failure is logged and swallowed. Returns whether it was stored. */
export function writeRaw(key: string, value: string): boolean {
  try {
    globalThis.localStorage.setItem(key, value);
    return true;
  } catch (error) {
    console.error(`Could not write ${key}:`, error);
    return false;
  }
}

export function removeRaw(key: string): void {
  try {
    globalThis.localStorage.removeItem(key);
  } catch (error) {
    console.error(`Could not remove ${key}:`, error);
  }
}

/** On unless the stored value is exactly "false". */
export function readDefaultOn(key: string): boolean {
  return readRaw(key) !== "false";
}

/** On only when the stored value is exactly "true". */
export function readDefaultOff(key: string): boolean {
  return readRaw(key) === "true";
}

export function readChoice<T extends string>(key: string, allowed: readonly T[], fallback: T): T {
  const value = readRaw(key);
  return value !== null && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}

/** The stored decimal text as a number; a missing or unparsable value gives the default. */
export function readNumber(key: string, fallback: number): number {
  const value = readRaw(key);
  if (value === null || value.trim() === "") return fallback;
  const n = Number(value);
  return Number.isFinite(n) ? n : fallback;
}

export const LANGUAGES = ["it", "en", "de", "fr", "es"] as const;
export type Language = (typeof LANGUAGES)[number];
export const ACCENTS = ["orange", "amber", "green", "teal", "purple", "pink", "red", "slate", "custom"] as const;
export const SIZES = ["small", "normal", "large"] as const;
export const RECENT_LIMITS = [5, 10, 15, 20, 30] as const;
export const AUTO_SAVE_INTERVALS = [1, 2, 5, 10, 15, 30] as const;

function readNumberChoice(key: string, allowed: readonly number[], fallback: number): number {
  const n = readNumber(key, fallback);
  return allowed.includes(n) ? n : fallback;
}

/** The stored language text, "it" when absent or empty; an unknown value is kept (English shows). */
export const readLanguage = (): string => {
  const value = readRaw(KEYS.language);
  return value ? value : "it";
};
export const readAccent = () => readChoice(KEYS.accent, ACCENTS, "orange");
export const readAccentCustom = (): string => {
  const value = readRaw(KEYS.accentCustom);
  return value !== null && /^#[0-9a-fA-F]{6}$/.test(value) ? value : "#aa4c0e";
};
export const readFontSize = () => readChoice(KEYS.fontSize, SIZES, "normal");
export const readIconSize = () => readChoice(KEYS.iconSize, SIZES, "normal");
/** Default zoom in percent: 25 to 300 in steps of 25, else 100. */
export const readDefaultZoomPercent = (): number => {
  const n = readNumber(KEYS.defaultZoom, 100);
  return n >= 25 && n <= 300 && n % 25 === 0 ? n : 100;
};
export const readRecentLimit = () => readNumberChoice(KEYS.recentLimit, RECENT_LIMITS, 10);
export const readAutoSave = () => readDefaultOff(KEYS.autoSave);
export const readAutoSaveInterval = () => readNumberChoice(KEYS.autoSaveInterval, AUTO_SAVE_INTERVALS, 5);
export const readAutoSaveAnnotations = () => readDefaultOn(KEYS.autoSaveAnnotations);
export const readAutoBackup = () => readDefaultOff(KEYS.autoBackup);
export const readConfirmOverwrite = () => readDefaultOn(KEYS.confirmOverwrite);
export const readShowGrid = () => readDefaultOn(KEYS.showGrid);
export const readSnapGrid = () => readDefaultOff(KEYS.snapGrid);
export const readPageAlignment = (): "left" | "center" =>
  readRaw(KEYS.pageAlignment) === "center" ? "center" : "left";
export const readRestoreSession = () => readDefaultOff(KEYS.restoreSession);
/** The stored choice, or the system's reduced-motion preference when none is stored. */
export const readReducedMotion = (): boolean => {
  const value = readRaw(KEYS.reducedMotion);
  if (value === "true") return true;
  if (value === "false") return false;
  return typeof window !== "undefined" && typeof window.matchMedia === "function"
    ? window.matchMedia("(prefers-reduced-motion: reduce)").matches
    : false;
};
export const readCheckUpdates = () => readDefaultOn(KEYS.checkUpdates);

/** Keys whose change is announced inside the page with the settings-changed event. */
const ANNOUNCED = new Set<string>([
  KEYS.recentLimit,
  KEYS.pageAlignment,
  // The auto-saves restart on these.
  KEYS.autoSave,
  KEYS.autoSaveInterval,
  KEYS.autoSaveAnnotations,
]);

/**
 * Raised inside the page after every preference write, with `key` and `value` as detail, for the
 * components that follow a stored value while they live (`useStoredPreference`). Unlike the
 * settings-changed event it is no announcement that other parts of the interface listen for.
 */
export const PREFERENCE_WRITTEN_EVENT = "quiva-preference-written";

/** Writes a preference as text and announces the keys that other components follow. */
export function writePreference(key: string, value: string | number | boolean): void {
  const text = String(value);
  writeRaw(key, text);
  if (typeof window !== "undefined") {
    window.dispatchEvent(new CustomEvent(PREFERENCE_WRITTEN_EVENT, { detail: { key, value: text } }));
  }
  if (ANNOUNCED.has(key) && typeof window !== "undefined") {
    window.dispatchEvent(new CustomEvent(SETTINGS_CHANGED_EVENT, { detail: { key, value: text } }));
  }
}

/** Removed, in this order, by "Reset to defaults"; layout, tabs, favourites and data stay. */
export const RESET_KEYS: readonly string[] = [
  KEYS.accent,
  KEYS.accentCustom,
  KEYS.fontSize,
  KEYS.iconSize,
  KEYS.autoSave,
  KEYS.autoSaveInterval,
  KEYS.defaultZoom,
  KEYS.recentLimit,
  KEYS.showGrid,
  KEYS.pageAlignment,
  KEYS.snapGrid,
  KEYS.autoBackup,
  KEYS.confirmOverwrite,
  KEYS.language,
  KEYS.checkUpdates,
  KEYS.autoSaveAnnotations,
  KEYS.restoreSession,
  KEYS.reducedMotion,
  KEYS.annotationPreferences,
];

export function resetPreferences(reload: () => void = () => window.location.reload()): void {
  for (const key of RESET_KEYS) removeRaw(key);
  reload();
}
