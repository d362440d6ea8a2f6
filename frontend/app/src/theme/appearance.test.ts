import { beforeEach, describe, expect, it, vi } from "vitest";
import { KEYS } from "../state/preferences";
import {
  applyStartupAppearance,
  applyStoredAppearance,
  framesRunning,
  hexToHslTriplet,
  REDUCED_MOTION_CLASS,
  watchFirstFrame,
} from "./appearance";

const root = () => document.documentElement;

function stubReducedMotion(matches: boolean) {
  window.matchMedia = ((query: string) => ({ matches, media: query })) as unknown as typeof window.matchMedia;
}

beforeEach(() => {
  root().removeAttribute("style");
  root().className = "";
  stubReducedMotion(false);
});

describe("hexToHslTriplet", () => {
  it.each([
    ["#aa4c0e", "24 85% 36%"],
    ["#3b82f6", "217 91% 60%"],
    ["#000000", "0 0% 0%"],
    ["#ffffff", "0 0% 100%"],
    ["#ff0000", "0 100% 50%"],
    ["#00ff00", "120 100% 50%"],
    ["#0000ff", "240 100% 50%"],
    ["#ff00ff", "300 100% 50%"], // max is red with g < b: the hue wraps by 6
    ["#AA4C0E", "24 85% 36%"],
  ])("%s -> %s", (hex, triplet) => {
    expect(hexToHslTriplet(hex)).toBe(triplet);
  });
});

describe("applyStoredAppearance", () => {
  it.each([
    { name: "nothing stored", store: {}, primary: "24 85% 36%", fontSize: "16px", icon: "1" },
    { name: "known accent", store: { [KEYS.accent]: "teal" }, primary: "186 65% 30%", fontSize: "16px", icon: "1" },
    { name: "unknown accent", store: { [KEYS.accent]: "navy" }, primary: "", fontSize: "16px", icon: "1" },
    {
      name: "custom accent",
      store: { [KEYS.accent]: "custom", [KEYS.accentCustom]: "#3b82f6" },
      primary: "217 91% 60%",
      fontSize: "16px",
      icon: "1",
    },
    {
      name: "custom accent, no colour stored",
      store: { [KEYS.accent]: "custom" },
      primary: "24 85% 36%",
      fontSize: "16px",
      icon: "1",
    },
    {
      name: "large text, small icons",
      store: { [KEYS.fontSize]: "large", [KEYS.iconSize]: "small" },
      primary: "24 85% 36%",
      fontSize: "18.4px",
      icon: "0.8",
    },
    {
      name: "small text, large icons",
      store: { [KEYS.fontSize]: "small", [KEYS.iconSize]: "large" },
      primary: "24 85% 36%",
      fontSize: "13.6px",
      icon: "1.3",
    },
    {
      name: "unknown sizes",
      store: { [KEYS.fontSize]: "huge", [KEYS.iconSize]: "x" },
      primary: "24 85% 36%",
      fontSize: "16px",
      icon: "1",
    },
  ])("$name", ({ store, primary, fontSize, icon }) => {
    for (const [k, v] of Object.entries(store)) localStorage.setItem(k, v);
    applyStoredAppearance();
    expect(root().style.getPropertyValue("--primary")).toBe(primary);
    expect(root().style.getPropertyValue("--color-primary")).toBe(primary ? `hsl(${primary})` : "");
    expect(root().style.fontSize).toBe(fontSize);
    expect(root().style.getPropertyValue("--icon-scale")).toBe(icon);
  });
});

describe("applyStartupAppearance", () => {
  it.each([
    { name: "no state", state: null, theme: "dark" },
    { name: "light stored", state: JSON.stringify({ state: { theme: "light" }, version: 0 }), theme: "light" },
    { name: "dark stored", state: JSON.stringify({ state: { theme: "dark" }, version: 0 }), theme: "dark" },
    { name: "unreadable JSON", state: "{not json", theme: "dark" },
    { name: "state without theme", state: JSON.stringify({ state: {}, version: 0 }), theme: "dark" },
    { name: "null record", state: "null", theme: "dark" },
  ])("theme class: $name", ({ state, theme }) => {
    if (state !== null) localStorage.setItem(KEYS.appState, state);
    applyStartupAppearance();
    expect(root().classList.contains(theme)).toBe(true);
    expect(root().classList.contains(theme === "dark" ? "light" : "dark")).toBe(false);
  });

  it.each([
    { stored: "true", system: false, reduced: true },
    { stored: "false", system: true, reduced: false },
    { stored: null, system: true, reduced: true },
    { stored: null, system: false, reduced: false },
  ])("reduced motion: stored $stored, system $system", ({ stored, system, reduced }) => {
    stubReducedMotion(system);
    if (stored !== null) localStorage.setItem(KEYS.reducedMotion, stored);
    applyStartupAppearance();
    expect(root().classList.contains(REDUCED_MOTION_CLASS)).toBe(reduced);
  });
});

describe("watchFirstFrame", () => {
  it("reports frames running only once the first frame has come", () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
    try {
      watchFirstFrame();
      expect(framesRunning()).toBe(false);
      frames.forEach((cb) => cb(16));
      expect(framesRunning()).toBe(true);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
