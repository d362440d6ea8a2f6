import { describe, expect, it, vi } from "vitest";
import { i18n, TABLES, t } from ".";

function keysOf(table: object, prefix = ""): string[] {
  return Object.entries(table).flatMap(([k, v]) =>
    typeof v === "object" && v !== null ? keysOf(v, `${prefix}${k}.`) : [`${prefix}${k}`],
  );
}

async function freshStart(language: string | null) {
  vi.resetModules();
  if (language !== null) localStorage.setItem("quiva-language", language);
  return import(".");
}

describe("translation tables", () => {
  it("all five languages hold exactly the same keys, none empty", () => {
    const italian = keysOf(TABLES.it).sort();
    for (const [language, table] of Object.entries(TABLES)) {
      expect(keysOf(table).sort(), language).toEqual(italian);
      const empty = keysOf(table).filter((key) => !t(key, { lng: language }).trim());
      expect(empty, language).toEqual([]);
    }
  });

  it("every text has the same placeholders in all five languages", () => {
    const placeholders = (language: string, key: string) =>
      [...String(i18n.getResource(language, "translation", key)).matchAll(/\{\{\s*(\w+)\s*\}\}/g)]
        .map((m) => m[1])
        .sort();
    for (const key of keysOf(TABLES.it)) {
      const italian = placeholders("it", key);
      for (const language of Object.keys(TABLES))
        expect(placeholders(language, key), `${language} ${key}`).toEqual(italian);
    }
  });

  it("every error code of the native side has a text", () => {
    for (const code of ["pdf", "ai", "file_not_found", "invalid_page", "auth", "io", "network", "unknown"]) {
      expect(keysOf(TABLES.it)).toContain(`errors.${code}`);
    }
  });
});

describe("language at start", () => {
  it.each([
    [null, "Il file non esiste più in quel percorso."],
    ["", "Il file non esiste più in quel percorso."],
    ["de", "Die Datei existiert an diesem Ort nicht mehr."],
    ["fr", "Le fichier n'existe plus à cet emplacement."],
    ["es", "El archivo ya no existe en esa ubicación."],
    ["klingon", "The file no longer exists at that location."],
  ])("stored language %j shows %j", async (language, expected) => {
    const fresh = await freshStart(language);
    expect(fresh.t("errors.file_not_found")).toBe(expected);
  });

  it("the running page keeps its language when the stored one changes", async () => {
    const fresh = await freshStart("it");
    localStorage.setItem("quiva-language", "de");
    expect(fresh.i18n.language).toBe("it");
    expect(fresh.t("errors.pdf")).toBe("Non è stato possibile elaborare il PDF.");
  });

  it("a key no table has is shown as itself", () => {
    expect(t("viewer.no_such_key")).toBe("viewer.no_such_key");
  });
});
