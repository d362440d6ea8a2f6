// The application's identity and the option lists of the settings view, built into the front end.
import { ACCENT_TRIPLETS } from "./theme/appearance";
import { AUTO_SAVE_INTERVALS, LANGUAGES, RECENT_LIMITS, SIZES } from "./state/preferences";

export const APP_CONFIG = {
  name: "Quiva",
  developer: "Bremtal",
  website: "https://quiva.bremtal.com",
  apiBaseUrl: "https://api.quiva.bremtal.com",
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
