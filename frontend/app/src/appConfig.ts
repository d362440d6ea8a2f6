// The application's identity and the option lists of the settings view, built into the front end.
import { ACCENT_TRIPLETS } from "./theme/appearance";
import { AUTO_SAVE_INTERVALS, LANGUAGES, RECENT_LIMITS, SIZES } from "./state/preferences";

declare const __QUIVA_API_ORIGIN__: string;

declare global {
  interface Window {
    /** Set by the shell built for the window tests only: the loopback fake of the product API. */
    __QUIVA_TEST_API_ORIGIN__?: string;
  }
}

/**
 * The product API's origin: the build setting QUIVA_API_ORIGIN, or, while WebDriver drives the
 * window of the application built for tests, the loopback origin its shell hands over.
 */
function apiOrigin(): string {
  const test =
    typeof window !== "undefined" && window.navigator.webdriver ? window.__QUIVA_TEST_API_ORIGIN__ : undefined;
  return typeof test === "string" && test !== "" ? test : __QUIVA_API_ORIGIN__;
}

export const APP_CONFIG = {
  name: "Quiva",
  developer: "Bremtal",
  website: "https://quiva.bremtal.com",
  apiBaseUrl: apiOrigin(),
  version: "0.2.7",
  versionLabel: "release",
  buildDate: "2026-10-26",
  defaultAccentColor: "orange",
  defaultFontSize: "normal",
  defaultIconSize: "normal",
  accentColors: Object.keys(ACCENT_TRIPLETS).map((value) => ({
    value,
    label: `settings.accent_${value}`,
    hsl: ACCENT_TRIPLETS[value]!,
  })),
  fontSizes: SIZES.map((value) => ({ value, label: `settings.size_${value}` })),
  iconSizes: SIZES.map((value) => ({ value, label: `settings.size_${value}` })),
  languages: [
    { value: "it", name: "Italiano" },
    { value: "en", name: "English" },
    { value: "de", name: "Deutsch" },
    { value: "fr", name: "Français" },
    { value: "es", name: "Español" },
  ] satisfies { value: (typeof LANGUAGES)[number]; name: string }[],
  autoSaveIntervals: AUTO_SAVE_INTERVALS,
  recentFilesLimits: RECENT_LIMITS,
} as const;
