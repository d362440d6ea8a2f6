// The translation service: five built-in tables, the language chosen once at page start from
// "quiva-language" (Italian when unset), English as the fallback, the key itself when no table
// has it. Values are filled into `{{name}}` placeholders; React escapes them when it draws.
import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import { readLanguage } from "../state/preferences";
import de from "./locales/de";
import en from "./locales/en";
import es from "./locales/es";
import fr from "./locales/fr";
import it from "./locales/it";

export const TABLES = { it, en, de, fr, es } as const;

export const i18n = i18next.createInstance();

void i18n.use(initReactI18next).init({
  resources: Object.fromEntries(Object.entries(TABLES).map(([language, table]) => [language, { translation: table }])),
  lng: readLanguage(),
  fallbackLng: "en",
  initAsync: false,
  interpolation: { escapeValue: false },
  returnNull: false,
  returnObjects: false,
});

export function t(key: string, values?: Record<string, unknown>): string {
  return String(i18n.t(key, values ?? {}));
}

/** True when some table holds the key (the service returns something other than the key). */
export function hasTranslation(key: string): boolean {
  const value: unknown = i18n.t(key, { returnObjects: true });
  return typeof value === "string" && value !== key;
}
