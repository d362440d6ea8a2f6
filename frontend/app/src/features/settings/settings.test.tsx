import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "../../state/appStore";
import { KEYS, SETTINGS_CHANGED_EVENT } from "../../state/preferences";
import { parseHexColor } from "./CustomColorPicker";
import { SettingsView } from "./SettingsView";

const root = () => document.documentElement;

beforeEach(() => {
  localStorage.clear();
  root().removeAttribute("style");
  root().className = "dark";
  useAppStore.setState({ currentView: "settings", theme: "dark" });
});
afterEach(cleanup);

describe("appearance in the settings view", () => {
  it("an accent swatch sets --primary and --color-primary and stores the name", () => {
    render(<SettingsView />);
    fireEvent.click(screen.getByRole("button", { name: "Verde" }));
    expect(root().style.getPropertyValue("--primary")).toBe("142 60% 32%");
    expect(root().style.getPropertyValue("--color-primary")).toBe("hsl(142 60% 32%)");
    expect(localStorage.getItem(KEYS.accent)).toBe("green");
    expect(screen.getByRole("button", { name: "Verde" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("a custom colour applies only when valid, lower-cased, and makes custom current", () => {
    render(<SettingsView />);
    const field = screen.getByRole("textbox", { name: "Personalizzato" }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: "#3B82F6" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(root().style.getPropertyValue("--primary")).toBe("217 91% 60%");
    expect(localStorage.getItem(KEYS.accentCustom)).toBe("#3b82f6");
    expect(localStorage.getItem(KEYS.accent)).toBe("custom");

    const again = screen.getByRole("textbox", { name: "Personalizzato" }) as HTMLInputElement;
    fireEvent.change(again, { target: { value: "#12345" } });
    fireEvent.blur(again);
    expect(again.value).toBe("#3b82f6");
    expect(root().style.getPropertyValue("--primary")).toBe("217 91% 60%");
  });

  it.each([
    ["#3b82f6", "#3b82f6"],
    ["  #ABCDEF ", "#abcdef"],
    ["3b82f6", null],
    ["#3b82f", null],
    ["#3b82fg", null],
    ["#3b82f6a", null],
  ])("parseHexColor(%j) = %j", (text, hex) => {
    expect(parseHexColor(text)).toBe(hex);
  });

  it("text and icon sizes scale the root; light keeps the accent", () => {
    render(<SettingsView />);
    const [uiLarge, iconLarge] = screen.getAllByRole("button", { name: "Grande" });
    fireEvent.click(uiLarge!);
    expect(root().style.fontSize).toBe("18.4px");
    expect(localStorage.getItem(KEYS.fontSize)).toBe("large");
    fireEvent.click(screen.getAllByRole("button", { name: "Piccola" })[1]!);
    expect(root().style.getPropertyValue("--icon-scale")).toBe("0.8");
    expect(iconLarge).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Verde" }));
    fireEvent.click(screen.getByRole("button", { name: /Chiaro/ }));
    expect(root().classList.contains("light")).toBe(true);
    expect(root().style.getPropertyValue("--primary")).toBe("142 60% 32%");
  });

  it("reduced motion starts from the system and sets the root class", () => {
    window.matchMedia = ((q: string) => ({ matches: true, media: q })) as unknown as typeof window.matchMedia;
    render(<SettingsView />);
    fireEvent.click(screen.getByRole("button", { name: "Generale" }));
    const motion = screen.getByRole("switch", { name: "Riduci animazioni" });
    expect(motion.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(motion);
    expect(localStorage.getItem(KEYS.reducedMotion)).toBe("false");
    expect(root().classList.contains("quiva-reduced-motion")).toBe(false);
    fireEvent.click(motion);
    expect(root().classList.contains("quiva-reduced-motion")).toBe(true);
  });
});

describe("general settings", () => {
  it("the recent limit is stored and announced; the language waits for a restart", () => {
    const announced: unknown[] = [];
    const listen = (e: Event) => announced.push((e as CustomEvent).detail);
    window.addEventListener(SETTINGS_CHANGED_EVENT, listen);
    render(<SettingsView />);
    fireEvent.click(screen.getByRole("button", { name: "Generale" }));
    fireEvent.click(screen.getByRole("button", { name: "File recenti" }));
    fireEvent.click(screen.getByRole("option", { name: "20 file" }));
    expect(localStorage.getItem(KEYS.recentLimit)).toBe("20");
    expect(announced).toEqual([{ key: KEYS.recentLimit, value: "20" }]);
    window.removeEventListener(SETTINGS_CHANGED_EVENT, listen);

    fireEvent.click(screen.getByRole("button", { name: "Lingua" }));
    fireEvent.click(screen.getByRole("option", { name: "English" }));
    expect(localStorage.getItem(KEYS.language)).toBe("en");
    expect(screen.getByText("Impostazioni")).toBeTruthy();
  });

  it("the about box shows the version and build; back returns to the editor", () => {
    render(<SettingsView />);
    fireEvent.click(screen.getByRole("button", { name: "Generale" }));
    expect(screen.getByText("0.2.7 (release)")).toBeTruthy();
    expect(screen.getByText("2026-10-26")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Torna all'editor" }));
    expect(useAppStore.getState().currentView).toBe("editor");
  });

  it("reset asks first, and cancel hides the question", () => {
    render(<SettingsView />);
    fireEvent.click(screen.getByRole("button", { name: "Generale" }));
    fireEvent.click(screen.getByRole("button", { name: "Ripristina" }));
    expect(screen.getByText("Sei sicuro di voler ripristinare tutte le impostazioni?")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Annulla" }));
    expect(screen.queryByText("Sei sicuro di voler ripristinare tutte le impostazioni?")).toBeNull();
  });
});
