import { describe, expect, it, vi } from "vitest";
import {
  KEYS,
  RESET_KEYS,
  readAutoBackup,
  readAccent,
  readDefaultZoomPercent,
  readLanguage,
  readPageAlignment,
  readRecentLimit,
  readShowGrid,
  resetPreferences,
  SETTINGS_CHANGED_EVENT,
  writePreference,
} from "./preferences";

describe("preference readers", () => {
  it("gives the defaults on a fresh profile", () => {
    expect({
      language: readLanguage(),
      accent: readAccent(),
      zoom: readDefaultZoomPercent(),
      recent: readRecentLimit(),
      grid: readShowGrid(),
      alignment: readPageAlignment(),
      backup: readAutoBackup(),
    }).toEqual({
      language: "it",
      accent: "orange",
      zoom: 100,
      recent: 10,
      grid: true,
      alignment: "left",
      backup: false,
    });
  });

  it("reads default-on and default-off booleans by their own rule", () => {
    localStorage.setItem(KEYS.showGrid, "maybe");
    localStorage.setItem(KEYS.autoBackup, "maybe");
    expect(readShowGrid()).toBe(true);
    expect(readAutoBackup()).toBe(false);
    localStorage.setItem(KEYS.showGrid, "false");
    localStorage.setItem(KEYS.autoBackup, "true");
    expect(readShowGrid()).toBe(false);
    expect(readAutoBackup()).toBe(true);
  });

  it.each([
    [KEYS.accent, "neon", () => readAccent(), "orange"],
    [KEYS.defaultZoom, "110", () => readDefaultZoomPercent(), 100],
    [KEYS.defaultZoom, "abc", () => readDefaultZoomPercent(), 100],
    [KEYS.defaultZoom, "150", () => readDefaultZoomPercent(), 150],
    [KEYS.recentLimit, "7", () => readRecentLimit(), 10],
    [KEYS.recentLimit, "30", () => readRecentLimit(), 30],
    [KEYS.pageAlignment, "right", () => readPageAlignment(), "left"],
    [KEYS.pageAlignment, "center", () => readPageAlignment(), "center"],
    [KEYS.language, "", () => readLanguage(), "it"],
    [KEYS.language, "de", () => readLanguage(), "de"],
  ] as const)("%s = %j reads as expected", (key, value, read, expected) => {
    localStorage.setItem(key, value);
    expect(read()).toBe(expected);
  });

  it("falls back to the default when storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("SecurityError");
    });
    expect(readShowGrid()).toBe(true);
    expect(readRecentLimit()).toBe(10);
  });
});

describe("preference writers", () => {
  it("announces the alignment and recent limit, and only those", () => {
    const seen: unknown[] = [];
    const listener = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener(SETTINGS_CHANGED_EVENT, listener);
    writePreference(KEYS.pageAlignment, "center");
    writePreference(KEYS.recentLimit, 20);
    writePreference(KEYS.showGrid, false);
    window.removeEventListener(SETTINGS_CHANGED_EVENT, listener);
    expect(seen).toEqual([
      { key: KEYS.pageAlignment, value: "center" },
      { key: KEYS.recentLimit, value: "20" },
    ]);
    expect(localStorage.getItem(KEYS.showGrid)).toBe("false");
  });

  it("reset removes the settings but keeps state, favourites and data, then reloads", () => {
    for (const key of RESET_KEYS) localStorage.setItem(key, "x");
    const kept = {
      [KEYS.appState]: '{"state":{"theme":"light"},"version":0}',
      [KEYS.favorites]: '["/a.pdf"]',
      [KEYS.customShapes]: "[]",
      "quiva-autosave:/a.pdf:1": "{}",
    };
    for (const [k, v] of Object.entries(kept)) localStorage.setItem(k, v);
    const reload = vi.fn();
    resetPreferences(reload);
    expect(RESET_KEYS.filter((k) => localStorage.getItem(k) !== null)).toEqual([]);
    for (const [k, v] of Object.entries(kept)) expect(localStorage.getItem(k)).toBe(v);
    expect(reload).toHaveBeenCalledOnce();
  });
});
